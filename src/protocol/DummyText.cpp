// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/DummyText.h"

#include "protocol/NameEncoder.h"

// Builds the placeholder's opening bytes: size 5 gives "///... 5 " before the encoded text.
std::string DummyText::make(long long size, const std::string& text) {
    return "///... " + std::to_string(size) + " " + NameEncoder::encode(text) + " *";
}
