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
#include "core/UniqueFd.h"

namespace {

constexpr const char* kBootLine = "boot ";
constexpr size_t kShortNameLength = 15;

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

bool parseNumber(const std::string& text, unsigned long long& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (~0ULL - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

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
        if (!ChildRegistry::factsOf(facts.pid, now) || !sameProcess(now, facts)) return false;
        return ::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) == 0;
    }
    if (errno != ENOSYS) return false;
#endif
    return ::kill(static_cast<pid_t>(facts.pid), SIGKILL) == 0;
}

}  // namespace

ChildRegistry& ChildRegistry::instance() {
    static ChildRegistry registry;
    return registry;
}

void ChildRegistry::recordIn(const std::string& path) {
    ChildRegistry& r = instance();
    std::lock_guard<std::mutex> guard(r.lock_);
    r.path_ = path;
    r.bootId_ = bootId();
    r.records_.clear();
    if (!path.empty()) r.write();
}

void ChildRegistry::started(pid_t pid, const char* program) {
    ChildRegistry& r = instance();
    std::lock_guard<std::mutex> guard(r.lock_);
    if (r.path_.empty()) return;
    Record record;
    record.group = pid;
    record.program = program != nullptr ? program : "";
    ProcessFacts facts;
    if (factsOf(pid, facts)) record.startTicks = facts.startTicks;
    r.records_.push_back(record);
    r.write();
}

void ChildRegistry::ended(pid_t pid) {
    ChildRegistry& r = instance();
    std::lock_guard<std::mutex> guard(r.lock_);
    if (r.path_.empty()) return;
    for (auto it = r.records_.begin(); it != r.records_.end(); ++it)
        if (it->group == pid) {
            r.records_.erase(it);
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
    bool written = FileText::writeAll(fd.get(), format(bootId_, records_));
    if (!fd.reset() || !written || ::rename(next.c_str(), path_.c_str()) != 0) ::unlink(next.c_str());
}

std::string ChildRegistry::format(const std::string& bootId, const std::vector<Record>& records) {
    std::string text = kBootLine + bootId + "\n";
    for (const Record& r : records)
        text += std::to_string(r.group) + " " + std::to_string(r.startTicks) + " " + r.program + "\n";
    return text;
}

bool ChildRegistry::parse(const std::string& text, std::string& bootId, std::vector<Record>& records) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line.compare(0, 5, kBootLine) != 0) return false;
    bootId = line.substr(5);
    while (std::getline(lines, line)) {
        size_t first = line.find(' ');
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        unsigned long long group = 0;
        Record record;
        if (second == std::string::npos || !parseNumber(line.substr(0, first), group) || group < 2 ||
            group > 0x7fffffff || !parseNumber(line.substr(first + 1, second - first - 1), record.startTicks))
            return false;
        record.group = static_cast<long>(group);
        record.program = line.substr(second + 1);
        records.push_back(record);
    }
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
    if (list.size() < 20 || list[0].size() != 1 || !parseNumber(list[2], group) ||
        !parseNumber(list[19], facts.startTicks))
        return false;
    facts.state = list[0][0];
    facts.pid = static_cast<long>(pid);
    facts.group = static_cast<long>(group);
    facts.name = stat.substr(open + 1, close - open - 1);
    return true;
}

bool ChildRegistry::factsOf(long pid, ProcessFacts& facts) {
    std::string dir = "/proc/" + std::to_string(pid);
    struct stat info;
    if (::stat(dir.c_str(), &info) != 0) return false;
    if (!parseStat(readSmallFile(dir + "/stat"), facts) || facts.pid != pid) return false;
    facts.owner = info.st_uid;
    return true;
}

bool ChildRegistry::isRunning(long pid) {
    ProcessFacts facts;
    return factsOf(pid, facts) && facts.state != 'Z';
}

std::string ChildRegistry::shortName(const std::string& program) {
    size_t slash = program.rfind('/');
    std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
    return base.substr(0, kShortNameLength);
}

bool ChildRegistry::isLeader(const Record& record, const ProcessFacts& facts, uid_t self) {
    return facts.pid == record.group && facts.group == record.group && facts.owner == self &&
           facts.startTicks == record.startTicks && facts.name == shortName(record.program);
}

bool ChildRegistry::isMember(const Record& record, const ProcessFacts& facts, uid_t self) {
    return facts.pid != record.group && facts.group == record.group && facts.owner == self &&
           facts.startTicks >= record.startTicks;
}

std::string ChildRegistry::bootId() {
    std::string id = readSmallFile("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

int ChildRegistry::endGroup(const Record& record, const std::vector<ProcessFacts>& processes, uid_t self) {
    for (const ProcessFacts& p : processes)
        // a group whose number now belongs to another program is not ours
        // (an ended leader is no one's: it only waits to be reaped)
        if (p.pid == record.group && p.state != 'Z' && !isLeader(record, p, self)) return 0;
    int ended = 0;
    for (const ProcessFacts& p : processes) {
        if (p.state == 'Z' || (!isLeader(record, p, self) && !isMember(record, p, self))) continue;
        if (!killExactly(p)) continue;
        ++ended;
        if (Log* l = Log::defaultLog())
            l->log(1, "ended " + std::to_string(p.pid) + " (" + p.name + "), left by a run before (" +
                          shortName(record.program) + ")");
    }
    return ended;
}

int ChildRegistry::endLeftovers(const std::string& path) {
    std::string text = readSmallFile(path);
    ::unlink(path.c_str());
    std::string boot;
    std::vector<Record> records;
    parse(text, boot, records);
    // after a reboot every number in the file means something else
    if (records.empty() || boot != bootId()) return 0;
    std::vector<ProcessFacts> processes = allProcesses();
    uid_t self = ::geteuid();
    int ended = 0;
    for (const Record& r : records) ended += endGroup(r, processes, self);
    return ended;
}
