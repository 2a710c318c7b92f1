// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/ChildRegistry.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/FileText.h"
#include "core/Log.h"
#include "core/MutexLock.h"
#include "core/UniqueFd.h"

namespace {

// The text starts with these two lines, for example "boot ID" and "daemon 812 5000", and goes on
// with one "GROUP TICKS PROGRAM" line per record. parse() compares and cuts the prefixes by their
// lengths, 5 and 7, so a changed prefix needs those numbers changed too.
constexpr const char* kBootLine = "boot ";
constexpr const char* kDaemonLine = "daemon ";
constexpr size_t kShortNameLength = 15;

// A file that cannot be opened and an empty one both give "", which parse() and parseStat()
// refuse, so callers need no error path of their own. O_NOFOLLOW refuses a path whose last
// component is a link.
std::string readSmallFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return "";
    std::string text;
    char chunk[4096];
    ssize_t n;
    // a children file of a few hundred tools is a few kilobytes
    while (text.size() < (1u << 20) && (n = ::read(fd.get(), chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    return text;
}

// Takes plain digits only: no sign, no blank, no empty text. On false, value may hold a part of
// the number.
bool parseNumber(const std::string& text, unsigned long long& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently. With 64 bits,
        // 1844674407370955161 may still take the digit 5, which gives the maximum, but not 6.
        if (value > (~0ULL - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// Entries of /proc that are not numbers fail parseNumber(), and a process that ends during the
// scan fails factsOf(); both are left out.
std::vector<ChildRegistry::ProcessFacts> allProcesses() {
    std::vector<ChildRegistry::ProcessFacts> list;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return list;
    while (struct dirent* e = ::readdir(proc)) {
        unsigned long long pid = 0;
        ChildRegistry::ProcessFacts facts;
        if (parseNumber(e->d_name, pid) && pid <= 0x7fffffff && ChildRegistry::factsOf(static_cast<long>(pid), facts))
            list.push_back(facts);
    }
    ::closedir(proc);
    return list;
}

// The start time tells two holders of one pid apart. The group is compared too, so a process that
// has since moved to another group no longer matches. State may change at any moment and is left
// out.
bool sameProcess(const ChildRegistry::ProcessFacts& a, const ChildRegistry::ProcessFacts& b) {
    return a.pid == b.pid && a.startTicks == b.startTicks && a.group == b.group && a.owner == b.owner;
}

// SIGKILL to the process the facts describe, through a descriptor of the
// process itself: when it has ended and its pid went to another process
// in between, the descriptor cannot be had or the facts differ.
bool killExactly(const ChildRegistry::ProcessFacts& facts) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(facts.pid), 0)));
    if (pidfd.valid()) {
        ChildRegistry::ProcessFacts now;
        // The facts must be read after the descriptor is open: if they still match, the same
        // process held the pid when it was opened, and the signal can reach no other.
        if (!ChildRegistry::factsOf(facts.pid, now) || !sameProcess(now, facts)) return false;
        return ::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) == 0;
    }
    // Only a kernel without pidfd_open goes on to plain kill(); after any other failure, such as a
    // process already gone, nothing is signalled.
    if (errno != ENOSYS) return false;
#endif
    return ::kill(static_cast<pid_t>(facts.pid), SIGKILL) == 0;
}

}  // namespace

ChildRegistry& ChildRegistry::instance() {
    static ChildRegistry registry;
    return registry;
}

// Starts with an empty record list and writes at once over what path held, so endLeftovers() has
// to run on the same path before this.
void ChildRegistry::recordIn(const std::string& path) {
    ChildRegistry& r = instance();
    MutexLock guard(r.lock_);
    r.path_ = path;
    r.contents_ = ownContents();
    if (!path.empty()) r.write();
}

void ChildRegistry::started(pid_t pid, const char* program) {
    ChildRegistry& r = instance();
    MutexLock guard(r.lock_);
    if (r.path_.empty()) return;
    Record record;
    record.group = pid;
    record.program = program != nullptr ? program : "";
    ProcessFacts facts;
    // The start time is read while the child is still known by this pid; when /proc no longer
    // shows it, startTicks stays 0.
    if (factsOf(pid, facts)) record.startTicks = facts.startTicks;
    r.contents_.records.push_back(record);
    r.write();
}

