// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/NameCheck.h"

#include "core/Exception.h"

// Judges names by their components between slashes and link targets by length and bytes; the
// checks throw an Exception pointer, the predicates only answer.
bool NameCheck::hasParentComponent(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Whole components are compared: "a/../b" is caught, "a..b" passes.
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

void NameCheck::check(const std::string& name) {
    if (hasParentComponent(name)) throw new Exception("file name contains /../");
}

bool NameCheck::isOwnComponent(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

void NameCheck::checkLinkTarget(const std::string& target) {
    if (target.empty()) throw new Exception("empty link target");
    if (target.size() > kMaxLinkTarget) throw new Exception("link target too long");
    // Unsigned, so that UTF-8 bytes from 128 up are not negative and refused as below 32.
    for (unsigned char c : target)
        if (c < 32 || c == 127) throw new Exception("link target contains a control character");
}
