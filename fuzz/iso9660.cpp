// SPDX-License-Identifier: GPL-2.0-or-later
// The verifier's ISO 9660 reader over a disc image held in memory: the
// input is the image from block 16 on (the system area before it is left
// blank), read through a memory file so the reader opens it as it opens an
// image file. The whole tree is walked and the start of every file read.
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "DiscReader.h"
#include "IsoFileSystem.h"
#include "core/Exception.h"
#include "core/UniqueFd.h"

namespace {

constexpr int kMaxDepth = 8;
constexpr off_t kSystemArea = 16 * 2048;

struct Walk {
    const IsoFileSystem& fs;
    int entries = 0;

    void directory(const IsoEntry& dir, int depth) {
        if (depth > kMaxDepth) return;
        for (const IsoEntry& entry : fs.list(dir)) {
            if (++entries > 2000) return;
            if (entry.directory) {
                directory(entry, depth + 1);
            } else if (!entry.symlink) {
                char buffer[4096];
                fs.read(entry, 0, buffer, sizeof buffer);
            }
        }
    }
};

// The memory file every input is written into, open as long as the fuzzer
// runs.
const UniqueFd& memoryFile() {
    static UniqueFd fd(memfd_create("iso9660", MFD_CLOEXEC));
    if (!fd.valid()) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memoryFile().get();
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, kSystemArea) != 0) std::abort();
    if (size > 0 && pwrite(fd, data, size, kSystemArea) != static_cast<ssize_t>(size)) std::abort();
    try {
        DiscReader disc(path);
        IsoFileSystem fs(disc, disc.lastSessionStart());
        Walk walk{fs};
        walk.directory(fs.root(), 0);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    return 0;
}
