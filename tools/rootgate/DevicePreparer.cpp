// SPDX-License-Identifier: GPL-2.0-or-later
#include "DevicePreparer.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "CdromCheck.h"
#include "GateSettings.h"
#include "HelperError.h"
#include "StrictNumber.h"
#include "core/UniqueFd.h"

namespace {

// Turns the command's arguments into a device and a user id, then changes the owner and mode of
// the device file. parseArguments checks only the form of the request; prepare checks the caller,
// opens the path once, lets checkDevice judge the open file and applies both changes to that same
// file. Each refusal or failure leaves as a HelperError, and every refusal comes before the first
// change.
constexpr long long kMaxUid = 4294967294LL;  // (uid_t) -1 means "no change"

// Returns false when arg has another key, so the caller can try the next one. A value that is not
// empty doubles as the sign that the key was seen, which is why an empty one is refused:
// "dev=/dev/sr0" stores "/dev/sr0", and a second "dev=" then throws.
bool takeValue(const std::string& arg, const char* prefix, std::string& value) {
    std::string key = prefix;
    if (arg.compare(0, key.size(), key) != 0) return false;
    if (!value.empty()) throw HelperError(HelperError::kUsage, "\"" + key + "\" given twice");
    value = arg.substr(key.size());
    if (value.empty()) throw HelperError(HelperError::kUsage, "\"" + key + "\" without a value");
    return true;
}

}  // namespace

DevicePreparer::DevicePreparer(const GateSettings& settings, uid_t caller) : settings_(settings), caller_(caller) {}

DevicePreparer::Request DevicePreparer::parseArguments(const std::vector<std::string>& args) {
    std::string device;
    std::string uid;
    for (const std::string& arg : args) {
        if (!takeValue(arg, "dev=", device) && !takeValue(arg, "uid=", uid))
            throw HelperError(HelperError::kUsage, "unknown argument \"" + arg + "\" of -prepareDevice");
    }
    if (device.empty() || uid.empty())
        throw HelperError(HelperError::kUsage, "usage: -prepareDevice dev=DEVICE uid=UID");
    if (device[0] != '/') throw HelperError(HelperError::kUsage, "the device must be an absolute path: " + device);
    std::optional<long long> number = StrictNumber::parse(uid, 0, kMaxUid);
    if (!number) throw HelperError(HelperError::kUsage, "not a user id: " + uid);
    return Request{device, static_cast<uid_t>(*number)};
}

std::string DevicePreparer::prepare(const Request& request) const {
    // Comes before the open, so a refused caller learns nothing about the path.
    if (caller_ != 0 && request.uid != caller_)
        throw HelperError(HelperError::kRefused,
                          "user id " + std::to_string(caller_) + " may only prepare devices for itself");
    // A symbolic link is followed here, once; what it leads to is what gets checked and changed.
    UniqueFd fd(open(request.device.c_str(), O_PATH | O_CLOEXEC));
    if (!fd.valid()) throw HelperError::fromErrno(HelperError::kFailed, "cannot open " + request.device);
    checkDevice(fd.get(), request.device);
    // chmod has no form for an O_PATH descriptor; its link in /proc names
    // exactly the file opened above.
    struct statfs proc;
    // Tested before the owner changes, so a run without /proc alters nothing. With another file
    // system there, the chmod below could act on an unrelated file.
    if (statfs("/proc/self/fd", &proc) != 0 || proc.f_type != PROC_SUPER_MAGIC)
        throw HelperError(HelperError::kFailed, "/proc is not mounted; cannot prepare " + request.device);
    // The empty path with AT_EMPTY_PATH means the descriptor itself, and a group of -1 leaves the
    // group as it is.
    if (fchownat(fd.get(), "", request.uid, static_cast<gid_t>(-1), AT_EMPTY_PATH) != 0)
        throw HelperError::fromErrno(HelperError::kFailed, "cannot change the owner of " + request.device);
    struct stat st;
    std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    // The mode is read after the owner change, which may itself clear mode bits. The mask drops
    // the file type: 060440 becomes 0440, and with the owner's bits 0640.
    if (fstat(fd.get(), &st) != 0 || chmod(self.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0)
        throw HelperError::fromErrno(HelperError::kFailed, "cannot change the mode of " + request.device);
    return "prepared " + request.device + " for user id " + std::to_string(request.uid);
}

void DevicePreparer::checkDevice(int fd, const std::string& device) const {
    struct stat st;
    if (fstat(fd, &st) != 0) throw HelperError::fromErrno(HelperError::kFailed, "cannot examine " + device);
    if (!S_ISBLK(st.st_mode)) throw HelperError(HelperError::kRefused, device + " is not a block device");
    // systemPath("") yields the bare test root, or "" outside test mode, just what CdromCheck
    // takes as its root.
    if (!CdromCheck(settings_.systemPath("")).isCdrom(st.st_rdev))
        throw HelperError(HelperError::kRefused, device + " is not a CD/DVD drive");
}
