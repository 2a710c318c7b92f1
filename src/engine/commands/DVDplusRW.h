// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "engine/writers/WriterQueues.h"
#include "protocol/Server.h"

// The command session with the DVD media: which DVD types the writers can
// write and the check of a requested medium type against them (setMedium).
class DVDplusRW : public Server {
public:
    explicit DVDplusRW(Socket& socket);
    ~DVDplusRW() override;

    // Returns when a writer can write type; "TYPE support disabled!" with
    // DVD support off, "No TYPE writer available!" otherwise.
    void checkMedium(const std::string& type) override;

    // The DVD media at least one writer can write, "DVD-R, DVD+R, DVD+RW"
    // ("" for none).
    static std::string getSupportedMedia();

    // ---- facts in, texts out ----
    // The list for writers with these speeds.
    static std::string supportedMedia(const std::vector<WriterQueues::Speeds>& writers);
    // True when the comma-separated list holds type as a whole entry.
    static bool listHolds(const std::string& list, const std::string& type);
};
