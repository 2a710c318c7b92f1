// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/File.h"
#include "integration/CommandTableSupport.h"
#include "support/Child.h"
#include "support/SimulatedDrives.h"
#include "support/TestDaemon.h"

// Helpers for the disc job tests: uploads, whole job runs, the discs the
// virtual writers burned, and what the image tool's own lister reads on
// them. The limits are limits for a hung job, not timing assertions.
namespace burntest {

using commandtest::Connection;

constexpr int kJobLimit = 300;

// Stores name with content in the open session.
inline std::string put(Connection& c, const std::string& name, const std::string& content) {
    c.client().send("putFile " + name + " " + std::to_string(content.size()) + " 644 1000000000\n" + content);
    return c.client().readUntilFinal(60).back();
}

// Sends a track of type with bytes in the open session.
inline std::string putTrack(Connection& c, const std::string& type, const std::string& bytes) {
    c.client().send("putTrack " + type + " " + std::to_string(bytes.size()) + "\n" + bytes);
    return c.client().readUntilFinal(60).back();
}

// Sends a job command and collects every line up to its final reply.
inline std::vector<std::string> job(Connection& c, const std::string& line) {
    c.client().send(line + "\n");
    return c.client().readUntilFinal(kJobLimit);
}

inline bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline bool hasPrefix(const std::vector<std::string>& lines, const std::string& head) {
    for (const std::string& l : lines)
        if (l.compare(0, head.size(), head) == 0) return true;
    return false;
}

// The position of the first line equal to line, or -1.
inline int indexOf(const std::vector<std::string>& lines, const std::string& line) {
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// The "percentDone" figures of the hints, in order.
inline std::vector<double> percents(const std::vector<std::string>& lines) {
    std::vector<double> values;
    for (const std::string& l : lines)
        if (l.compare(0, 17, "HINT percentDone ") == 0) values.push_back(std::stod(l.substr(17)));
    return values;
}

// The stages in their order, each once at least.
inline void expectStages(const std::vector<std::string>& lines, const std::vector<std::string>& stages) {
    int last = -1;
    for (const std::string& stage : stages) {
        int at = indexOf(lines, stage);
        EXPECT_GT(at, last) << stage << "\n" << joined(lines);
        last = at;
    }
}

// A "percentDone" figure on the way, above 0 and below 100.
inline void expectProgressOnTheWay(const std::vector<std::string>& lines) {
    std::vector<double> p = percents(lines);
    EXPECT_TRUE(std::find_if(p.begin(), p.end(), [](double v) { return v > 0 && v < 100; }) != p.end())
        << joined(lines);
}

// The discs a writer's simulated operator took out written: DISC.taken-N.
inline std::vector<std::string> takenDiscs(const std::string& disc) {
    std::string dir = disc.substr(0, disc.rfind('/'));
    std::string base = disc.substr(disc.rfind('/') + 1) + ".taken-";
    std::vector<std::string> found;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return found;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, base.size(), base) == 0 && name.find('.', base.size()) == std::string::npos)
            found.push_back(dir + "/" + name);
    }
    ::closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

inline std::string runTool(const std::vector<std::string>& argv) {
    Child tool(argv);
    tool.closeStdin();
    std::string out = tool.readAll(120);
    tool.wait();
    return out;
}

// The files on an ISO 9660 disc file with their Rock Ridge names
// (isoinfo -f), optionally of the session starting at block start.
inline std::string isoFiles(const std::string& disc, long start = -1) {
    std::vector<std::string> argv = {"/usr/bin/isoinfo", "-i", disc, "-R", "-f"};
    if (start >= 0) {
        argv.push_back("-T");
        argv.push_back(std::to_string(start));
    }
    return runTool(argv);
}

inline std::string isoFile(const std::string& disc, const std::string& path, long start = -1) {
    std::vector<std::string> argv = {"/usr/bin/isoinfo", "-i", disc, "-R", "-x", path};
    if (start >= 0) {
        argv.push_back("-T");
        argv.push_back(std::to_string(start));
    }
    return runTool(argv);
}

// A small ISO image made by the image tool in dir (one file, "old.txt").
inline std::string sampleImage(const TempDir& dir) {
    dir.mkdir("old");
    dir.write("old/old.txt", "already on the disc\n");
    std::string image = dir / "old.iso";
    runTool({"/usr/bin/genisoimage", "-quiet", "-R", "-o", image, dir / "old"});
    return image;
}

inline void vdrive(const std::vector<std::string>& args) {
    SimulatedDrives::vdrive(args);
}

// The value of key in a virtual drive's state file ("" when not there).
inline std::string driveState(const std::string& disc, const std::string& key) {
    std::string state = TempDir::readFile(disc + ".state");
    size_t pos = 0;
    while (pos < state.size()) {
        size_t end = state.find('\n', pos);
        if (end == std::string::npos) end = state.size();
        std::string line = state.substr(pos, end - pos);
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
        pos = end + 1;
    }
    return "";
}

// A connection at protocol level 4 with a new session.
inline void openSession(Connection& c, const std::string& id = "") {
    ASSERT_EQ(c.greeting().back(), "OK connected");
    ASSERT_EQ(c.final("setProtocol 4"), "OK ");
    ASSERT_EQ(c.final(id.empty() ? "newSession" : "newSession " + id), "OK ");
}

// Reads lines until one equal to wanted (true) or a final reply (false).
inline bool waitFor(Connection& c, const std::string& wanted, std::vector<std::string>& seen) {
    for (;;) {
        std::string line = c.client().readLine(kJobLimit);
        seen.push_back(line);
        if (line == wanted) return true;
        if (line.rfind("OK ", 0) == 0 || line.rfind("ERR ", 0) == 0 || line[0] == '<') return false;
    }
}

// The sample tree of the burn tests: a small text and a file large enough
// for the verifier to report progress on its way.
const std::string kSmall = "hello, disc\n";
const std::string kLarge = [] {
    std::string bytes(3000000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return bytes;
}();

// Uploads the sample tree, with Rock Ridge names as a client asks for them.
inline void uploadSample(Connection& c) {
    ASSERT_EQ(c.final("setRockRidge"), "OK ");
    ASSERT_EQ(put(c, "a.txt", kSmall), "OK file stored");
    ASSERT_EQ(put(c, "dir/b.bin", kLarge), "OK file stored");
}

// The sample tree on a disc (in the session starting at block start).
inline void expectSampleOn(const std::string& disc, long start = -1) {
    std::string files = isoFiles(disc, start);
    EXPECT_NE(files.find("/a.txt"), std::string::npos) << files;
    EXPECT_NE(files.find("/dir/b.bin"), std::string::npos) << files;
    EXPECT_EQ(isoFile(disc, "/a.txt", start), kSmall);
    EXPECT_TRUE(isoFile(disc, "/dir/b.bin", start) == kLarge) << "dir/b.bin differs";
}

// A daemon of the Writers layout on other drives than the two CD writers.
inline TestDaemon::Options onDrives(const DriveLayout& drives, const std::string& config) {
    TestDaemon::Options options;
    options.drives = drives;
    options.config = config;
    return options;
}

}  // namespace burntest
