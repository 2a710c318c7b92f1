// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration line splitter over every piece of a file's text.
#include <cstdlib>

#include "FuzzText.h"
#include "config/ConfigLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::string& piece : ConfigLine::pieces(FuzzText::of(data, size))) {
        if (piece.size() > static_cast<size_t>(ConfigLine::kPieceLength)) std::abort();
        std::string name, value;
        if (ConfigLine::split(piece, &name, &value) && name.empty() && value.empty()) std::abort();
        if (name.find_first_of(" \t=\n") != std::string::npos) std::abort();
    }
    return 0;
}
