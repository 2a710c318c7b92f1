// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/SpoolListing.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

#include "core/File.h"
#include "core/MutexLock.h"

namespace {

// What changes the names in the directory, and the end of the directory
// itself (the watch is gone then).
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kWatchLost = IN_IGNORED | IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

SpoolListing::SpoolListing(std::string dir) : dir_(std::move(dir)) {}

std::vector<std::string> SpoolListing::suffixesOf(const std::string& prefix, int max) {
    MutexLock guard(lock_);
    std::vector<std::string> found;
    if (!refresh()) return found;
    for (const std::string& name : names_) {
        if (static_cast<int>(found.size()) >= max) break;
        if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name.substr(prefix.size()));
    }
    return found;
}

long SpoolListing::reads() {
    MutexLock guard(lock_);
    return reads_;
}

bool SpoolListing::refresh() {
    if (valid_ && unchanged()) return true;
    // The watch comes first: a change while the directory is read makes
    // the next call read it again.
    watch();
    names_.clear();
    ++reads_;
    bool read = File::listNames(dir_, names_);
    valid_ = read && inotify_.valid();
    return read;
}

bool SpoolListing::unchanged() {
    alignas(struct inotify_event) char events[4096];
    bool changed = false;
    for (;;) {
        ssize_t n = ::read(inotify_.get(), events, sizeof events);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // EAGAIN: nothing (more) reported; anything else: no watch to trust
            if (n == 0 || errno != EAGAIN) inotify_.reset();
            return !changed && inotify_.valid();
        }
        changed = true;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
            if ((event->mask & kWatchLost) != 0) inotify_.reset();
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
        if (!inotify_.valid()) return false;
    }
}

void SpoolListing::watch() {
    if (inotify_.valid()) return;
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (inotify_.valid() && ::inotify_add_watch(inotify_.get(), dir_.c_str(), kEvents | IN_ONLYDIR) < 0)
        inotify_.reset();
}
