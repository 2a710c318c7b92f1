// SPDX-License-Identifier: GPL-2.0-or-later
#include "Verifier.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "PlainIsoName.h"
#include "core/Exception.h"
#include "core/UniqueFd.h"
#include "drive/Descriptor.h"

namespace {

// Walks the source tree and the disc's tree side by side, starting from the two roots. Each source
// entry is paired with a disc entry by the disc's naming rules, checked for its kind, and then
// entered as a directory, compared by link target or read in chunks. Errors while listing or
// reading a tree become counted differences and the walk goes on, while a raised cancel marker
// throws out of the whole comparison. Raw images skip names and are compared block by block. The
// difference and byte counts only ever grow, so one object serves one comparison.
constexpr size_t kChunk = 64 * 1024;
// The root is walked at depth 0, so directories down to 64 levels below it are compared. One found
// while walking level 64 is reported and not entered, which bounds the recursion.
constexpr int kMaxDepth = 64;

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a UTF-8 byte gives where char is signed.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The name as the image tool records it in Joliet: cut to 64 UTF-16 units
// (a character beyond the basic plane takes two), never inside a character.
std::string jolietCut(const std::string& name) {
    // With 63 ASCII letters and then a four-byte character, 63 + 2 exceeds 64, so the cut falls at
    // byte 63 and the whole character is dropped. A three-byte character in its place needs one
    // unit and is kept.
    constexpr size_t kUnits = 64;
    size_t units = 0, at = 0;
    while (at < name.size()) {
        unsigned char lead = static_cast<unsigned char>(name[at]);
        size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        size_t need = bytes == 4 ? 2 : 1;
        if (units + need > kUnits) break;
        units += need;
        // A sequence broken off at the end of the name would step past it, so the position is held
        // to the name's size.
        at = std::min(name.size(), at + bytes);
    }
    return name.substr(0, at);
}

std::vector<std::string> directoryNames(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) throw new Exception("%s", std::strerror(errno));
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order. Sorting makes the report repeatable, and also the order in
    // which children that share a plain name claim their entries.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A quiet probe counts its differences too, since findShared judges a candidate by that count
// alone.
void Verifier::difference(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Output::vformat(format, args);
    va_end(args);
    if (!quiet_) out_.line("error: %s", text.c_str());
    differences_++;
}

// The shift by 20 turns bytes into whole megabytes, so 1,500,000 bytes show as 1. With chunks of
// 64 KB a line appears about every sixteenth call. The marker is polled here, and cancelled_ is
// set before the throw because the caller tells a cancellation from other exceptions by that flag
// alone.
void Verifier::advance(long long bytes) {
    bytes_ += bytes;
    long long mb = bytes_ >> 20;
    if (mb != shownMB_ && !quiet_) {
        out_.line("%lld MB, %d files", mb, files_);
        shownMB_ = mb;
    }
    if (cancel_.raised()) {
        cancelled_ = true;
        throw new Exception("verify cancelled");
    }
}

void Verifier::finish() {
    out_.line("%lld MB, %d files", bytes_ >> 20, files_);
}

// An exact match wins under every naming. The cut name is tried only for Joliet, and the looser
// forms only for plain names. There the upper-case name is sought through all entries before the
// mapped one, so an entry that kept more of the name is preferred. The result points into the
// caller's vector and is null when nothing fits.
const IsoEntry* Verifier::find(const std::vector<IsoEntry>& entries, const std::string& name, bool directory,
                               const IsoFileSystem& disc) const {
    for (const IsoEntry& entry : entries) {
        if (entry.name == name) return &entry;
    }
    if (disc.naming() == IsoFileSystem::Naming::Joliet) {
        std::string cut = jolietCut(name);
        for (const IsoEntry& entry : entries) {
            if (cut != name && entry.name == cut) return &entry;
        }
    }
    if (disc.naming() != IsoFileSystem::Naming::Plain) return nullptr;
    // Plain ISO 9660 names: upper case (an image tool told to keep more of
    // a name), else the name the image tool maps it to.
    std::string wanted = upper(name);
    std::string mapped = PlainIsoName::readable(PlainIsoName::of(name, directory));
    for (const std::string& shown : {wanted, mapped}) {
        for (const IsoEntry& entry : entries) {
            if (upper(entry.name) == shown) return &entry;
        }
    }
    return nullptr;
}

// Several source names of the directory map to one plain name: the image
// tool gave all but one of them numbered forms, in an order of its own. Each
// is the unclaimed entry of that name or form whose contents equal it, or
// the first one left when none does.
const IsoEntry* Verifier::findShared(const SourceChild& child, const std::string& mapped,
                                     const std::vector<IsoEntry>& entries, const IsoFileSystem& disc,
                                     std::set<std::string>& claimed, int depth) {
    const IsoEntry* first = nullptr;
    for (const IsoEntry& entry : entries) {
        // An entry already given to another child, or reserved for a name only one child has, is
        // passed over, so no two children that share a name get the same entry.
        if (claimed.count(entry.name) != 0 || entry.directory != child.directory) continue;
        if (entry.name != mapped && !PlainIsoName::numberedForm(entry.name, mapped)) continue;
        if (first == nullptr) first = &entry;
        // The probe runs the full comparison, for a directory its whole subtree, with its own
        // counters. Trial mismatches and bytes therefore never reach this object's totals, and the
        // caller compares the chosen entry again to count it. keepLinks_ must be copied, or the
        // probe would judge links by other rules.
        Verifier probe(out_, cancel_);
        probe.quiet_ = true;
        probe.keepLinks_ = keepLinks_;
        try {
            probe.compareChild(child, &entry, disc, depth);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            // The flag lives in the probe, so it is carried over before rethrowing. Without it a
            // cancelled run would end as an ordinary error.
            cancelled_ = probe.cancelled_;
            throw new Exception("%s", e->message());
        }
        if (probe.differences_ == 0) {
            claimed.insert(entry.name);
            return &entry;
        }
    }
    // None is equal: the first left is compared, so its differences show.
    if (first != nullptr) claimed.insert(first->name);
    return first;
}

// Reports at most one difference. When it returns true, the entry is not null and is of the
// expected kind, which callers rely on when they dereference it.
bool Verifier::match(const std::string& name, const IsoEntry* entry, bool directory, bool symlink) {
    if (entry == nullptr) {
        difference("%s: missing on disc", name.c_str());
        return false;
    }
    if (entry->symlink != symlink) {
        difference("%s: is %sa symbolic link on disc", name.c_str(), entry->symlink ? "" : "not ");
        return false;
    }
    if (entry->directory != directory) {
        difference("%s: is %sa directory on disc", name.c_str(), entry->directory ? "" : "not ");
        return false;
    }
    return true;
}

void Verifier::compareDirectory(const std::string& source, const IsoFileSystem& disc) {
    walkDirectory(source, "", disc.root(), disc, 0);
}

void Verifier::walkDirectory(const std::string& path, const std::string& name, const IsoEntry& directory,
                             const IsoFileSystem& disc, int depth) {
    std::vector<IsoEntry> entries;
    std::vector<SourceChild> children;
    try {
        // Both listings are taken before any child is compared. If either fails, the directory
        // counts as one difference and its subtree is skipped, while its siblings are still
        // compared.
        entries = disc.list(directory);
        for (const std::string& child : directoryNames(path)) {
            SourceChild source{child, path + "/" + child, name + "/" + child};
            if (::lstat(source.path.c_str(), &source.link) != 0) continue;  // gone since the listing
            if (keepLinks_ && S_ISLNK(source.link.st_mode)) {
                if (disc.naming() == IsoFileSystem::Naming::RockRidge) children.push_back(source);
                continue;
            }
            source.readable = ::stat(source.path.c_str(), &source.info) == 0;
            // The value means something only when stat failed. It is kept because later calls
            // overwrite errno before compareChild reports it.
            source.error = errno;
            source.directory = source.readable && S_ISDIR(source.info.st_mode);
            children.push_back(source);
        }
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        difference("%s/: cannot read the directory: %s", name.c_str(), e->message());
        return;
    }
    // The plain names several children share, and those only one has.
    std::map<std::string, int> sharing;
    std::set<std::string> claimed;
    bool plain = disc.naming() == IsoFileSystem::Naming::Plain;
    if (plain) {
        // The counts must be complete before any child is looked up. A name counted once is
        // claimed in advance, so that findShared can't hand its entry to another child as a
        // numbered form. Names counted twice or more go to findShared.
        for (const SourceChild& child : children) sharing[mappedName(child)]++;
        for (const auto& [mapped, count] : sharing)
            if (count == 1) claimed.insert(mapped);
    }
    for (const SourceChild& child : children) {
        const IsoEntry* entry = nullptr;
        std::string mapped = plain ? mappedName(child) : "";
        if (plain && sharing[mapped] > 1)
            entry = findShared(child, mapped, entries, disc, claimed, depth);
        else
            entry = find(entries, child.name, child.directory, disc);
        compareChild(child, entry, disc, depth);
    }
}

std::string Verifier::mappedName(const SourceChild& child) {
    return PlainIsoName::readable(PlainIsoName::of(child.name, child.directory));
}

void Verifier::compareChild(const SourceChild& child, const IsoEntry* entry, const IsoFileSystem& disc, int depth) {
    const std::string& childPath = child.path;
    const std::string& childName = child.shown;
    if (S_ISLNK(child.link.st_mode) && entry != nullptr && entry->symlink) {
        files_++;
        char target[4096];
        // readlink writes no terminating zero, so the string is built from the returned length. A
        // failed call counts as a difference and is tested first, because -1 can't serve as a
        // length.
        ssize_t n = ::readlink(childPath.c_str(), target, sizeof target - 1);
        if (n < 0 || std::string(target, static_cast<size_t>(n)) != entry->linkTarget) {
            difference("%s: symbolic link differs (disc %s)", childName.c_str(), entry->linkTarget.c_str());
        }
        return;
    }
    if (keepLinks_ && S_ISLNK(child.link.st_mode)) {
        // A link on the disc was dealt with above, so the entry here is missing or of another kind
        // and match reports which.
        match(childName, entry, false, true);
        return;
    }
    // Links are followed, as the image tool follows them.
    if (!child.readable) {
        difference("%s: cannot read source: %s", childName.c_str(), std::strerror(child.error));
        return;
    }
    // The kind comes from what a link leads to. Sources that are neither directories nor regular
    // files, such as sockets, are passed over without being opened.
    if (S_ISDIR(child.info.st_mode)) {
        if (!match(childName, entry, true, false)) return;
        if (depth >= kMaxDepth) {
            difference("%s: directories nested too deeply", childName.c_str());
            return;
        }
        walkDirectory(childPath, childName, *entry, disc, depth + 1);
    } else if (S_ISREG(child.info.st_mode)) {
        if (!match(childName, entry, false, false)) return;
        UniqueFd file(::open(childPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.valid()) {
            difference("%s: cannot read source: %s", childName.c_str(), std::strerror(errno));
            return;
        }
        // The size is the one seen when the directory was listed. The reader captures the
        // descriptor and path by reference, which holds because it is used only during this call.
        compareContent(
            childName, child.info.st_size,
            [&file, &childPath](long long offset, char* buffer, size_t length) {
                return Descriptor::readAt(file.get(), buffer, length, static_cast<off_t>(offset), childPath);
            },
            disc, *entry);
    }
}

void Verifier::compareFileSystems(const IsoFileSystem& source, const IsoFileSystem& disc) {
    walkFileSystem(source, source.root(), disc.root(), disc, "", 0);
}

void Verifier::walkFileSystem(const IsoFileSystem& source, const IsoEntry& from, const IsoEntry& to,
                              const IsoFileSystem& disc, const std::string& name, int depth) {
    std::vector<IsoEntry> sourceEntries, discEntries;
    try {
        sourceEntries = source.list(from);
        discEntries = disc.list(to);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        difference("%s/: cannot read the directory: %s", name.c_str(), e->message());
        return;
    }
    for (const IsoEntry& child : sourceEntries) {
        std::string childName = name + "/" + child.name;
        const IsoEntry* entry = find(discEntries, child.name, child.directory, disc);
        if (!match(childName, entry, child.directory, child.symlink)) continue;
        if (child.symlink) {
            files_++;
            if (entry->linkTarget != child.linkTarget) {
                difference("%s: symbolic link differs (disc %s)", childName.c_str(), entry->linkTarget.c_str());
            }
        } else if (child.directory) {
            if (depth >= kMaxDepth) {
                difference("%s: directories nested too deeply", childName.c_str());
                continue;
            }
            walkFileSystem(source, child, *entry, disc, childName, depth + 1);
        } else {
            compareContent(
                childName, child.size,
                [&source, &child](long long offset, char* buffer, size_t length) {
                    return source.read(child, offset, buffer, length);
                },
                disc, *entry);
        }
    }
}

void Verifier::compareContent(const std::string& name, long long size, const Reader& source, const IsoFileSystem& disc,
                              const IsoEntry& entry) {
    files_++;
    // Unequal sizes settle the matter without reading any content.
    if (entry.size != size) {
        difference("%s: size differs (disc %lld bytes, source %lld bytes)", name.c_str(), entry.size, size);
        return;
    }
    std::vector<char> expected(kChunk), found(kChunk);
    for (long long offset = 0; offset < size;) {
        // A file of 100,000 bytes is read as 65,536 and then 34,464 bytes.
        size_t want = static_cast<size_t>(std::min<long long>(static_cast<long long>(kChunk), size - offset));
        size_t got = 0;
        try {
            if (source(offset, expected.data(), want) != want) {
                difference("%s: the source is shorter than %lld bytes", name.c_str(), size);
                return;
            }
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            difference("%s: cannot read source: %s", name.c_str(), e->message());
            return;
        }
        try {
            got = disc.read(entry, offset, found.data(), want);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            difference("%s: cannot read disc: %s", name.c_str(), e->message());
            return;
        }
        if (got != want || std::memcmp(expected.data(), found.data(), want) != 0) {
            // A short disc read whose bytes all match stops the scan at got. If 100 bytes arrive
            // at offset 65,536, the report names byte 65,636, the first one lacking.
            size_t at = 0;
            while (at < got && expected[at] == found[at]) at++;
            difference("%s: differs at byte %lld", name.c_str(), offset + static_cast<long long>(at));
            return;
        }
        offset += static_cast<long long>(want);
        // This stands outside the try blocks above, otherwise a cancellation would be recorded as
        // a read error and the walk would go on.
        advance(static_cast<long long>(want));
    }
    // An empty file never enters the loop, so this call gives it a cancel check as well.
    advance(0);
}

void Verifier::compareBlocks(const DiscReader& image, const DiscReader& disc, long start) {
    files_ = 1;
    const long chunk = static_cast<long>(kChunk / VirtualDrive::kBlock);
    std::vector<char> expected(kChunk), found(kChunk);
    long differing = 0, first = -1;
    for (long block = 0; block < image.blocks(); block += chunk) {
        long count = std::min(chunk, image.blocks() - block);
        size_t bytes = static_cast<size_t>(count * VirtualDrive::kBlock);
        // A failure to read the image is not caught here and ends the run as an error, whereas a
        // failed disc read below counts as a difference.
        image.read(block, count, expected.data());
        try {
            disc.read(start + block, count, found.data());
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            difference("the disc ends before the image's %ld blocks: %s", image.blocks(), e->message());
            return;
        }
        for (long i = 0; i < count; i++) {
            size_t at = static_cast<size_t>(i * VirtualDrive::kBlock);
            if (std::memcmp(expected.data() + at, found.data() + at, VirtualDrive::kBlock) != 0) {
                if (first < 0) first = block + i;
                differing++;
            }
        }
        advance(static_cast<long long>(bytes));
    }
    // However many blocks differ, they count as one difference. Image block 0 lies at start on the
    // disc, and the number shown is counted from the image's beginning.
    if (differing > 0) difference("%ld blocks differ from the image, the first at image block %ld", differing, first);
}
