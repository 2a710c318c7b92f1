#pragma once

#include <cstring>
#include <string>

// The plain text tests that tool-output readers and job steps ask of a
// line: whether it begins with a word, whether it holds one. Exact bytes,
// letter case counts.
class TextMatch {
public:
    static bool beginsWith(const char* text, const char* head) {
        return std::strncmp(text, head, std::strlen(head)) == 0;
    }
    static bool beginsWith(const std::string& text, const char* head) { return beginsWith(text.c_str(), head); }
    static bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
};
