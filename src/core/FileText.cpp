#include "core/FileText.h"

#include <cerrno>
#include <unistd.h>

bool FileText::writeAll(int fd, const std::string& text) {
    return writeAll(fd, text.data(), text.size());
}

bool FileText::writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::string FileText::readAll(FILE* file) {
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}
