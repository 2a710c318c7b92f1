// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the fuzz targets share: the input as text, and the input cut into
// lines the way a tool's output reaches its parser.
namespace FuzzText {

inline std::string of(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The lines of text without their line ends (LF or CR), each cut at a NUL
// as a C string would be.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        result.push_back(line.substr(0, line.find('\0')));
        start = end + 1;
    }
    return result;
}

}  // namespace FuzzText
