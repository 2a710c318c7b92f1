// SPDX-License-Identifier: GPL-2.0-or-later
#include "IsoFileSystem.h"

#include <algorithm>
#include <cstring>

#include "PlainIsoName.h"
#include "core/Exception.h"

namespace {

// Finds the descriptors of one session, settles which names to use, then lists directories and
// reads file data straight from the disc. The constructor fixes root_ and naming_ first, because
// list() decodes names by naming_. For Rock Ridge, list() passes the tail of a record to
// systemUse(), which gathers name, link and relocation facts in a SystemUse and hands link targets
// to symlinkComponents(). No directory is cached, and disc_ is a reference, so the reader must
// outlive this object.
constexpr long kBlock = VirtualDrive::kBlock;
constexpr uint32_t kMaxDirectoryBytes = 64 * 1024 * 1024;
constexpr int kFlagDirectory = 0x02;
constexpr int kFlagAssociated = 0x04;
constexpr int kFlagMoreExtents = 0x80;

uint32_t le32(const unsigned char* b) {
    return IsoVolumeDescriptor::le32(b);
}

void appendUtf8(std::string& text, uint32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

IsoFileSystem::IsoFileSystem(const DiscReader& disc, long sessionStart) : disc_(disc) {
    char sector[kBlock];
    bool havePrimary = false;
    IsoVolumeDescriptor joliet;
    bool haveJoliet = false;
    // The scan ends at the terminator, at a sector that does not parse, or after 64 blocks; the
    // first descriptor of a kind is kept.
    for (long block = sessionStart + 16; block < sessionStart + 16 + 64; block++) {
        disc_.read(block, 1, sector);
        IsoVolumeDescriptor descriptor;
        if (!descriptor.parse(sector) || descriptor.type == IsoVolumeDescriptor::kTerminator) break;
        if (descriptor.type == IsoVolumeDescriptor::kPrimary && !havePrimary) {
            primary_ = descriptor;
            havePrimary = true;
        } else if (descriptor.isJoliet() && !haveJoliet) {
            joliet = descriptor;
            haveJoliet = true;
        }
    }
    if (!havePrimary) throw new Exception("no ISO 9660 file system in the session at block %ld", sessionStart);
    if (primary_.blockSize != kBlock) throw new Exception("unsupported logical block size %u", primary_.blockSize);
    // hasRockRidge() reads the directory root_ points to, so the primary root is set before the
    // test. Joliet has a directory tree of its own, so choosing it replaces root_ as well.
    root_ = rootEntry(primary_.rootRecord);
    if (hasRockRidge()) {
        naming_ = Naming::RockRidge;
    } else if (haveJoliet) {
        naming_ = Naming::Joliet;
        root_ = rootEntry(joliet.rootRecord);
    }
}

IsoEntry IsoFileSystem::rootEntry(const unsigned char* record) const {
    IsoEntry root;
    root.name = "/";
    root.directory = true;
    root.size = le32(record + 10);
    root.extents.emplace_back(le32(record + 2), static_cast<uint32_t>(root.size));
    return root;
}

// Rock Ridge announces itself with a sharing-protocol entry in the system
// use area of the root directory's "." record.
bool IsoFileSystem::hasRockRidge() const {
    char sector[kBlock];
    disc_.read(root_.location(), 1, sector);
    const unsigned char* record = reinterpret_cast<const unsigned char*>(sector);
    int length = record[0];
    int nameLength = record[32];
    // A pad byte follows a name of even length so that the system use area starts at an even
    // offset: name length 1 gives 34, length 2 gives 36.
    int area = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    if (length < 34 || area > length) return false;
    SystemUse use;
    systemUse(record + area, static_cast<size_t>(length - area), use, 0);
    return use.sharingProtocol;
}

// Reads whole blocks and trims the result: 2,049 bytes take two blocks. Serves both directories
// and continuation areas; the size limit is tested before anything is allocated.
std::string IsoFileSystem::readExtent(uint32_t block, uint32_t bytes) const {
    if (bytes > kMaxDirectoryBytes) throw new Exception("directory at block %u is implausibly large", block);
    long count = static_cast<long>((bytes + kBlock - 1) / kBlock);
    std::string data(static_cast<size_t>(count * kBlock), '\0');
    if (count > 0) disc_.read(block, count, &data[0]);
    data.resize(bytes);
    return data;
}

std::vector<IsoEntry> IsoFileSystem::list(const IsoEntry& directory) const {
    std::string data = readExtent(directory.location(), static_cast<uint32_t>(directory.size));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::vector<IsoEntry> entries;
    bool moreExtents = false;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t length = bytes[pos];
        // Records do not cross a block boundary; a zero length means the rest of the block is
        // filler. From position 2,000 the scan goes on at 2,048.
        if (length == 0) {
            pos = (pos / kBlock + 1) * kBlock;
            continue;
        }
        const unsigned char* record = bytes + pos;
        size_t nameLength = record[32];
        if (length < 34 || pos + length > data.size() || 33 + nameLength > length) {
            throw new Exception("damaged directory record in the directory at block %u", directory.location());
        }
        pos += length;
        int flags = record[25];
        const unsigned char* name = record + 33;
        // The flag in one record speaks of the next, so the previous value is saved before it is
        // overwritten, ahead of the skips below.
        bool continues = moreExtents;
        moreExtents = (flags & kFlagMoreExtents) != 0;
        if ((nameLength == 1 && name[0] <= 1) || (flags & kFlagAssociated) != 0) continue;
        size_t area = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
        SystemUse use;
        if (naming_ == Naming::RockRidge && area < length) systemUse(record + area, length - area, use, 0);
        if (use.relocated) continue;
        // A Rock Ridge record without a name entry falls back to the plain name.
        std::string entryName = naming_ == Naming::Joliet ? jolietName(name, nameLength)
                                : use.nameFound           ? use.name
                                                          : PlainIsoName::readable(std::string(reinterpret_cast<const char*>(name), nameLength));
        uint32_t location = le32(record + 2);
        uint32_t size = le32(record + 10);
        // A file in several extents has one record for each, in order and under the same name;
        // they are folded into one entry whose size is the sum.
        if (continues && !entries.empty() && entries.back().name == entryName) {
            entries.back().extents.emplace_back(location, size);
            entries.back().size += size;
            continue;
        }
        IsoEntry entry;
        entry.name = entryName;
        entry.directory = (flags & kFlagDirectory) != 0;
        entry.symlink = use.symlink;
        entry.linkTarget = use.linkTarget;
        entry.size = size;
        // The placeholder record's type, location and size do not describe the directory, so all
        // three are replaced. Zero means no link was found.
        if (use.childLink != 0) {
            // A relocated deep directory: its own "." record gives the size.
            char sector[kBlock];
            disc_.read(use.childLink, 1, sector);
            entry.directory = true;
            location = use.childLink;
            entry.size = le32(reinterpret_cast<unsigned char*>(sector) + 10);
        }
        entry.extents.emplace_back(location, static_cast<uint32_t>(entry.size));
        entries.push_back(entry);
    }
    return entries;
}

// Walks entries made of a two-letter signature, a length byte, a version and data. Findings add up
// in result across calls, so a name or link target split between areas comes out whole; depth
// counts the continuation areas followed.
void IsoFileSystem::systemUse(const unsigned char* area, size_t length, SystemUse& result, int depth) const {
    uint32_t nextBlock = 0, nextOffset = 0, nextLength = 0;
    size_t i = 0;
    while (i + 4 <= length) {
        const unsigned char* e = area + i;
        size_t size = e[2];
        if (size < 4 || i + size > length) break;
        std::string signature(reinterpret_cast<const char*>(e), 2);
        if (signature == "SP" && size >= 7 && e[4] == 0xBE && e[5] == 0xEF) {
            result.sharingProtocol = true;
        } else if (signature == "NM" && size >= 5) {
            if ((e[4] & 0x06) == 0) result.name.append(reinterpret_cast<const char*>(e + 5), size - 5);
            result.nameFound = true;
        } else if (signature == "SL" && size >= 5) {
            result.symlink = true;
            symlinkComponents(e + 5, size - 5, result);
        } else if (signature == "CL" && size >= 12) {
            result.childLink = le32(e + 4);
        } else if (signature == "RE") {
            result.relocated = true;
        } else if (signature == "CE" && size >= 28) {
            // The continuation is noted here and followed after the loop, so the rest of this area
            // comes first.
            nextBlock = le32(e + 4);
            nextOffset = le32(e + 12);
            nextLength = le32(e + 20);
        } else if (signature == "ST") {
            break;
        }
        i += size;
    }
    // The depth limit ends chains that point back to themselves. readExtent() starts at a block
    // boundary, so the bytes before nextOffset are read too and then stepped over.
    if (nextLength > 0 && depth < 8 && nextOffset < kBlock && nextLength <= 16 * kBlock) {
        std::string more = readExtent(nextBlock, nextOffset + nextLength);
        systemUse(reinterpret_cast<const unsigned char*>(more.data()) + nextOffset, nextLength, result, depth + 1);
    }
}

// Appends to linkTarget, so a target spread over several SL entries grows piece by piece: the
// components root, "usr" and "lib" give "/", "/usr" and "/usr/lib".
void IsoFileSystem::symlinkComponents(const unsigned char* data, size_t length, SystemUse& result) const {
    // A component flagged "continues" is joined to the next without "/".
    size_t pos = 0;
    while (pos + 2 <= length) {
        int flags = data[pos];
        size_t size = data[pos + 1];
        if (pos + 2 + size > length) break;
        std::string part;
        if (flags & 0x02)
            part = ".";
        else if (flags & 0x04)
            part = "..";
        else
            part.assign(reinterpret_cast<const char*>(data + pos + 2), size);
        if (flags & 0x08) {
            result.linkTarget = "/";
        } else {
            bool separate = !result.linkTarget.empty() && !result.joinNext && result.linkTarget != "/";
            if (separate) result.linkTarget += '/';
            result.linkTarget += part;
        }
        // Kept in result, not in a local, because the next component may lie in the next SL entry.
        result.joinNext = (flags & 0x01) != 0;
        pos += 2 + size;
    }
}

std::string IsoFileSystem::jolietName(const unsigned char* name, size_t length) const {
    std::string text;
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint32_t c = static_cast<uint32_t>(name[i]) << 8 | name[i + 1];
        // Two surrogate units make one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. An unpaired unit is encoded as it stands.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < length) {
            uint32_t low = static_cast<uint32_t>(name[i + 2]) << 8 | name[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c == ';') break;
        appendUtf8(text, c);
    }
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// base is the file offset at which the current extent begins. With extents of 4,096 and 3,000
// bytes, offset 5,000 skips the first and reads from byte 904 of the second. A range past the end
// of the file gives a short count, or 0, not an exception.
size_t IsoFileSystem::read(const IsoEntry& file, long long offset, char* buffer, size_t length) const {
    size_t done = 0;
    long long base = 0;
    std::vector<char> blocks;
    for (const auto& extent : file.extents) {
        long long extentEnd = base + extent.second;
        while (done < length && offset + static_cast<long long>(done) < extentEnd) {
            long long at = offset + static_cast<long long>(done) - base;
            size_t n = static_cast<size_t>(
                std::min<long long>(static_cast<long long>(length - done), extent.second - at));
            // The disc is read in whole blocks: 100 bytes at 2,000 need blocks 0 and 1, and the
            // copy starts at byte 2,000 of the buffer.
            long first = static_cast<long>(at / kBlock);
            long count = static_cast<long>((at + static_cast<long long>(n) - 1) / kBlock) - first + 1;
            blocks.resize(static_cast<size_t>(count * kBlock));
            disc_.read(static_cast<long>(extent.first) + first, count, blocks.data());
            std::memcpy(buffer + done, blocks.data() + (at % kBlock), n);
            done += n;
        }
        base = extentEnd;
        if (done == length) break;
    }
    return done;
}
