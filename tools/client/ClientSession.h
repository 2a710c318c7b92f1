// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "ClientConnection.h"

class ClientOptions;
class Progress;

// The client's side of one command connection: connects, announces the
// protocol level, logs in (the password from SPINDRAKE_PASSWORD or the
// terminal), opens the session and uploads trees and tracks into it.
// Owns the connection.
class ClientSession {
public:
    // 6: the lines of a job on several writers arrive with their "W<n> "
    // prefix, also those of the job's worker threads.
    static constexpr int kProtocolLevel = 6;

    explicit ClientSession(const ClientOptions& options);

    ClientConnection& connection() { return connection_; }
    const ClientConnection::Reply& greeting() const { return connection_.greeting(); }

    // newSession, or openSession when resume; id "" for a session of this
    // connection only. The reply carries openSession's counts. Warns that a
    // named session of an anonymous client ends with the connection, and
    // refuses to resume one; says when a resumed session holds nothing.
    ClientConnection::Reply openSession(const std::string& id, bool resume);
    // The greeting has the capability line word ("mp3", "copySupport").
    bool offers(const std::string& word) const;
    // The files and tracks of a resumed session as openSession counted them.
    int resumedFiles() const { return resumedFiles_; }
    int resumedTracks() const { return resumedTracks_; }
    // A command whose refusal ends the client; what names it in the error.
    ClientConnection::Reply command(const std::string& line, const std::string& what);
    // Uploads directory trees (local path, name in the session; "" puts
    // the tree's contents at the top), audio tracks and image tracks, with
    // one progress display over all of them.
    void upload(const std::vector<std::pair<std::string, std::string>>& trees,
                const std::vector<std::string>& audioTracks, const std::vector<std::string>& imageTracks);
    // Puts into the open session the given trees and image tracks, then
    // the uploads, tracks and links of the options.
    void fill(std::vector<std::pair<std::string, std::string>> trees, const std::vector<std::string>& imageTracks);
    void quit();

    static void check(const ClientConnection::Reply& reply, const std::string& what);

private:
    void sendTrack(const std::string& type, const std::string& path, Progress& progress);
    void checkDecoding(const std::string& type) const;

    const ClientOptions& options_;
    ClientConnection connection_;
    int resumedFiles_ = -1, resumedTracks_ = -1;
};
