// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// A temporary directory for one test, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const char* tag = "test") {
        std::string pattern = std::string("/tmp/spindrake-") + tag + "-XXXXXX";
        // mkdtemp fills in the X's in place, so it needs a writable copy of the pattern that ends
        // in a null byte.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        path_ = mkdtemp(buffer.data());
    }
    ~TempDir() {
        // FTW_DEPTH hands over a directory after its contents, so remove() finds it empty;
        // FTW_PHYS removes a symbolic link itself and leaves its target alone. A failed remove()
        // ends the walk.
        nftw(
            path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Makes one level only, so parents come first; a directory that already exists just gives its
    // path.
    std::string mkdir(const std::string& name) const {
        std::string p = path_ + "/" + name;
        ::mkdir(p.c_str(), 0700);
        return p;
    }
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) const { return readFile(path_ + "/" + name); }
    // A file that cannot be opened reads as "", the same as an empty one.
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string path_;
};
