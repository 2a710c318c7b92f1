// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The first bytes of a placeholder file of putDummy: "///... " + size + " "
// + the encoded text + " *"; the session fills the rest with zero bytes.
// The image reader recognises placeholders by this shape.
class DummyText {
public:
    static constexpr size_t kMaxText = 1024;
    static std::string make(long long size, const std::string& text);
};
