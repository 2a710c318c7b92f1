// SPDX-License-Identifier: GPL-2.0-or-later
// A configuration post applied to a configuration of its own in a
// temporary directory: the values set, refused or, when the post carries
// that configuration's password, committed and written to its file.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "FuzzText.h"
#include "config/Config.h"
#include "core/Exception.h"
#include "web/editor/ConfigEditor.h"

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
    try {
        ConfigEditor(*config).applyPost(FuzzText::of(data, size));
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    config->resetEditorValuesAndNotes();
    return 0;
}