// A pid without a record changes nothing, and the file is then not written again.
void ChildRegistry::ended(pid_t pid) {
    ChildRegistry& r = instance();
    MutexLock guard(r.lock_);
    if (r.path_.empty()) return;
    std::vector<Record>& records = r.contents_.records;
    for (auto it = records.begin(); it != records.end(); ++it)
        if (it->group == pid) {
            records.erase(it);
            r.write();
            return;
        }
}

void ChildRegistry::write() {
    // a file half written by a crash would lose the records: a new file
    // takes the place of the old one
    std::string next = path_ + ".new";
    UniqueFd fd(::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return;
    bool written = FileText::writeAll(fd.get(), format(contents_));
    // The rename is tried only after both reset() and writeAll() report success. On any failure
    // the new file is removed and the old one keeps its place.
    if (!fd.reset() || !written || ::rename(next.c_str(), path_.c_str()) != 0) ::unlink(next.c_str());
}

std::string ChildRegistry::format(const Contents& contents) {
    std::string text = kBootLine + contents.bootId + "\n" + kDaemonLine + std::to_string(contents.daemon) + " " +
                       std::to_string(contents.daemonTicks) + "\n";
    for (const Record& r : contents.records)
        text += std::to_string(r.group) + " " + std::to_string(r.startTicks) + " " + r.program + "\n";
    return text;
}

namespace {

// "PID TICKS" at the start of line, then the rest after a blank (when rest is asked for).
bool parseProcessLine(const std::string& line, long& pid, unsigned long long& ticks, std::string* rest) {
    // Without rest the line may end after the ticks, as in "812 5000". With rest the second blank
    // is required, and all that follows belongs to the program, blanks included: "900 5100 /opt/my
    // tool" gives "/opt/my tool".
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (rest == nullptr && first != std::string::npos && second == std::string::npos) second = line.size();
    unsigned long long number = 0;
    // Numbers 0 and 1 are refused, as 1 is init and no tool can have either; the upper bound keeps
    // the value within a signed 32-bit pid.
    if (second == std::string::npos || !parseNumber(line.substr(0, first), number) || number < 2 ||
        number > 0x7fffffff || !parseNumber(line.substr(first + 1, second - first - 1), ticks))
        return false;
    if (rest != nullptr) *rest = line.substr(second + 1);
    else if (second != line.size()) return false;
    pid = static_cast<long>(number);
    return true;
}

}  // namespace

// Fills a local copy and assigns it only at the end, so contents is untouched on false. One
// malformed record line makes the whole text invalid.
bool ChildRegistry::parse(const std::string& text, Contents& contents) {
    std::istringstream lines(text);
    std::string boot;
    std::string daemon;
    Contents read;
    if (!std::getline(lines, boot) || boot.compare(0, 5, kBootLine) != 0 || !std::getline(lines, daemon) ||
        daemon.compare(0, 7, kDaemonLine) != 0 || !parseProcessLine(daemon.substr(7), read.daemon, read.daemonTicks, nullptr))
        return false;
    read.bootId = boot.substr(5);
    for (std::string line; std::getline(lines, line);) {
        Record record;
        if (!parseProcessLine(line, record.group, record.startTicks, &record.program)) return false;
        read.records.push_back(record);
    }
    contents = read;
    return true;
}

bool ChildRegistry::parseStat(const std::string& stat, ProcessFacts& facts) {
    // "pid (name) state ppid pgrp ...": the name may hold blanks and
    // parentheses, so the fields count from its last ')'
    size_t open = stat.find('(');
    size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    unsigned long long pid = 0;
    std::string pidText = stat.substr(0, open);
    while (!pidText.empty() && pidText.back() == ' ') pidText.pop_back();
    if (!parseNumber(pidText, pid)) return false;
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> list;
    std::string field;
    while (list.size() < 20 && fields >> field) list.push_back(field);
    // state is field 3 of the line, pgrp 5, starttime 22
    unsigned long long group = 0;
    // The list begins with field 3, so field n is list[n - 3]: pgrp is list[2] and starttime
    // list[19], which is why 20 entries are needed.
    if (list.size() < 20 || list[0].size() != 1 || !parseNumber(list[2], group) ||
        !parseNumber(list[19], facts.startTicks))
        return false;
    facts.state = list[0][0];
    facts.pid = static_cast<long>(pid);
    facts.group = static_cast<long>(group);
    // Taken between the first '(' and the last ')': "812 (a) b) S ..." gives the name "a) b".
    facts.name = stat.substr(open + 1, close - open - 1);
    return true;
}

bool ChildRegistry::factsOf(long pid, ProcessFacts& facts) {
    std::string dir = "/proc/" + std::to_string(pid);
    struct stat info;
    if (::stat(dir.c_str(), &info) != 0) return false;
    // parseStat() may have filled some of facts before this fails, so callers use them only after
    // true.
    if (!parseStat(readSmallFile(dir + "/stat"), facts) || facts.pid != pid) return false;
    facts.owner = info.st_uid;
    return true;
}

// An ended process keeps its /proc entry until it is reaped, so being listed there is not enough.
bool ChildRegistry::isRunning(long pid) {
    ProcessFacts facts;
    return factsOf(pid, facts) && facts.state != 'Z';
}

std::string ChildRegistry::shortName(const std::string& program) {
    size_t slash = program.rfind('/');
    std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
    // Cut to the length the kernel keeps, or isLeader() would never match a longer name:
    // "/usr/bin/dvd+rw-mediainfo" becomes "dvd+rw-mediainf".
    return base.substr(0, kShortNameLength);
}

bool ChildRegistry::isLeader(const Record& record, const ProcessFacts& facts, uid_t self) {
    return facts.pid == record.group && facts.group == record.group && facts.owner == self &&
           facts.startTicks == record.startTicks && facts.name == shortName(record.program);
}

// An equal start time counts, since a leader can start a child within the same clock tick. The
// leader itself is excluded here and left to the stricter isLeader().
bool ChildRegistry::isMember(const Record& record, const ProcessFacts& facts, uid_t self) {
    return facts.pid != record.group && facts.group == record.group && facts.owner == self &&
           facts.startTicks >= record.startTicks;
}

ChildRegistry::Contents ChildRegistry::ownContents() {
    Contents own;
    own.bootId = bootId();
    own.daemon = ::getpid();
    ProcessFacts facts;
    if (factsOf(own.daemon, facts)) own.daemonTicks = facts.startTicks;
    return own;
}

std::string ChildRegistry::bootId() {
    // The line end has to go: the id is written inside one line of the file and later compared
    // with what parse() reads back from that line.
    std::string id = readSmallFile("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

// The first pass decides whether the group number is still ours, the second ends what belongs to
// it. A leader that is missing from the list does not stop the second pass, because its children
// can outlive it.
int ChildRegistry::endGroup(const Record& record, const std::vector<ProcessFacts>& processes, uid_t self) {
    for (const ProcessFacts& p : processes)
        // a group whose number now belongs to another program is not ours
        // (an ended leader is no one's: it only waits to be reaped)
        if (p.pid == record.group && p.state != 'Z' && !isLeader(record, p, self)) return 0;
    int ended = 0;
    for (const ProcessFacts& p : processes) {
        if (p.state == 'Z' || (!isLeader(record, p, self) && !isMember(record, p, self))) continue;
        // A process that ended or changed since the scan is neither counted nor logged.
        if (!killExactly(p)) continue;
        ++ended;
        if (Log* l = Log::defaultLog())
            l->log(1, "ended " + std::to_string(p.pid) + " (" + p.name + "), left by a run before (" +
                          shortName(record.program) + ")");
    }
    return ended;
}

// The checks run from the file to the boot to the writer, and each returns 0 with the file left in
// place. Only when all are passed is the file removed and the process list read, once for all
// records.
int ChildRegistry::endLeftovers(const std::string& path) {
    Contents contents;
    if (!parse(readSmallFile(path), contents)) return 0;
    // after a reboot every number in the file means something else
    if (contents.bootId != bootId()) return 0;
    // a daemon that still runs keeps its tools (and its file)
    ProcessFacts writer;
    // The pid alone could belong to a later process, so the start time must match as well. A file
    // that names this very process does not count as another daemon's.
    if (factsOf(contents.daemon, writer) && writer.state != 'Z' && writer.startTicks == contents.daemonTicks &&
        contents.daemon != ::getpid())
        return 0;
    ::unlink(path.c_str());
    std::vector<ProcessFacts> processes = allProcesses();
    uid_t self = ::geteuid();
    int ended = 0;
    for (const Record& r : contents.records) ended += endGroup(r, processes, self);
    return ended;
}
