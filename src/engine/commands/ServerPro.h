// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/UniqueFd.h"
#include "engine/commands/DVDplusRW.h"
#include "engine/jobs/JobState.h"
#include "engine/jobs/ProtocolConversation.h"

class CommandTable;
class InputStream;
class Session;

// The command session as every connection gets it: the most derived class
// of the chain, built on the connection's thread for the length of one
// command session. It owns the connection's open spool session (and the
// name of a temporary one, removed when the connection ends), its command
// table, and the state of the local file upload shortcut: a client on this
// machine may name, with an upload, the local file that holds the same
// bytes; the first MiB received is compared with it, and when they agree
// the session links the local file instead of storing a copy. The shortcut
// is only taken for a logged-in client whose user, as the kernel names the
// owner of its socket, may read the local file itself; the descriptor that
// was judged and compared is the one the session links and keeps, so the
// path is never followed again. A session that holds symbolic links of the
// client takes no such link: the upload is stored as a copy there.
class ServerPro : public DVDplusRW {
public:
    static constexpr int kCompareLimit = 1048576;

    explicit ServerPro(Socket& socket);
    ~ServerPro() override;

    // ---- the spool session of the connection ----
    Session* session() const { return session_.get(); }
    // Takes over the session, closing the one open before.
    void setSession(std::unique_ptr<Session> session);
    void closeSession();
    // Brings the open session's info file up to its counts, for commands
    // that read info files.
    void writeSessionInfo();
    // The directory name of the session removed when the connection ends
    // ("" for none).
    const std::string& temporarySession() const { return temporarySession_; }
    void setTemporarySession(const std::string& name) { temporarySession_ = name; }

    // ---- uploads in parts, with the local file shortcut ----
    void putFileStart(const std::string& name, const std::string& localPath);
    // Takes length bytes from the stream and answers the command ("file
    // continued", or "file linked" once the local file was linked).
    void putFileContinue(InputStream& stream, long long length);
    void putFileEnd(int mode, time_t time);

    // ---- the disc job ----
    JobState& job() { return job_; }
    // What the connection's jobs tell and ask: the connection's reply lines,
    // unless another conversation was set (not owned; set before a job
    // starts, nullptr for the reply lines again).
    JobConversation& conversation() { return *conversation_; }
    void setConversation(JobConversation* conversation) {
        conversation_ = conversation != nullptr ? conversation : &protocolConversation_;
    }
    // The writer listing a waiting client gets every second (199 lines).
    void writerStatus();

    // ---- for the command table ----
    InputStream& commandInput() { return input(); }
    void recordUnknownCommand() { saveLineStr(); }

protected:
    void dispatch(char* line) override;
    // The facts of the command table's rows.
    const CommandFacts* commandFacts(const std::string& word) const override;
    // The base lines, then the DVD media and the features of this server.
    void sendCapabilities() override;
    // A session's info file that lags behind its counts is brought up to
    // date once the client pauses (at most about once a second).
    long long idleWorkDueInMs() override;
    void idleWork() override;

private:
    bool comparing() const { return compareFd_.valid(); }
    void endComparison();
    // The bytes received so far become an ordinary session file.
    void storeCompared();
    void linkLocalFile();
    // The local file named for the shortcut, open for comparing, or -1
    // when this connection may not use it (the upload is then stored).
    int openLocalFile(const std::string& localPath);
    Session& openSession();

    std::unique_ptr<Session> session_;
    std::string temporarySession_;
    std::unique_ptr<CommandTable> table_;
    JobState job_;
    ProtocolConversation protocolConversation_{*this};
    JobConversation* conversation_ = &protocolConversation_;

    std::string localPath_;  // the local file, resolved
    uid_t localUid_ = 0;     // the local user it was judged for
    UniqueFd compareFd_;
    std::string compareName_;
    std::vector<char> compareBuffer_;
    int comparePos_ = 0;
    int compareLimit_ = kCompareLimit;
    int linked_ = 0;
};
