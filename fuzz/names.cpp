// SPDX-License-Identifier: GPL-2.0-or-later
// Names: an argument decoded at every protocol level, the ".." check, the
// check of a symbolic link's target, the check of a name that stands as a directory of its own, and the encoding
// names travel back in, which must hold no blank or control
// character.
#include <cstdlib>

#include "FuzzText.h"
#include "core/Exception.h"
#include "protocol/ArgumentDecoder.h"
#include "protocol/CommandInput.h"
#include "protocol/NameCheck.h"
#include "protocol/NameEncoder.h"

namespace {

void checkEncoded(const std::string& name) {
    for (unsigned char c : NameEncoder::encode(name))
        if (c <= 32 || c == 127) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A word comes from a command line, which holds at most this much.
    if (size >= static_cast<size_t>(CommandInput::kBufferSize)) return 0;
    std::string word = FuzzText::of(data, size);
    for (int level : {3, 4})
        for (bool utf8 : {false, true}) {
            std::string name = ArgumentDecoder::decode(word, level, utf8);
            try {
                NameCheck::check(name);
            } catch (Exception* e) {
                ExceptionPtr owned(e);
            }
            try {
                NameCheck::checkLinkTarget(name);
                for (unsigned char c : name)
                    if (c < 32 || c == 127) std::abort();
            } catch (Exception* e) {
                ExceptionPtr owned(e);
            }
            checkEncoded(name);
            if (NameCheck::isOwnComponent(name) &&
                (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos))
                std::abort();
        }
    checkEncoded(word);
    return 0;
}
