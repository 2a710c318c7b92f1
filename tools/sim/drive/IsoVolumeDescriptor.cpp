// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/IsoVolumeDescriptor.h"

#include <cstring>

namespace {

// Decodes a volume descriptor sector by fixed byte offsets into plain fields. parse() checks the
// signature first, then the type, and reads the remaining fields only for primary and
// supplementary descriptors; isJoliet() and blocks() work on what it stored.
std::string field(const unsigned char* sector, int offset, int length) {
    std::string text(reinterpret_cast<const char*>(sector + offset), static_cast<size_t>(length));
    // The explicit length 2 puts the NUL into the set; a plain C string would end before it and
    // leave NUL padding in place.
    std::string::size_type end = text.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

// Each byte is widened before shifting, as a byte of 0x80 or more shifted by 24 would overflow
// int.
uint32_t IsoVolumeDescriptor::le32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

uint16_t IsoVolumeDescriptor::le16(const unsigned char* b) {
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

bool IsoVolumeDescriptor::parse(const char* data) {
    const unsigned char* sector = reinterpret_cast<const unsigned char*>(data);
    if (std::memcmp(sector + 1, "CD001", 5) != 0) return false;
    type = sector[0];
    // Other types, such as the terminator, succeed with only the type updated, so a reused object
    // keeps its older fields.
    if (type != kPrimary && type != kSupplementary) return true;
    systemId = field(sector, 8, 32);
    volumeId = field(sector, 40, 32);
    spaceSize = le32(sector + 80);
    blockSize = le16(sector + 128);
    std::memcpy(rootRecord, sector + 156, sizeof rootRecord);
    volumeSetId = field(sector, 190, 128);
    publisherId = field(sector, 318, 128);
    preparerId = field(sector, 446, 128);
    applicationId = field(sector, 574, 128);
    escape_[0] = sector[88];
    escape_[1] = sector[89];
    escape_[2] = sector[90];
    return true;
}

bool IsoVolumeDescriptor::isJoliet() const {
    return type == kSupplementary && escape_[0] == '%' && escape_[1] == '/' &&
           (escape_[2] == '@' || escape_[2] == 'C' || escape_[2] == 'E');
}

// The product is formed in 64 bits and rounded up: 10 blocks of 512 bytes are 5120 bytes and count
// as 3.
long IsoVolumeDescriptor::blocks() const {
    if (blockSize == 0) return 0;
    return static_cast<long>((static_cast<uint64_t>(spaceSize) * blockSize + 2047) / 2048);
}
