#pragma once

#include <cstring>
#include <string>

// The plain text tests that tool-output readers and job steps ask of a
// line or a name: whether it begins or ends with a word, whether it holds
// one. Exact bytes, letter case counts.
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
};
