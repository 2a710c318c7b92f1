// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "core/Mutex.h"
#include "core/ThreadSafety.h"
#include "core/UniqueFd.h"

// The names in one directory (the spool), in the order the directory gives
// them, read again only after the directory changed: an inotify watch on
// it reports every entry made, removed or moved, whoever did it, before
// the call that did it returns. Without a watch (inotify refused, its
// queue overflowed, the directory replaced) the next call reads the
// directory and sets the watch anew.
//
// Any thread may ask; the lock serialises the reading of the watch and of
// the directory.
class SpoolListing {
public:
    explicit SpoolListing(std::string dir);
    SpoolListing(const SpoolListing&) = delete;
    SpoolListing& operator=(const SpoolListing&) = delete;

    // The names beginning with prefix after it (in directory order), at
    // most max; none when the directory cannot be read.
    std::vector<std::string> suffixesOf(const std::string& prefix, int max);
    // How often the directory was read so far.
    long reads();

private:
    // The listing is current (read again when it may not be); false when
    // the directory cannot be read. With lock_ held.
    bool refresh() REQUIRES(lock_);
    // True when the watch reports nothing since the last look, i.e. the
    // listing still holds; drains what it reports.
    bool unchanged() REQUIRES(lock_);
    void watch() REQUIRES(lock_);

    const std::string dir_;
    Mutex lock_;
    UniqueFd inotify_ GUARDED_BY(lock_);
    bool valid_ GUARDED_BY(lock_) = false;  // names_ is the directory as the watch last saw it
    std::vector<std::string> names_ GUARDED_BY(lock_);
    long reads_ GUARDED_BY(lock_) = 0;
};
