// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// Writes the image the server streams for createImage into a file: the
// sectors of the 701 replies at their place, and zero sectors where a 702
// reply stands for a placeholder file whose contents the server does not
// send, so the layout of the image stays as the image tool made it. Writes
// in order (the output may be a pipe); does not own the descriptor.
class ImageReceiver {
public:
    static constexpr int kSectorSize = 2048;

    explicit ImageReceiver(int fd) : fd_(fd) {}

    // The text of a 701 reply ("sector <n>"): the number of the sector whose
    // bytes follow. Throws ClientError on another text or a sector that
    // goes back.
    static long long sectorNumber(const std::string& text);
    // The bytes of sector n (1-based), kSectorSize of them.
    void sector(long long n, const char* data);
    // The text of a 702 reply ("<size> <name>"): the placeholder takes the
    // sectors from here on that its size needs, at least one.
    void placeholder(const std::string& text);

    long long sectors() const { return next_ - 1; }
    long long zeroSectors() const { return zeroSectors_; }
    const std::vector<std::string>& placeholders() const { return placeholders_; }

private:
    void writeZeros(long long count);
    void writeAll(const char* data, size_t length);

    int fd_;
    long long next_ = 1;
    long long zeroSectors_ = 0;
    std::vector<std::string> placeholders_;
};
