// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/VirtualDrive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/Exception.h"
#include "drive/Descriptor.h"

namespace {

// Keeps a virtual drive as two files, a disc file with the blocks and a state file beside it, and
// changes both under one lock. open() locks and reads the state and then opens the disc; the other
// operations work on that state and descriptor, so it has to come first. Operations that change
// the state end in save(), which validates it and swaps the state file.
constexpr size_t kMaxStateBytes = 64 * 1024;

std::string readState(int fd, const std::string& path) {
    // One byte more than the limit is requested, so an oversized file shows itself without being
    // read whole.
    std::string text(kMaxStateBytes + 1, '\0');
    text.resize(Descriptor::readAt(fd, &text[0], text.size(), 0, path));
    if (text.size() > kMaxStateBytes) throw new Exception("corrupt state file %s: far too long", path.c_str());
    return text;
}

}  // namespace

VirtualDrive::VirtualDrive(const std::string& discPath) : discPath_(discPath) {}

VirtualDrive::~VirtualDrive() = default;

bool VirtualDrive::isVirtual(const std::string& path) {
    struct stat info;
    return ::stat(statePathOf(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// O_EXCL makes creation fail rather than overwrite an existing disc. If the state file cannot be
// made, the new disc file is removed again, so no half drive remains.
void VirtualDrive::create(const std::string& discPath, const DriveState& state) {
    state.validate();
    UniqueFd disc(::open(discPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!disc.valid()) throw new Exception("cannot create %s: %s", discPath.c_str(), std::strerror(errno));
    try {
        writeNewState(statePathOf(discPath), state);
    } catch (Exception*) {
        ::unlink(discPath.c_str());
        throw;
    }
}

void VirtualDrive::writeNewState(const std::string& statePath, const DriveState& state) {
    UniqueFd fd(::open(statePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) throw new Exception("cannot create %s: %s", statePath.c_str(), std::strerror(errno));
    std::string text = state.format();
    Descriptor::writeAll(fd.get(), text.data(), text.size(), statePath);
}

// The lock comes first and the state is read through the locked descriptor, so the text belongs to
// the very file that is locked. The disc file is writable only under an exclusive lock.
void VirtualDrive::open(bool exclusive) {
    std::string statePath = statePathOf(discPath_);
    lock_ = std::make_unique<DriveLock>(statePath, exclusive);
    state_.parse(readState(lock_->fd(), statePath), statePath);
    discFd_.reset(::open(discPath_.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC));
    if (!discFd_.valid()) throw new Exception("cannot open disc file %s: %s", discPath_.c_str(), std::strerror(errno));
    checkDiscFile();
}

void VirtualDrive::checkDiscFile() const {
    struct stat info;
    if (fstat(discFd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw new Exception("corrupt disc file %s: not a regular file", discPath_.c_str());
    }
    // A trailing partial block is not counted, so tracks must lie within whole blocks.
    long blocks = static_cast<long>(info.st_size / kBlock);
    if (blocks < state_.endOfData()) {
        throw new Exception("corrupt disc file %s: it holds %ld blocks, but its tracks end at block %ld",
                            discPath_.c_str(), blocks, state_.endOfData());
    }
}

void VirtualDrive::save() {
    state_.validate();
    lock_->replace(state_.format());
}

void VirtualDrive::read(long block, long count, char* buffer) const {
    size_t bytes = static_cast<size_t>(count * kBlock);
    size_t done = Descriptor::readAt(discFd_.get(), buffer, bytes, static_cast<off_t>(block * kBlock),
                                     "disc file " + discPath_);
    // Blocks beyond the end of the file read as zeros instead of failing.
    std::memset(buffer + done, 0, bytes - done);
}

void VirtualDrive::write(long block, const char* data, size_t bytes) {
    off_t offset = static_cast<off_t>(block * kBlock);
    Descriptor::writeAt(discFd_.get(), data, bytes, offset, "disc file " + discPath_);
    // The last block is filled up with zeros: for blocks of 2,048 bytes, writing 3,000 leaves a
    // rest of 952 and adds 1,096. Old data in that block is overwritten.
    size_t rest = bytes % kBlock;
    if (rest != 0) {
        std::vector<char> zeros(kBlock - rest, 0);
        Descriptor::writeAt(discFd_.get(), zeros.data(), zeros.size(), offset + static_cast<off_t>(bytes),
                            "disc file " + discPath_);
    }
}

void VirtualDrive::truncate(long blocks) {
    if (::ftruncate(discFd_.get(), static_cast<off_t>(blocks * kBlock)) != 0) {
        throw new Exception("cannot truncate disc file %s: %s", discPath_.c_str(), std::strerror(errno));
    }
}

void VirtualDrive::openTray() {
    state_.trayOpen = true;
    save();
}

void VirtualDrive::closeTray(bool byOperator) {
    // Only an operator closing an open tray triggers the autoload. A recorded medium is set aside
    // first, because insert() wipes the tracks and truncate() the data. With "keep", autoload is
    // null and the medium stays.
    if (byOperator && state_.trayOpen && state_.autoload != nullptr) {
        if (state_.hasMedium() && !state_.blank()) keepTakenMedium();
        state_.insert(state_.autoload);
        truncate(0);
    }
    state_.trayOpen = false;
    save();
}

void VirtualDrive::keepTakenMedium() {
    std::string taken;
    struct stat info;
    for (int n = 1;; n++) {
        taken = discPath_ + ".taken-" + std::to_string(n);
        // A number is free only if neither the disc nor its state file exists; lstat() makes even
        // a dangling link count as used.
        if (::lstat(taken.c_str(), &info) != 0 && ::lstat(statePathOf(taken).c_str(), &info) != 0) break;
    }
    DriveState medium = state_;
    medium.trayOpen = false;
    medium.clearSwitches();
    // The disc file moves to the taken drive; the drive gets a new, empty one.
    if (::rename(discPath_.c_str(), taken.c_str()) != 0) {
        throw new Exception("cannot keep the taken medium as %s: %s", taken.c_str(), std::strerror(errno));
    }
    UniqueFd fd(::open(discPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) throw new Exception("cannot create disc file %s: %s", discPath_.c_str(), std::strerror(errno));
    // The old descriptor follows the renamed file, so without this switch the coming truncate(0)
    // would empty the medium just set aside.
    discFd_.reset(fd.release());
    writeNewState(statePathOf(taken), medium);
}

bool VirtualDrive::sameDisc(const std::string& a, const std::string& b) {
    struct stat one, two;
    // If either path cannot be examined, only identical spelling counts as the same disc;
    // otherwise links to one file match.
    if (::stat(a.c_str(), &one) != 0 || ::stat(b.c_str(), &two) != 0) return a == b;
    return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

bool VirtualDrive::attendTray() {
    if (!state_.trayOpen || !state_.autoloadOn()) return false;
    closeTray(true);
    return true;
}

// The operator's turn comes first, so a waiting autoload medium goes in. A tray still open after
// that has no autoload and is simply closed with its present medium.
void VirtualDrive::readyForUse(bool endNotReady) {
    attendTray();
    if (state_.trayOpen) closeTray(false);
    if (endNotReady && state_.notReadyPolls > 0) {
        state_.notReadyPolls = 0;
        save();
    }
}

void VirtualDrive::insert(const MediumType* type, long capacity) {
    state_.insert(type, capacity);
    state_.trayOpen = false;
    truncate(0);
    save();
}

void VirtualDrive::removeMedium() {
    state_.removeMedium();
    truncate(0);
    save();
}

// Uses up one charge of the fault switch that the member pointer selects, and saves at once so
// that the next tool run sees the lower count. At zero nothing is written.
bool VirtualDrive::consume(int DriveState::*counter) {
    if (state_.*counter <= 0) return false;
    state_.*counter -= 1;
    save();
    return true;
}
