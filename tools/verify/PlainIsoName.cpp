// SPDX-License-Identifier: GPL-2.0-or-later
#include "PlainIsoName.h"

#include <algorithm>
#include <cctype>

namespace {

// Works on strings alone, with no state. of() builds an identifier in steps: shorten a double
// ending, part the name at its dot, map both parts, then cut them to length. readable() strips
// just the version and a final dot, and numberedForm() compares two names already in that readable
// form.
constexpr size_t kFileChars = 30;  // name and extension, without the dot
constexpr size_t kHalf = 15;
constexpr size_t kDirectoryChars = 31;

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Works byte by byte, so a two-byte UTF-8 letter becomes two underscores.
std::string mapped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z')
            out += static_cast<char>(std::toupper(u));
        else if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')
            out += c;
        else
            out += '_';
    }
    return out;
}

// The position of the dot that parts name and extension, npos for none.
size_t separator(const std::string& name) {
    // "a.b." parts at the first dot and "name." at its last, since it has no other; ".profile" has
    // no extension.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot + 1 == name.size() && dot > 0) {
        size_t before = name.rfind('.', dot - 1);
        if (before != std::string::npos) dot = before;
    }
    return dot == 0 ? std::string::npos : dot;
}

}  // namespace

std::string PlainIsoName::of(const std::string& name, bool directory) {
    std::string text = name;
    // Done before the dot is sought; otherwise "x.tar.gz" would give "X_TAR.GZ" and not "X.TGZ".
    if (endsWith(text, ".tar.gz"))
        text.replace(text.size() - 7, 7, ".tgz");
    else if (endsWith(text, ".ps.gz"))
        text.replace(text.size() - 6, 6, ".psz");
    size_t dot = separator(text);
    bool hasDot = dot != std::string::npos;
    std::string base = mapped(text.substr(0, dot));
    std::string extension = hasDot ? mapped(text.substr(dot + 1)) : "";
    if (directory) {
        std::string whole = hasDot ? base + "." + extension : base;
        return whole.substr(0, std::min(whole.size(), kDirectoryChars));
    }
    if (base.size() + extension.size() > kFileChars) {
        // Lengths 20 and 18 become 15 and 15; when one part is within 15 the other takes what is
        // left, so 10 and 25 become 10 and 20.
        if (base.size() > kHalf && extension.size() > kHalf) {
            base.resize(kHalf);
            extension.resize(kHalf);
        } else if (base.size() <= kHalf) {
            extension.resize(kFileChars - base.size());
        } else {
            base.resize(kFileChars - extension.size());
        }
    }
    return base + "." + extension + ";1";
}

std::string PlainIsoName::readable(const std::string& identifier) {
    std::string text = identifier;
    std::string::size_type version = text.find(';');
    if (version != std::string::npos) text.erase(version);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// For shown "A_B000.TXT" and mapped "A_B.TXT" the tail is ".TXT" and the digits start at 3, after
// "A_B". "ABC000.TXT" matches "ABCDEF.TXT" as well, since the digits may replace characters.
bool PlainIsoName::numberedForm(const std::string& shown, const std::string& mapped) {
    size_t dot = mapped.find('.');
    std::string base = mapped.substr(0, dot);
    std::string tail = dot == std::string::npos ? "" : mapped.substr(dot);
    // The length test also keeps the unsigned subtraction below from wrapping.
    if (shown.size() < tail.size() + 3 || !endsWith(shown, tail)) return false;
    size_t digits = shown.size() - tail.size() - 3;
    for (size_t i = digits; i < digits + 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(shown[i]))) return false;
    return digits <= base.size() && shown.compare(0, digits, base, 0, digits) == 0;
}
