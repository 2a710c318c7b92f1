// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ClientConnection;
class Progress;

// Puts a local directory tree into the open session: every regular file
// with putFile (its mode and modification time kept), every directory with
// mkdir after its contents, so its time is the one it had. Special files
// are left out and named on standard error. A symbolic link that leads to
// something inside the tree is sent as a link (putLink, for a disc with
// Rock Ridge), with a target relative to its place that stays inside the
// tree, unless links are followed; links out of the tree are left out
// (named on standard error) unless all are followed. A followed link is
// sent as what it points to, and a directory reached twice (a loop) only
// once. Up to
// kInFlight commands are sent ahead of their answers; once that many are
// out, half of the answers are read before more commands go, so that
// small files' lines and data travel many to a write of about kBlock
// bytes instead of one each.
class TreeUpload {
public:
    static constexpr size_t kBlock = 256 * 1024;
    static constexpr size_t kInFlight = 256;

    struct Entry {
        std::string path;  // local
        std::string name;  // in the session
        bool directory;
        long long size;
        unsigned mode;
        long long mtime;
        std::string linkTarget = "";  // a symbolic link when not empty
    };

    // What becomes of the links: those into the tree kept as links, or all
    // left out (a disc without Rock Ridge holds none), or those into the
    // tree followed, or all followed.
    enum class Links { KEEP_INSIDE, LEAVE_OUT, FOLLOW_INSIDE, FOLLOW_ALL };

    // The tree below root, each name prefixed with prefix ("" for the top).
    static std::vector<Entry> scan(const std::string& root, const std::string& prefix,
                                   Links links = Links::LEAVE_OUT);
    // Throws ClientError naming the first entry whose command line would
    // be longer than the server takes.
    static void checkLines(const std::vector<Entry>& entries);
    // Sends the entries; throws ClientError on the first ERR reply (the
    // commands already sent after it are still carried out).
    static void send(ClientConnection& connection, const std::vector<Entry>& entries, Progress& progress);
    // An argument word as the server decodes it at protocol level 4.
    static std::string encode(const std::string& name);
    // The last component of a path, trailing slashes left out.
    static std::string baseName(std::string path);

private:
    // The putFile, putLink or mkdir line of entry, with its newline.
    static std::string commandLine(const Entry& entry);
    struct Walk {
        Links links;
        std::string root;                                     // the real path of the tree
        std::set<std::pair<unsigned long, unsigned long>> seen;  // directories scanned (device, inode)
        std::vector<Entry> entries;
    };
    static void scanDirectory(const std::string& dir, const std::string& name, Walk& walk);
    enum class LinkUse { LEAVE_OUT, FOLLOW, KEEP };
    // What becomes of the link at path in the directory dir; says why when
    // it is left out. For KEEP the target to send is in target.
    static LinkUse useOfLink(const std::string& path, const std::string& dir, const Walk& walk, std::string& target);
    // The target of the link at path in dir (a real path of the tree) that
    // leads to real, also inside the tree: its own text when that is
    // relative and never leaves the tree on the way, else the way from dir
    // to real.
    static std::string keptTarget(const std::string& path, const std::string& dir, const std::string& real,
                                  const Walk& walk);
    // The putFile line and the data of entry onto out, which is sent
    // whenever it holds kBlock bytes. A file that ends before its scanned
    // size throws ClientError, once what came before it is sent.
    static void appendFile(ClientConnection& connection, std::string& out, const Entry& entry, Progress& progress);
    static void flush(ClientConnection& connection, std::string& out);
};
