// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstring>
#include <string>

// The plain text tests that tool-output readers and job steps ask of a
// line or a name: whether it begins or ends with a word, whether it holds
// one; and the one way to put a value in place of every occurrence of a
// pattern. Exact bytes, letter case counts.
class TextMatch {
public:
    static bool beginsWith(const char* text, const char* head) {
        return std::strncmp(text, head, std::strlen(head)) == 0;
    }
    static bool beginsWith(const std::string& text, const char* head) { return beginsWith(text.c_str(), head); }
    static bool endsWith(const std::string& text, const char* tail) {
        size_t n = std::strlen(tail);
        return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
    }
    static bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
    // Every occurrence of pattern (none when it is empty) replaced by value;
    // a value is not searched again.
    static void replaceAll(std::string& text, const std::string& pattern, const std::string& value) {
        size_t at = pattern.empty() ? std::string::npos : text.find(pattern);
        if (at == std::string::npos) return;
        // One pass into a new text: in place, every value would move the rest.
        std::string out;
        out.reserve(text.size() + value.size());
        size_t from = 0;
        for (; at != std::string::npos; at = text.find(pattern, from)) {
            out.append(text, from, at - from).append(value);
            from = at + pattern.size();
        }
        out.append(text, from, std::string::npos);
        text.swap(out);
    }
};
