// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/TreeSize.h"

#include <sys/stat.h>
#include <vector>

#include "core/File.h"

TreeSize::TreeSize(const std::string& dir) {
    walk(dir, 0);
}

void TreeSize::walk(const std::string& dir, int depth) {
    std::vector<std::string> names;
    File::listNames(dir, names);
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        struct stat st;
        // stat follows symbolic links, so a dangling link is left out.
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < kMaxDepth) walk(path, depth + 1);
        } else if (S_ISREG(st.st_mode)) {
            ++files_;
            // 1 byte counts as 1, 1024 as 1, 1025 as 2.
            kilobytes_ += (static_cast<long long>(st.st_size) + 1023) / 1024;
        }
    }
}

std::string TreeSize::text() const {
    // 3 files with 20 KiB give "31000000020": the last ten digits are the size.
    return " treeSizeKB " + std::to_string(files_) + std::to_string(kilobytes_ + kKBOffset);
}
