// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

// Whole-text transfers between memory and files.
class FileText {
public:
    // Writes all of text to fd, repeating interrupted and short writes;
    // false when a write fails.
    static bool writeAll(int fd, const std::string& text);
    static bool writeAll(int fd, const char* data, size_t length);
    // Replaces the file at path by text, so that a reader and a crash find
    // the old file or the new one, whole: the text goes to a temporary file
    // beside it, which gets mode and is synced and renamed over path. Root
    // gives the new file the owner uid:gid; another process replaces only a
    // file of its own, keeping its group. Where no new file may be made
    // (a directory that belongs to root) or the owner cannot be kept, the
    // file is rewritten in place instead. False on failure, which leaves
    // the old file as it was (on a full disk too).
    static bool replace(const std::string& path, const std::string& text, mode_t mode, uid_t uid, gid_t gid);
    // Writes text over the existing regular file at path, in place (for a
    // directory where a file may not be replaced by a new one, such as the
    // configuration directory that belongs to root); never through a link.
    // The space a longer text needs is claimed first, so a full disk leaves
    // the old text. The file keeps its owner and gets the mode given. False
    // on failure.
    static bool rewriteInPlace(const std::string& path, const std::string& text, mode_t mode);
    // Everything left in file.
    static std::string readAll(FILE* file);
    // Reads up to length bytes from fd, repeating interrupted and short
    // reads; fewer only at the end of the file or on an error.
    static size_t readUpTo(int fd, char* buffer, size_t length);
};
