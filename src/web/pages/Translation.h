// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "web/pages/MessageFile.h"

class AcceptLanguage;

// The translation of a page's "<i18n>" phrases: the message files of the
// visitor's languages in order of preference (up to English, the language
// of the pages themselves), then the common file "messages" that supplies
// the colours. Missing files are skipped; a phrase without an entry stays as
// written. A message file is read once and kept until it changes.
class Translation {
public:
    static constexpr int kMaxTags = 1000;

    // The files below httpDir for the languages of the request.
    Translation(const std::string& httpDir, const AcceptLanguage& languages);
    // Files given directly, in the order they are asked.
    explicit Translation(std::vector<MessageFile> files);

    // Replaces at most kMaxTags "<i18n>" phrase "</i18n>" pairs; the tags
    // after those stay in the page.
    void translate(std::string& page) const;
    // A text of the server's own for a page (a fault, a job's result, a
    // refusal): HTML-escaped, its runs of plain words marked as phrases to
    // translate, its values (numbers, paths, "<...>" and the like) left as
    // they are: "invalid integer <x>" becomes
    // "<i18n>invalid integer</i18n> &lt;x&gt;".
    static std::string marked(const std::string& text);
    // The first translation of phrase, or null.
    const std::string* find(const std::string& phrase) const;
    // The language the page is shown in: that of the first message file
    // found for the request's languages ("de"), else "en".
    const std::string& language() const { return language_; }

private:
    // Whether the file was there to add.
    bool addFile(const std::string& path);
    // The parsed file at path, from the cache while its time and size stay;
    // null when it cannot be read.
    static std::shared_ptr<const MessageFile> cached(const std::string& path);

    std::vector<std::shared_ptr<const MessageFile>> files_;
    std::string language_ = "en";
};
