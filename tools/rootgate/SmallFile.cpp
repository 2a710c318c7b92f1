// SPDX-License-Identifier: GPL-2.0-or-later
#include "SmallFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/UniqueFd.h"

// Reads small files whole under a size limit; firstLine() opens the file, lets readAll() fetch all
// of it and cuts at the first newline.
std::optional<std::string> SmallFile::readAll(int fd, size_t maxSize) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > maxSize) return std::nullopt;
    }
}

std::optional<std::string> SmallFile::firstLine(const std::string& path, int dirFd) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    UniqueFd fd(openat(dirFd, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    std::optional<std::string> text = readAll(fd.get(), 65536);
    if (!text) return std::nullopt;
    // Without a newline find() gives npos and the whole text is returned; an empty file gives an
    // empty string, not nullopt.
    return text->substr(0, text->find('\n'));
}
