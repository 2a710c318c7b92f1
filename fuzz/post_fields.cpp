// SPDX-License-Identifier: GPL-2.0-or-later
// A configuration post's decoded body, its fields as the editor reads
// them: the debug line never shows a password field's value.
#include <cstdlib>
#include <string>

#include "FuzzText.h"
#include "web/editor/ConfigEditor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string shown = ConfigEditor::withoutPasswords(FuzzText::of(data, size));
    for (const char* secret : {"password=", "newPassword=", "newPassword2="}) {
        size_t at = 0;
        while ((at = shown.find(secret, at)) != std::string::npos) {
            bool wholeName = at == 0 || shown[at - 1] == '\n';
            at += std::string(secret).size();
            if (wholeName && at < shown.size() && shown[at] != '\n') std::abort();
        }
    }
    return 0;
}
