// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

// One ISO 9660 volume descriptor (a 2,048-byte sector from block 16 of a
// session on): the fields the disc tools need, text fields with their
// padding removed.
class IsoVolumeDescriptor {
public:
    static constexpr int kPrimary = 1;
    static constexpr int kSupplementary = 2;
    static constexpr int kTerminator = 255;

    int type = 0;
    std::string systemId, volumeId, volumeSetId, publisherId, preparerId, applicationId;
    uint32_t spaceSize = 0;  // in logical blocks
    uint32_t blockSize = 0;
    unsigned char rootRecord[34] = {};

    // False when the sector is no volume descriptor ("CD001" missing).
    bool parse(const char* sector);
    bool isJoliet() const;
    // Size of the volume in 2,048-byte blocks.
    long blocks() const;

    static uint32_t le32(const unsigned char* bytes);
    static uint16_t le16(const unsigned char* bytes);

private:
    unsigned char escape_[3] = {};
};
