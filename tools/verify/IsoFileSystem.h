// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <set>
#include <string>
#include <vector>

#include "DiscReader.h"
#include "IsoEntry.h"
#include "drive/IsoVolumeDescriptor.h"

// Reads the ISO 9660 file system of one session: the volume descriptors
// from the session's block 16 on, and the directory tree with Rock Ridge
// names (preferred), Joliet names, or plain ISO 9660 names (version and
// trailing dot removed). Every field read from the disc is checked against
// the bounds of its record, so a damaged disc gives errors, not crashes.
class IsoFileSystem {
public:
    enum class Naming { RockRidge, Joliet, Plain };

    // Throws Exception* when the session holds no primary volume descriptor.
    IsoFileSystem(const DiscReader& disc, long sessionStart);

    const IsoVolumeDescriptor& primary() const { return primary_; }
    const IsoEntry& root() const { return root_; }
    Naming naming() const { return naming_; }
    // The entries of a directory, without "." and ".." and without
    // directories that Rock Ridge relocated elsewhere. Throws Exception*.
    std::vector<IsoEntry> list(const IsoEntry& directory) const;
    // Reads up to length bytes of a file from offset on; returns the count.
    size_t read(const IsoEntry& file, long long offset, char* buffer, size_t length) const;
    const DiscReader& disc() const { return disc_; }

private:
    struct SystemUse {
        std::string name;
        bool nameFound = false;
        bool symlink = false;
        std::string linkTarget;
        bool joinNext = false;
        uint32_t childLink = 0;
        bool relocated = false;
        bool sharingProtocol = false;
    };

    IsoEntry rootEntry(const unsigned char* record) const;
    bool hasRockRidge() const;
    void systemUse(const unsigned char* area, size_t length, SystemUse& result, int depth) const;
    void symlinkComponents(const unsigned char* data, size_t length, SystemUse& result) const;
    std::string jolietName(const unsigned char* name, size_t length) const;
    std::string readExtent(uint32_t block, uint32_t bytes) const;

    const DiscReader& disc_;
    IsoVolumeDescriptor primary_;
    IsoEntry root_;
    Naming naming_ = Naming::Plain;
};
