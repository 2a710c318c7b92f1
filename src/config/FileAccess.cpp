#include "config/FileAccess.h"

#include <functional>
#include <sys/stat.h>
#include <vector>

#include "core/File.h"

namespace {

constexpr int kFollowedLevels = 2;

using EntryTest = std::function<bool(const struct stat&)>;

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
        mode_t needed;
        if (st.st_uid == uid)
            needed = S_IRUSR | S_IWUSR;
        else if (st.st_gid == gid)
            needed = S_IRGRP | S_IWGRP;
        else
            needed = S_IROTH | S_IWOTH;
        return (st.st_mode & needed) == needed;
    });
}

bool FileAccess::ownedBy(const std::string& path, uid_t uid, int depth) {
    return walk(path, 0, depth, [uid](const struct stat& st) { return st.st_uid == uid; });
}
