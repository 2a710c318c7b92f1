// SPDX-License-Identifier: GPL-2.0-or-later
// The image tool's output lines as the image step reads them, and the
// sectors of a streamed image read as placeholder sectors.
#include "FuzzText.h"
#include "engine/steps/IsoImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText::of(data, size);
    for (const std::string& line : FuzzText::lines(text)) IsoImage::parseToolLine(line.c_str());
    constexpr size_t kSector = 2048;
    for (size_t at = 0; at + kSector <= text.size(); at += kSector) {
        std::string name;
        long long length = 0;
        IsoImage::placeholderSector(text.data() + at, name, length);
    }
    return 0;
}
