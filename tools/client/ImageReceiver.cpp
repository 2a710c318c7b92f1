// SPDX-License-Identifier: GPL-2.0-or-later
#include "ImageReceiver.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "ClientConnection.h"

namespace {

bool digits(const std::string& text) {
    // At most 15 digits keep the value far inside a long long, so atoll and the rounding up in
    // placeholder() cannot overflow.
    if (text.empty() || text.size() > 15) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

long long ImageReceiver::sectorNumber(const std::string& text) {
    const std::string head = "sector ";
    if (text.compare(0, head.size(), head) != 0 || !digits(text.substr(head.size())))
        throw ClientError("unexpected image reply: 701 " + text);
    long long n = std::atoll(text.c_str() + head.size());
    if (n < 1) throw ClientError("unexpected image reply: 701 " + text);
    return n;
}

void ImageReceiver::sector(long long n, const char* data) {
    // next_ is the lowest sector not yet written. After sectors 1 and 2 it is 3; if sector 5 comes
    // then, zeros fill 3 and 4 and next_ becomes 6. The output may be a pipe, so there is no
    // seeking back.
    if (n < next_) throw ClientError("the server sent sector " + std::to_string(n) + " again");
    // a gap without a placeholder reply is kept as zeros as well
    writeZeros(n - next_);
    writeAll(data, kSectorSize);
    next_ = n + 1;
}

void ImageReceiver::placeholder(const std::string& text) {
    std::string size = text.substr(0, text.find(' '));
    if (!digits(size)) throw ClientError("unexpected image reply: 702 " + text);
    // Rounds up to whole sectors: 2049 bytes take 2. Size 0 gives 0 here and is raised to 1 below.
    long long count = (std::atoll(size.c_str()) + kSectorSize - 1) / kSectorSize;
    if (count < 1) count = 1;
    writeZeros(count);
    next_ += count;
    placeholders_.push_back(text);
}

void ImageReceiver::writeZeros(long long count) {
    static const char zeros[kSectorSize] = {};
    for (long long i = 0; i < count; ++i) writeAll(zeros, kSectorSize);
    // Counts only zero sectors; moving next_ on is left to the callers.
    zeroSectors_ += count;
}

void ImageReceiver::writeAll(const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        // A pipe may take less than asked, so the rest is offered again.
        ssize_t n = ::write(fd_, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ClientError("cannot write the image file");
        done += static_cast<size_t>(n);
    }
}
