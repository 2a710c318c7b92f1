// SPDX-License-Identifier: GPL-2.0-or-later
// The records of unknown commands kept to their number: whatever names a
// crash or a hand left in the directory (one a line of the input), the
// directory never holds more records than the limit once one was added.
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FuzzText.h"
#include "core/UniqueFd.h"
#include "protocol/LineStrRecords.h"

namespace {

size_t entries(const std::string& dir) {
    size_t count = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name).compare(0, 3, "pid") == 0) ++count;
        ::closedir(d);
    }
    return count;
}

void clear(const std::string& dir) {
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) ::unlinkat(dirfd(d), e->d_name, 0);
        ::closedir(d);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        char pattern[] = "/tmp/spindrake-fuzz-linestr-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    clear(dir);
    std::vector<std::string> names = FuzzText::lines(FuzzText::of(data, size));
    if (names.size() > 64) names.resize(64);
    for (const std::string& name : names) {
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." || name.size() > 200)
            continue;
        UniqueFd fd(::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    constexpr size_t kLimit = 8;
    LineStrRecords records(kLimit);
    for (int counter = 0; counter < 3; ++counter) {
        std::string path = records.next(dir, 4242, counter);
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        if (entries(dir) > kLimit) std::abort();
    }
    return 0;
}
