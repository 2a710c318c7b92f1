// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The content type of a file served: fixed types for the web interface's
// own kinds of file, then the configuration's MIME table (the text of
// "mime.types": a type followed by its extensions on each line, "#" lines
// are comments).
class MimeTypes {
public:
    static constexpr const char* kDefault = "application/octet-stream";

    // By the end of the path: ".html", ".css", ".jar", ".jnlp" and
    // ".properties" have fixed types; another extension of the file name is
    // looked up in table (kDefault when missing); a file name without "."
    // is "text/plain".
    static std::string forPath(const std::string& path, const std::string& table);
    // The type forPath gives without a table (fixed types, no extension), or
    // null when the table decides.
    static const char* fixedType(const std::string& path);
    // The type of the first line that lists extension as a word after its
    // type, or "".
    static std::string lookup(const std::string& table, const std::string& extension);

private:
    // Position of the "." of the file name's extension, or npos.
    static size_t extensionDot(const std::string& path);
};
