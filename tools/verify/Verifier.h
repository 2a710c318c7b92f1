// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>

#include "CancelMarker.h"
#include "DiscReader.h"
#include "IsoFileSystem.h"
#include "drive/Output.h"

// Compares a written disc with its source, file by file and byte by byte:
// a directory of files, another disc's (or an image's) ISO 9660 file system,
// or, for an image without one, the raw blocks. Every difference becomes a
// line beginning "error:", progress lines read "N MB, M files". Files on the
// disc that the source lacks (earlier sessions) are no difference. On a
// disc with plain ISO 9660 names only, a source file is looked for under
// the name the image tool gives it (PlainIsoName); a probe, a quiet
// Verifier of its own, tells apart names that the tool numbered. On a disc
// with Joliet names only, a long name is looked for cut as the tool cuts it.
class Verifier {
public:
    Verifier(Output& out, const CancelMarker& cancel) : out_(out), cancel_(cancel) {}

    // No symbolic link of a source directory is followed: on a disc with
    // Rock Ridge each must be a link with the same target; a disc without
    // holds none (the image tool leaves them out), so they are passed over.
    void keepLinks() { keepLinks_ = true; }

    void compareDirectory(const std::string& source, const IsoFileSystem& disc);
    void compareFileSystems(const IsoFileSystem& source, const IsoFileSystem& disc);
    void compareBlocks(const DiscReader& image, const DiscReader& disc, long start);
    // The closing progress line.
    void finish();

    int differences() const { return differences_; }
    bool cancelled() const { return cancelled_; }

private:
    using Reader = std::function<size_t(long long offset, char* buffer, size_t length)>;

    // A file, directory or link of the source directory, looked at once.
    struct SourceChild {
        std::string name, path, shown;  // its name, its path, its name on the disc's tree
        struct stat link = {};          // the link itself
        struct stat info = {};          // what it leads to, when readable
        bool readable = false;
        int error = 0;  // why not
        bool directory = false;
    };

    void walkDirectory(const std::string& path, const std::string& name, const IsoEntry& directory,
                       const IsoFileSystem& disc, int depth);
    void compareChild(const SourceChild& child, const IsoEntry* entry, const IsoFileSystem& disc, int depth);
    static std::string mappedName(const SourceChild& child);
    const IsoEntry* findShared(const SourceChild& child, const std::string& mapped,
                               const std::vector<IsoEntry>& entries, const IsoFileSystem& disc,
                               std::set<std::string>& claimed, int depth);
    void walkFileSystem(const IsoFileSystem& source, const IsoEntry& from, const IsoEntry& to,
                        const IsoFileSystem& disc, const std::string& name, int depth);
    const IsoEntry* find(const std::vector<IsoEntry>& entries, const std::string& name, bool directory,
                         const IsoFileSystem& disc) const;
    void compareContent(const std::string& name, long long size, const Reader& source, const IsoFileSystem& disc,
                        const IsoEntry& entry);
    bool match(const std::string& name, const IsoEntry* entry, bool directory, bool symlink);
    void difference(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void advance(long long bytes);

    Output& out_;
    const CancelMarker& cancel_;
    int differences_ = 0;
    int files_ = 0;
    long long bytes_ = 0;
    long long shownMB_ = -1;
    bool cancelled_ = false;
    bool quiet_ = false;  // a probe: counts differences, shows nothing
    bool keepLinks_ = false;
};
