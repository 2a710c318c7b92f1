// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ftw.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildRun.h"

// Test support: a temporary directory standing for "/" of the privileged
// helpers (SPINDRAKE_TEST_ROOT) and the unprivileged user they run as there:
// "nobody" when the tests run as root (the helpers refuse a test root in a
// privileged run), else the test's own user. Everything written below the
// root belongs to that user. The destructor removes the tree.
class HelperTestRoot {
public:
    static constexpr const char* kSettings = "/etc/KVXrootGate.conf";

    HelperTestRoot() {
        char pattern[] = "/tmp/spindrake-helper-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        struct passwd* user = getuid() == 0 ? getpwnam("nobody") : getpwuid(getuid());
        if (!user) throw std::runtime_error("no user to run the helpers as");
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
        userName_ = user->pw_name;
        own(path_, 0755);
    }
    ~HelperTestRoot() {
        nftw(
            path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    HelperTestRoot(const HelperTestRoot&) = delete;
    HelperTestRoot& operator=(const HelperTestRoot&) = delete;

    const std::string& path() const { return path_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    const std::string& userName() const { return userName_; }

    // Creates root + relative (an absolute-looking path) and its parents.
    std::string makeDirectory(const std::string& relative) const {
        std::string full = path_;
        size_t pos = 0;
        while (pos != std::string::npos && pos < relative.size()) {
            size_t next = relative.find('/', pos + 1);
            full = path_ + relative.substr(0, next);
            if (mkdir(full.c_str(), 0755) == 0) own(full, 0755);
            pos = next;
        }
        return full;
    }
    // Writes root + relative with the given mode, creating its directory.
    std::string write(const std::string& relative, const std::string& text, mode_t mode = 0644) const {
        makeDirectory(relative.substr(0, relative.rfind('/')));
        std::string full = path_ + relative;
        FILE* file = fopen(full.c_str(), "we");
        if (!file) throw std::runtime_error("cannot write " + full);
        fputs(text.c_str(), file);
        fclose(file);
        own(full, mode);
        return full;
    }
    void writeSettings(const std::string& text) const { write(kSettings, text, 0644); }

    // Sets run up to use this root as the helpers' test user.
    ChildRun& inTestMode(ChildRun& run) const { return run.env("SPINDRAKE_TEST_ROOT", path_).asUser(uid_, gid_); }

    // Gives a file to the test user (the test may be root).
    void own(const std::string& full, mode_t mode) const {
        if (getuid() == 0 && lchown(full.c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot chown " + full);
        chmod(full.c_str(), mode);
    }

private:
    std::string path_;
    uid_t uid_;
    gid_t gid_;
    std::string userName_;
};
