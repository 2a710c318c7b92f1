// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class Config;

// The two texts the server sends from files of its configuration
// directory: the greeting every command client gets first, and the request
// to put in a medium when a job has reserved a writer (waitForCD). The
// editor's Texts page shows them in the fields greetingText and
// mediumRequestText; a post with the configuration password replaces the
// files whole. Holds only the configuration it reads the file names from.
class ServerTexts {
public:
    static constexpr size_t kMaxBytes = 4096;

    explicit ServerTexts(const Config& config);

    // Whether name is the form field of one of the texts.
    static bool isField(const std::string& name);
    // The markers "<!-- greetingText -->" and "<!-- mediumRequestText -->"
    // replaced by the files' texts, HTML-escaped.
    void fillPage(std::string& page) const;
    // The posted text as the file gets it: ending in a line end. Throws
    // Exception* "Too long <NAME>" beyond kMaxBytes and "control character
    // in <NAME>" for any control character but the line end.
    static std::string checked(const std::string& name, const std::string& text);
    // Replaces the file of field name by text (FileText::replace: a reader
    // finds the old text or the new one); the file keeps its mode and owner.
    // Throws Exception* "Cannot write " + path.
    void write(const std::string& name, const std::string& text) const;

private:
    std::string pathOf(const std::string& name) const;

    const Config& config_;
};
