// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/MimeTypes.h"

#include <cstring>

#include "core/TextMatch.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

size_t MimeTypes::extensionDot(const std::string& path) {
    // Only the file name counts: a dot in a directory name is no extension.
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    return dot == std::string::npos || dot < nameStart ? std::string::npos : dot;
}

const char* MimeTypes::fixedType(const std::string& path) {
    if (TextMatch::endsWith(path, ".html")) return "text/html";
    if (TextMatch::endsWith(path, ".css")) return "text/css";
    if (TextMatch::endsWith(path, ".js")) return "text/javascript";
    if (TextMatch::endsWith(path, ".jar")) return "application/x-jar";
    if (TextMatch::endsWith(path, ".jnlp")) return "application/x-java-jnlp-file";
    if (TextMatch::endsWith(path, ".properties")) return "text/plain";
    if (extensionDot(path) == std::string::npos) return "text/plain";
    return nullptr;
}

std::string MimeTypes::forPath(const std::string& path, const std::string& table) {
    if (const char* fixed = fixedType(path)) return fixed;
    std::string type = lookup(table, path.substr(extensionDot(path) + 1));
    return type.empty() ? kDefault : type;
}

std::string MimeTypes::lookup(const std::string& table, const std::string& extension) {
    if (extension.empty()) return "";
    size_t line = 0;
    while (line < table.size()) {
        size_t end = table.find('\n', line);
        if (end == std::string::npos) end = table.size();
        if (table[line] != '#') {
            size_t typeStart = 0, typeLength = 0;
            size_t p = line;
            while (p < end) {
                while (p < end && isSpace(table[p])) ++p;
                size_t w = p;
                while (p < end && !isSpace(table[p])) ++p;
                if (p == w) break;
                if (typeLength == 0) {
                    typeStart = w;
                    typeLength = p - w;
                } else if (p - w == extension.size() && table.compare(w, p - w, extension) == 0) {
                    return table.substr(typeStart, typeLength);
                }
            }
        }
        line = end + 1;
    }
    return "";
}
