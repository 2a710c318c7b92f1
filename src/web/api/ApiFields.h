// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <map>
#include <string>

// The fields of an API request's body: a flat JSON object ({"user":
// "alice", "copies": 2, "verify": true}) or a form body
// (user=alice&copies=2). JSON strings are decoded (escapes, \u with
// surrogate pairs, to UTF-8); numbers, true, false and null are kept as
// their text. Form fields are percent-decoded and "+" is a blank; bytes
// stay as sent (a UTF-8 name stays UTF-8). Plain functions over text.
class ApiFields {
public:
    using Fields = std::map<std::string, std::string>;
    // More fields than this is a malformed body.
    static constexpr size_t kMaxFields = 64;

    // JSON when contentType begins with "application/json", else a form;
    // an empty body has no fields.
    // False for a malformed body (fields then holds what was read).
    static bool parse(const std::string& body, const std::string& contentType, Fields& fields);
    static bool parseJson(const std::string& body, Fields& fields);
    static bool parseForm(const std::string& body, Fields& fields);
    // "%" and two hex digits become that byte, "+" a blank where
    // plusIsBlank (forms; not in a path); every other byte stays.
    static std::string percentDecoded(const std::string& text, bool plusIsBlank);
};
