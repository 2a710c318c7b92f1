// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class MediumInspection;
struct MediumInfo;
class ServerPro;
class Session;

// The disc jobs of a connection, from the command to the eject: the burn of
// the open session onto one or more discs (several copies shared by
// several writers, each writer on its own thread), blanking a rewritable
// disc, reading a disc into an image track of the session, and streaming
// the session's image to the client. Each job queues for and reserves its
// writer, waits for the medium, runs the steps, writes the job report and
// releases the writer on every path. Runs on the connection's thread.
class Jobs {
public:
    static void burnSession(ServerPro& server);
    // The part of a burn job on one writer: queue, reserve, the copies,
    // release. Also the body of the worker threads.
    static void runWorker(ServerPro& server, int item);
    static void blank(ServerPro& server, const std::string& commandLine);
    // Copies the disc in the copy source drive onto copies discs.
    static void burnCopy(ServerPro& server);
    static void readImage(ServerPro& server);
    static void createImage(ServerPro& server);

    // The blank mode named in a command line: "all", "fast", "session",
    // else "help".
    static std::string blankMode(const std::string& commandLine);
    // "S" for a data disc, "A" for audio, "I" for an uploaded image.
    static std::string jobWord(const std::string& firstTrack, bool isDirectory);

private:
    static void copyLoop(ServerPro& server, int index);
    static void writeOneCopy(ServerPro& server, int index, std::string& word, std::string& command);
    // One copy of the master onto the writer's disc; source is the copy
    // source drive's entry.
    static void copyOnce(ServerPro& server, int index, int source, int n);
    static void ejectMaster(MediumInspection& master);
    static bool onDVD(int index);
    // After a disc was written: verify, the job report, the eject.
    static void finishCopy(ServerPro& server, int index, const std::string& word, bool verify, bool alwaysEject);
    static void report(ServerPro& server, int index, const std::string& word, const std::string& result);
    // The bytes the job reports written: a burn's image (else its
    // session), a copy what its tool wrote.
    static long long writtenBytes(ServerPro& server, const MediumInfo& medium);
    // After a job on the writer: eject a disc that is still in it.
    static void ejectWhenDone(ServerPro& server);
    static void emptyImageFile(int index);
    static void takeTracks(ServerPro& server);
};
