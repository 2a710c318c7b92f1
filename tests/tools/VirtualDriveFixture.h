// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "tools/SimToolRunner.h"

namespace simtest {

// A test of the virtual drives: a temporary directory, drives made and set
// with spindrake-vdrive, source trees and images made by the real image
// tool, and the files the tools leave. Skipped without genisoimage and
// isoinfo.
class VirtualDriveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("genisoimage") || !onPath("isoinfo")) GTEST_SKIP() << "genisoimage/isoinfo missing";
        ASSERT_FALSE(dir_.path().empty());
    }

    std::string path(const std::string& name) const { return dir_ / name; }

    static Result vdrive(std::vector<std::string> args) {
        args.insert(args.begin(), tool("spindrake-vdrive"));
        return run(args);
    }

    // A drive made with the given creation settings, holding a blank medium
    // of the given type (or none) with the insert options.
    std::string drive(const std::string& name, const std::string& medium, std::vector<std::string> insert = {},
                      std::vector<std::string> settings = {}) {
        std::string disc = path(name);
        settings.insert(settings.begin(), {"create", disc});
        EXPECT_EQ(0, vdrive(settings).status);
        if (!medium.empty()) {
            insert.insert(insert.begin(), {"insert", disc, medium});
            EXPECT_EQ(0, vdrive(insert).status);
        }
        return disc;
    }

    void set(const std::string& disc, const std::string& setting) {
        ASSERT_EQ(0, vdrive({"set", disc, setting}).status);
    }

    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::string state(const std::string& disc) { return contents(disc + ".state"); }

    // A directory holding the given files (name, content), one level of
    // subdirectories allowed.
    std::string files(const std::string& name, const std::vector<std::pair<std::string, std::string>>& list) {
        std::string root = path(name);
        mkdir(root.c_str(), 0755);
        for (const auto& file : list) {
            std::string::size_type slash = file.first.rfind('/');
            if (slash != std::string::npos) mkdir((root + "/" + file.first.substr(0, slash)).c_str(), 0755);
            std::ofstream(root + "/" + file.first) << file.second;
        }
        return root;
    }

    std::string image(const std::string& source, const std::string& name) {
        std::string iso = path(name);
        EXPECT_EQ(0, run({"genisoimage", "-quiet", "-R", "-J", "-o", iso, source}).status);
        return iso;
    }

    static long blocksOf(const std::string& file) {
        struct stat info;
        return stat(file.c_str(), &info) == 0 ? static_cast<long>(info.st_size / 2048) : -1;
    }

    TempDir dir_;
};

}  // namespace simtest
