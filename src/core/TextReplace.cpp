// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/TextReplace.h"

#include "core/Log.h"
#include "core/TextMatch.h"

void TextReplace::replace(std::string& text, const std::string& pattern, const std::string& value) {
    if (pattern.empty() || text.find(pattern) == std::string::npos) return;
    debugf("HTTPServer::replace", "length = %zu", text.size());
    TextMatch::replaceAll(text, pattern, value);
}
