// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <ctime>
#include <functional>
#include <string>

#include "core/Mutex.h"
#include "protocol/CommandInput.h"
#include "protocol/JobAnswer.h"
#include "protocol/JobOptions.h"

class CommandFacts;
class CommandWords;
class Config;
class InputStream;
class Socket;
class String;
class Thread;
class WriterLink;
struct JobReport;

// One command-protocol connection: greets the client, reads and dispatches
// its command lines, and writes the reply lines. Jobs started by a command
// run on the connection's thread and on worker threads, which report
// through the same reply operations; the reply lock keeps their lines
// whole. The socket belongs to the connection thread; the object is built
// and destroyed there.
//
// The reply operations: ok and err give the one final line of a command
// ("OK " / "ERR " + text) and count it off the open commands; reply writes
// "INFO", "HINT" and tool lines before it; send routes a ready line (job
// threads stay silent towards clients below protocol level 6, and a job on
// several writers prefixes "W<n> "); write puts one line on the socket.
class Server {
public:
    // The answer of the waiting-job filter.
    enum class Filter { NOTHING, CONTINUE, CANCEL };

    explicit Server(Socket& socket);
    virtual ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The greeting, then commands until quit.
    void run();

    // ---- replies ----
    void ok(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void err(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void reply(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void reply(const char* tag, const String& text);
    // A line of a several-writer job is marked with the writer of the
    // sending thread; a thread that holds none yet sends it unmarked.
    void send(const std::string& line, int level);
    // One line to the client. While the client's next bytes are already
    // buffered (a client that sends ahead), the connection's own thread
    // holds its replies back and sends them together: before the input is
    // read again, before waiting for it, when another thread sends, when
    // kHeldRepliesMax bytes are held and when the connection ends. The
    // order of the lines never changes.
    void write(const std::string& line);
    static constexpr size_t kHeldRepliesMax = 65536;
    // Raw bytes on the connection (an image's sectors); false when not all
    // of them went out (the client has gone, or the job runs offline).
    bool writeBytes(const char* data, int length);
    // Sends the replies held back.
    void sendHeldReplies();
    // A numbered reply line: code, a blank, for a protocol level 5 client
    // and a thread that holds a writer "W" + the writer's index + a blank,
    // then text; sent with log level level.
    void numbered(int code, const std::string& text, int level);
    // The bytes numbered() puts on the connection (the line ends in "\n"),
    // "" when it sends none; for a job that sends lines and raw bytes
    // together with writeBytes.
    std::string numberedLine(int code, const std::string& text) const;

    // ---- for the jobs ----
    // A new tool-output file name of this connection (from any of its job
    // threads).
    std::string toolLogName();
    // On the own thread: reads a line the client has sent meanwhile; true
    // for "cancel", otherwise the line waits for the command loop.
    bool isCommandCancelled();
    // The client's decision while a job waits: the line queued for the
    // job's writer or one read from the client. CONTINUE for an accept line
    // that was handled, CANCEL for "cancel" or the end of input, NOTHING
    // otherwise (a line for another writer is passed on; any other line
    // waits for the command loop).
    Filter filterCancel();
    // Puts the client's answer to a waiting job into the calling thread's
    // job options (key: the key of USE_KEY; writer: the index of the
    // writer the job holds, -1 for none), with its log line; an accept
    // line of the waiting-job filter comes here, and so does an answer
    // given through the job's conversation.
    void applyAnswer(JobAnswer answer, const std::string& key, int writer);
    // True on the connection's own thread (not a job's worker thread).
    bool onOwnThread() const;
    // On the own thread: waits up to milliseconds for a line of the client
    // (or the end of its input); true when one can be read.
    bool waitForInput(int milliseconds);
    // Appends the job's lines to "sessions" and "CDinfos", mails a failure
    // to the eMailOnError address and tells the statistics.
    void jobReport(const JobReport& report);

    // The engine's view of the writer table and the statistics' listener
    // of finished jobs; set once at start-up.
    static void setWriterLink(WriterLink* link);
    static void setJobReportListener(std::function<void(const Server&, const JobReport&)> listener);

    // ---- state ----
    // The job options of the calling thread: the connection's own, or the
    // copy of a worker thread that holds OwnOptions.
    JobOptions& options();
    const JobOptions& options() const;
    // While it lives, the calling thread (a worker of a job on several
    // writers) reads and changes its own copy of the job options, so an
    // accept line for its writer changes that writer's options only, and
    // no two threads share them. Made on the worker's thread.
    class OwnOptions {
    public:
        OwnOptions(const Server& server, const JobOptions& copy);
        ~OwnOptions();
        OwnOptions(const OwnOptions&) = delete;
        OwnOptions& operator=(const OwnOptions&) = delete;

    private:
        JobOptions options_;
    };
    const std::string& userName() const { return userName_; }
    void setUserName(const std::string& name) { userName_ = name; }
    bool isOffline() const { return offline_.load(); }
    void setOffline(bool offline) { offline_.store(offline); }
    int jobWriterCount() const { return jobWriterCount_.load(); }
    void setJobWriterCount(int count) { jobWriterCount_.store(count); }
    void setShowRecorderOutput(bool on) { showRecorderOutput_ = on; }
    void setShowImageToolOutput(bool on) { showImageToolOutput_ = on; }
    void addBytesReceived(unsigned bytes) { bytesReceived_ += bytes; }
    void setSessionStart(time_t when) { sessionStart_ = when; }
    void setSessionEnd(time_t when) { sessionEnd_ = when; }
    int openCommands() const { return openCommands_.load(); }
    int connectionNumber() const { return connectionNumber_; }
    time_t connectTime() const { return connectTime_; }
    const std::string& peerAddress() const { return peerAddress_; }
    void quit() { quit_ = true; }
    // The client has logged in or opened a session (or started a job): the
    // short limit of loginTimeout no longer applies.
    void setEstablished() { established_ = true; }
    bool isQuit() const { return quit_; }

    // ---- for the command table ----
    // Counts a command open (its final reply is due).
    void countCommand() { ++openCommands_; }
    // A command answered by no line at all: counts it off the open commands.
    void noReply() {
        if (openCommands_ > 0) --openCommands_;
    }
    // Whether the writers can write the medium type (setMedium, for types
    // other than CD-R and CD-RW); throws Exception* otherwise. This version
    // knows no other medium: "This version of Spindrake has no <type>
    // support!".
    virtual void checkMedium(const std::string& type);
    // Counts an unknown command of this connection; true for the first,
    // which is logged in full. Later ones are folded into one line at the
    // end of the connection, so a client cannot fill the log with them.
    bool countUnknownCommand() { return ++unknownCommands_ == 1; }
    // The first secret word of a line (0 for none), by its row; a line
    // addressed to a writer's job ("W" + n + " " + command) by the row of
    // the command after the mark, so that it is hidden as well.
    int firstSecretWord(const CommandWords& words) const;

protected:
    // The capability lines of the greeting.
    virtual void sendCapabilities();
    // One command line (cut, without control characters). Counts the
    // command open and answers it.
    virtual void dispatch(char* line);
    // Waits for the next command line up to the idle time-out (item
    // idleTimeout, 0 for none) and, until the connection is established,
    // up to loginTimeout seconds after it was made; false, after a log
    // line, when none came in time.
    bool waitForCommand();
    // Work left for a moment without commands: the milliseconds until it is
    // due (-1 for none), and the work itself, done by waitForCommand.
    virtual long long idleWorkDueInMs() { return -1; }
    // The facts of a command word's row (null for an unknown word): what
    // the protocol needs of the command table. This base has no table.
    virtual const CommandFacts* commandFacts(const std::string& word) const { return nullptr; }
    virtual void idleWork() {}
    // Keeps the command buffer of an unknown command in the log directory,
    // a line with secret words as the log shows it; the oldest records go,
    // so that at most kMaxLineStrRecords stay there.
    void saveLineStr();
    InputStream& input() { return *in_; }
    Socket& socket() { return socket_; }
    char* commandBuffer() { return command_; }

private:
    void greeting();
    // The connections one address may have open (connectionsPerAddress,
    // 0 for a quarter of maxOpenConnections, at least 2).
    static int addressLimit(Config& c);
    void sendGreetingFile();
    void readAndDispatch();
    // Answers an over-long line (its kept words in the command buffer) and
    // skips the data its row announces.
    void refuseLongLine();
    // A web browser's request line (see HttpRequestLine) ends the session
    // before anything of it is recorded; true when it did.
    bool endsForBrowser();
    void final(const char* head, const char* format, va_list args);
    // True when a line can be read without waiting.
    bool inputReady();
    // Reads the client's line for the filter unless one is pending; false
    // at the end of input.
    bool readPendingLine();
    // Applies the answer the row of word gives a waiting job
    // (CommandFacts::whileJobWaits); false for a line that gives none.
    bool filterAcceptLine(const std::string& word, const std::string& argument, int writer);
    void writeConnectsLine();
    void sendHeldRepliesLocked() REQUIRES(replyLock_);
    // The line as send() puts it on the connection: "" when it sends none
    // (offline, or a job thread for a client below protocol level 6), else
    // with the writer mark of a several-writer job.
    std::string routed(const std::string& line) const;
    // A routed line out, logged below level 10.
    void sendRouted(const std::string& line, int level);

    std::chrono::steady_clock::time_point created_;
    Socket& socket_;
    InputStream* in_;
    Mutex replyLock_;
    std::string heldReplies_ GUARDED_BY(replyLock_);
    const Thread* ownThread_;
    std::atomic<int> jobWriterCount_{0};
    int connectionNumber_;
    int openWhenCounted_ = 0;  // the sessions open when this one was counted in
    int fromAddressWhenCounted_ = 0;  // of them, those of the peer's address
    bool established_ = false;
    time_t connectTime_;
    time_t sessionStart_ = 0;
    time_t sessionEnd_ = 0;
    char command_[CommandInput::kBufferSize] = {};
    // counted by the connection's thread and the job's worker threads
    std::atomic<int> toolLogCounter_{0};
    unsigned bytesReceived_ = 0;
    std::atomic<int> openCommands_{0};
    std::atomic<bool> offline_{false};
    bool pendingLine_ = false;
    CommandInput::Read pendingRead_ = CommandInput::Read::LINE;  // how the pending line was read
    std::string peerAddress_ = "unknown";
    long unknownCommands_ = 0;
    std::string userName_ = "unknown";
    bool showRecorderOutput_ = false;
    bool showImageToolOutput_ = false;
    JobOptions options_;
    bool quit_ = false;
};
