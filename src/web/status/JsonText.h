// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// A JSON string literal of a text: quotes, backslash and control
// characters escaped; a byte that is not part of valid UTF-8 is taken as
// Latin-1, so the result is always valid JSON whatever a client sent.
class JsonText {
public:
    static std::string quoted(const std::string& text);
};
