// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GrowisofsArgs.h"
#include "drive/Output.h"
#include "drive/VirtualDrive.h"

// The simulated DVD writer (growisofs): writes a new disc or adds a session
// on the DVD in a virtual drive. The data comes from the image tool named by
// the environment variable MKISOFS (run with the image options, and with
// "-C start,next -M /dev/fd/3" when a session is added), or from an image
// file, another drive or /dev/zero after "=". A rewritable DVD keeps one
// growing session: a new session's volume descriptors are copied to block 16.
// Exit results: 128 + errno for a failure before writing (as a drive that
// cannot be opened, 128 + EINVAL for a refused command line or medium),
// errno for one while writing. The tool owns the drives, the image tool
// child and the source descriptor.
class GrowisofsTool {
public:
    GrowisofsTool(Output& out, Output& err) : out_(out), err_(err) {}
    ~GrowisofsTool();
    GrowisofsTool(const GrowisofsTool&) = delete;
    GrowisofsTool& operator=(const GrowisofsTool&) = delete;
    int run(const std::vector<std::string>& arguments);

private:
    int version();
    int write();
    void openSource();
    void openDrive();
    void place();
    std::string imageTool() const;
    std::string commandLine() const;
    void startImageTool();
    void peekSize();
    void checkCapacity();
    long long copy();
    long long fillZeros();
    void progress(long long done, long long total) const;
    void commit(long blocks);
    void closing() const;
    int quietResult();
    [[noreturn]] void writeFailed(long lba, const char* sense, const char* error);
    [[noreturn]] void cannotOpen(const std::string& path, int error);
    void writeChunk(long long done, const char* data, long long count, long long total);

    Output& out_;
    Output& err_;
    GrowisofsArgs args_;
    std::unique_ptr<VirtualDrive> sourceDrive_;
    std::unique_ptr<VirtualDrive> drive_;
    ChildProcess child_;
    bool imageTool_ = false;
    bool zero_ = false;
    int inFd_ = -1;
    long start_ = 0;     // block where the data goes
    long previous_ = 0;  // start of the session the image tool merges with
    long long totalBytes_ = -1;
    std::string pending_;  // data already read while looking for the volume size
    int speed_ = 1;
    int result_ = 0;  // exit result of a failure (see above)
    bool writeFault_ = false;
    bool readFault_ = false;          // the copy source fails halfway
    mutable int shownPermille_ = -1;  // the last progress line shown
};
