// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "JobFollower.h"
#include "TreeUpload.h"

// The command line of spindrake-client: the connection, the upload,
// link and list options, the disc command with its arguments (burn,
// blank, read-image, image, status) and the job options and medium
// answers of the disc commands.
class ClientOptions {
public:
    // Reads argv; -1 to go on, else the exit status (help, version, an
    // error in the arguments, which is shown).
    int parse(int argc, char** argv);
    static void usage(FILE* out);

    std::string host = "127.0.0.1";
    int port = 12411;
    std::string user;
    bool ssl = false;
    std::string session;
    bool resume = false;
    std::vector<std::string> uploads;  // DIR or DIR=NAME
    std::vector<std::string> tracks;
    std::vector<std::string> serverLinks;  // SERVERPATH or SERVERPATH=NAME
    std::vector<std::string> lists;
    bool quiet = false;
    bool toolOutput = false;
    bool verbose = false;  // the server's own lines of a job as they come
    bool json = false;     // one JSON object a line on standard output
    // Symbolic links in an uploaded tree: those into the tree kept as
    // links, or burned as what they point to (inside the tree, or anywhere).
    TreeUpload::Links links = TreeUpload::Links::KEEP_INSIDE;
    // What the upload does with links: without Rock Ridge a disc holds
    // none, so links that would be kept are left out.
    TreeUpload::Links uploadLinks() const {
        return links == TreeUpload::Links::KEEP_INSIDE && !rockRidge ? TreeUpload::Links::LEAVE_OUT : links;
    }

    // The disc command and its arguments; empty for uploads alone.
    std::string command;
    std::vector<std::string> arguments;

    // Job options: 0 / empty for "not set".
    int copies = 0;
    int speed = 0;
    bool verify = false;
    std::string volumeId;
    // Both by default: without them a disc has upper-case 8.3-like names.
    // --joliet and --rock-ridge stay accepted for older scripts.
    bool joliet = true, rockRidge = true;
    std::string bootImage;
    bool multi = false;
    std::string medium;
    std::string protectKey;
    bool laserOff = false;
    bool rejectEmpty = false, rejectWithoutId = false;
    bool offline = false;
    JobFollower::Answers answers;

private:
    bool checkCommand();
};
