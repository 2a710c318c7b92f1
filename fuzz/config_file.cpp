// The configuration reader over a whole file's text, into the items of a
// configuration made once, as a reload reads it again and again.
#include "FuzzText.h"
#include "config/Config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Config* config = new Config("/nonexistent/config");
    config->readText(FuzzText::of(data, size), "config", (size & 1) != 0);
    return 0;
}
