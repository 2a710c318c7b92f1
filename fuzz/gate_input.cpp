// SPDX-License-Identifier: GPL-2.0-or-later
// What the root gate reads from outside: the secret line on its standard
// input (a password), read line after line from a pipe, and the kernel's
// description of a device it is asked to prepare (a fake /sys tree whose
// type and media files hold the input).
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "CdromCheck.h"
#include "FuzzText.h"
#include "HelperError.h"
#include "SecretLine.h"
#include "core/UniqueFd.h"

namespace {

void readLines(const std::string& text) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    UniqueFd in(ends[0]);
    {
        UniqueFd out(ends[1]);
        // the input is at most a pipe's buffer, so the write never blocks
        if (::write(out.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
    }
    try {
        for (;;) {
            SecretLine line;
            if (!line.readFrom(in.get())) break;
            if (line.length() >= SecretLine::kCapacity || line.text()[line.length()] != '\0') std::abort();
            if (std::memchr(line.text(), '\n', line.length()) != nullptr) std::abort();
        }
    } catch (const HelperError&) {
    }
}

std::string makeSysTree() {
    char pattern[] = "/tmp/spindrake-fuzz-gate-XXXXXX";
    std::string root = ::mkdtemp(pattern);
    std::string path = root;
    for (const char* part : {"/sys", "/dev", "/block", "/7:0", "/device"}) ::mkdir((path += part).c_str(), 0700);
    return root;
}

void writeFile(const std::string& path, const std::string& text) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() >= 0 && ::write(fd.get(), text.data(), text.size()) < 0) std::abort();
}

void checkDevice(const std::string& text) {
    static const std::string root = makeSysTree();
    size_t cut = text.find('\0');
    std::string device = root + "/sys/dev/block/7:0/device/";
    writeFile(device + "type", text.substr(0, cut));
    writeFile(device + "media", cut == std::string::npos ? "" : text.substr(cut + 1));
    bool cdrom = CdromCheck(root).isCdrom(::makedev(7, 0));
    bool typeFive = text.compare(0, 2, "5\n") == 0 || text.substr(0, cut) == "5";
    if (typeFive && !cdrom) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 60000) return 0;
    std::string text = FuzzText::of(data, size);
    readLines(text);
    checkDevice(text);
    return 0;
}
