#include "config/FileAccess.h"

#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kFollowedLevels = 2;

using EntryTest = std::function<bool(const struct stat&)>;

// The names in a directory, read before descending, so that only one
// directory is open at a time however deep the tree is.
bool listDirectory(const std::string& path, std::vector<std::string>* names) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    ::closedir(dir);
    return true;
}

bool walk(const std::string& path, int level, int depth, const EntryTest& test) {
    struct stat st;
    int rc = level < kFollowedLevels ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0 || !test(st)) return false;
    if (!S_ISDIR(st.st_mode) || depth < 1) return true;
    std::vector<std::string> names;
    if (!listDirectory(path, &names)) return false;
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
