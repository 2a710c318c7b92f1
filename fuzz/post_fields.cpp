// SPDX-License-Identifier: GPL-2.0-or-later
// A configuration post's decoded body: the fields as the editor reads them
// (the debug line never shows a password field's value), then applied to a
// configuration of its own in a temporary directory, committed and written
// when the post carries that configuration's password.
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FuzzText.h"
#include "config/Config.h"
#include "core/Exception.h"
#include "web/ConfigEditor.h"

namespace {

Config* makeConfig() {
    char pattern[] = "/tmp/spindrake-fuzz-post-XXXXXX";
    std::string dir = ::mkdtemp(pattern);
    ::setenv("CONFIGDIR", dir.c_str(), 1);
    Config* config = new Config(dir + "/config");
    config->writePassword("fuzz-password");
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Config* config = makeConfig();
    std::string text = FuzzText::of(data, size);
    std::string shown = ConfigEditor::withoutPasswords(text);
    for (const char* secret : {"password=", "newPassword=", "newPassword2="}) {
        size_t at = 0;
        while ((at = shown.find(secret, at)) != std::string::npos) {
            bool wholeName = at == 0 || shown[at - 1] == '\n';
            at += std::string(secret).size();
            if (wholeName && at < shown.size() && shown[at] != '\n') std::abort();
        }
    }
    try {
        ConfigEditor(*config).applyPost(text);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    config->resetEditorValuesAndNotes();
    return 0;
}
