// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CdrecordArgs.h"
#include "ScsiTrace.h"
#include "drive/Output.h"
#include "drive/VirtualDrive.h"

// The simulated recorder (cdrecord): drive inquiry, capabilities, ATIP,
// table of contents, multi-session information, tray commands, blanking and
// writing on a virtual drive, printing what the real recorder prints. It
// owns the drive it opened for the run.
class CdrecordTool {
public:
    static const char* const kName;

    CdrecordTool(Output& out, Output& err) : out_(out), err_(err) {}
    int run(const std::vector<std::string>& arguments);

private:
    int dispatch();
    int version();
    int help();
    int scanbus();
    int blankHelp();
    int inquiry();
    int capabilities();
    int atip();
    int toc();
    int multiSession();
    int trayCommand(bool load);
    int checkDrive();
    int blank();
    int write();

    void openDrive(bool attendTray);
    void banner();
    void identity();
    void header();
    bool testUnitReady();
    // Closes the tray, waits until the drive is ready and demands a medium.
    void loadMedium();
    // A CD medium the drive can write.
    void requireWritableCd();
    void printAtip();
    void printBlocks(long trackBlocks);
    void startWriting(const char* mode, bool multi);
    void countdown();
    void finish();

    Output& out_;
    Output& err_;
    CdrecordArgs args_;
    std::unique_ptr<VirtualDrive> drive_;
    std::unique_ptr<ScsiTrace> trace_;
};
