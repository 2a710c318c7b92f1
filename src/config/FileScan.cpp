// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/FileScan.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kPiece = 64 * 1024;

FileScan::Result scan(int fd, const std::string& word) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileScan::UNREADABLE;
    std::string window;
    std::vector<char> piece(kPiece);
    for (;;) {
        ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileScan::UNREADABLE;
        if (n == 0) return FileScan::NOT_FOUND;
        window.append(piece.data(), static_cast<size_t>(n));
        if (window.find(word) != std::string::npos) return FileScan::FOUND;
        // Keep the tail that may begin a match split across two pieces.
        if (window.size() >= word.size()) window.erase(0, window.size() - (word.size() - 1));
    }
}

}  // namespace

FileScan::Result FileScan::find(const std::string& path, const std::string& word) {
    // Non-blocking, so that a FIFO put in place of a tool cannot stall the
    // open; it is refused as no regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return UNREADABLE;
    Result result = scan(fd, word);
    ::close(fd);
    return result;
}
