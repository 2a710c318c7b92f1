// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/FileAccess.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

#include "core/File.h"

namespace {

// Decides from owner, group and mode bits what a given user may do with a file, without changing
// to that user. Two checks walk a path and the entries below it down to a chosen depth and stop at
// the first entry that fails. The third goes down from the root directory one component at a time
// and hands back the open file, so the caller reads the very file that was checked.
constexpr int kFollowedLevels = 2;

using EntryTest = std::function<bool(const struct stat&)>;

// Depth 0 tests path alone, depth 1 its entries as well. Symbolic links are followed for the path
// itself (level 0) and its direct entries (level 1); from level 2 on the link itself is tested and
// not entered. An entry that cannot be examined or listed makes the result false.
bool walk(const std::string& path, int level, int depth, const EntryTest& test) {
    struct stat st;
    int rc = level < kFollowedLevels ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0 || !test(st)) return false;
    if (!S_ISDIR(st.st_mode) || depth < 1) return true;
    std::vector<std::string> names;
    if (!File::listNames(path, names)) return false;
    std::string prefix = path == "/" ? path : path + "/";
    for (const std::string& name : names)
        if (!walk(prefix + name, level + 1, depth - 1, test)) return false;
    return true;
}

}  // namespace

bool FileAccess::readWritable(const std::string& path, uid_t uid, gid_t gid, int depth) {
    return walk(path, 0, depth, [uid, gid](const struct stat& st) {
        mode_t needed = S_IROTH | S_IWOTH;
        return (bitsFor(st, uid, {gid}) & needed) == needed;
    });
}

// The first class that fits decides alone, as in the kernel: mode 0604 gives a group member 0,
// although others get 4. Root has no exception here; grants adds it.
mode_t FileAccess::bitsFor(const struct stat& st, uid_t uid, const std::vector<gid_t>& groups) {
    if (st.st_uid == uid) return (st.st_mode >> 6) & 07;
    if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end()) return (st.st_mode >> 3) & 07;
    return st.st_mode & 07;
}

std::vector<gid_t> FileAccess::groupsOf(const char* name, gid_t base) {
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    // When 64 entries are too few, count comes back as the number needed and the call is repeated
    // once; a second failure leaves just the base group.
    if (::getgrouplist(name, base, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(name, base, groups.data(), &count) < 0) return {base};
    }
    groups.resize(static_cast<size_t>(count));
    return groups;
}

namespace {

// The groups of uid's account (none without an account).
std::vector<gid_t> accountGroups(uid_t uid) {
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> text(16384);
    if (::getpwuid_r(uid, &pw, text.data(), text.size(), &found) != 0 || found == nullptr) return {};
    // pw_name points into text, so the buffer must live until this call is done.
    return FileAccess::groupsOf(pw.pw_name, pw.pw_gid);
}

// The entry open at fd grants uid the bits wanted, by its mode alone.
bool grants(int fd, uid_t uid, const std::vector<gid_t>& groups, mode_t wanted, bool directory) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) return false;
    // a directory is open as a path only, which has no attributes of its own
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    // With an access ACL the mode bits no longer tell the whole rights, so such an entry is
    // refused, even for root.
    if (::getxattr(self.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) return false;
    return uid == 0 || (FileAccess::bitsFor(st, uid, groups) & wanted) == wanted;
}

}  // namespace

UniqueFd FileAccess::openReadableBy(const std::string& path, uid_t uid) {
    if (path.empty() || path[0] != '/') return UniqueFd();
    std::vector<gid_t> groups = accountGroups(uid);
    UniqueFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    size_t pos = 1;
    while (dir.valid()) {
        size_t slash = path.find('/', pos);
        std::string name = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        // Refuses doubled and trailing slashes too, since they give an empty name.
        if (name.empty() || name == "." || name == "..") return UniqueFd();
        if (!grants(dir.get(), uid, groups, S_IXOTH, true)) return UniqueFd();
        if (slash == std::string::npos) {
            // a device is never opened: opening some has effects of its own
            struct stat st;
            if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                return UniqueFd();
            UniqueFd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!file.valid() || !grants(file.get(), uid, groups, S_IROTH, false)) return UniqueFd();
            return UniqueFd(file.release());
        }
        // O_NOFOLLOW makes a symbolic link in the path fail here, which leaves dir invalid and
        // ends the loop.
        dir.reset(::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        pos = slash + 1;
    }
    return UniqueFd();
}

bool FileAccess::ownedBy(const std::string& path, uid_t uid, int depth) {
    return walk(path, 0, depth, [uid](const struct stat& st) { return st.st_uid == uid; });
}
