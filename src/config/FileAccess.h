// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "core/UniqueFd.h"

// Permission and ownership tests of files and directory trees, judged by
// the permission bits and owners recorded in the file system (not by the
// rights of the calling process), so the tests answer for any user.
//
// Both tests descend into directories (every entry but "." and "..") down
// to depth levels. Symbolic links are followed on the first two levels
// (the path itself and the entries directly in it); deeper, a link is
// examined itself and never descended into, so a link loop ends.
class FileAccess {
public:
    static constexpr int kDepth = 1024;

    // The path and everything below it exist and carry both read and write
    // permission for uid/gid: the owner's bits when uid owns the entry, the
    // group's when gid is its group, else the bits for others.
    static bool readWritable(const std::string& path, uid_t uid, gid_t gid, int depth = kDepth);
    // The path and everything below it belong to uid.
    static bool ownedBy(const std::string& path, uid_t uid, int depth = kDepth);

    // The regular file at path (absolute, free of symbolic links, as
    // realpath gives it), opened for reading with the rights of this
    // process, when the bits also let uid search every directory on the way
    // and read the file; uid's groups are those of its account. Each
    // component is opened without following links, so what was judged is
    // what is opened; an entry with an access control list is not judged
    // readable. Invalid when any of it fails.
    static UniqueFd openReadableBy(const std::string& path, uid_t uid);
    // The groups of the account name with base as its group, base among
    // them; base alone when the lookup fails.
    static std::vector<gid_t> groupsOf(const char* name, gid_t base);
    // The permission bits (rwx, as for others) that st grants uid in groups.
    static mode_t bitsFor(const struct stat& st, uid_t uid, const std::vector<gid_t>& groups);
};
