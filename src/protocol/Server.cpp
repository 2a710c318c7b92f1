// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/Server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/MutexLock.h"
#include "core/String.h"
#include "core/TextMatch.h"
#include "core/Thread.h"
#include "net/InputStream.h"
#include "net/Socket.h"
#include "protocol/CommandFacts.h"
#include "protocol/CommandLogText.h"
#include "protocol/CommandWords.h"
#include "protocol/JobReport.h"
#include "protocol/HttpRequestLine.h"
#include "protocol/LineStrRecords.h"
#include "protocol/Mailer.h"
#include "protocol/SessionLogLines.h"
#include "protocol/SessionRegistry.h"
#include "protocol/WriterLink.h"

namespace {

// Serves one client connection from greeting to end. The run loop takes a line, read now or left
// pending by a running job, checks it and dispatches it; openCommands_ counts the commands still
// owed an answer, and ok or err uses up one. Replies from all threads meet in write, which gathers
// them under replyLock_ and may hold them while more input is waiting. Jobs look for cancel and
// accept lines through isCommandCancelled and filterCancel, and leave other lines to the loop.
// Hooks, locks and record counters in the unnamed namespace are shared by all connections.
constexpr int kMaxLineStrRecords = 1000;
// An idle time-out longer than this is taken as this (poll counts in int ms).
constexpr int kMaxIdleSeconds = 24 * 24 * 3600;
// The fewest connections one address may have open, whatever the limit in all.
constexpr int kLeastPerAddress = 2;

// connectsLock covers appends to the connects file, jobReportLock those to sessions and CDinfos,
// hooksLock the two hooks below.
Mutex connectsLock;
Mutex jobReportLock;
Mutex hooksLock;
WriterLink* writerLink GUARDED_BY(hooksLock) = nullptr;
std::function<void(const Server&, const JobReport&)> jobReportListener GUARDED_BY(hooksLock);
std::atomic<int> lineStrCounter{0};
// One record is written at a time, so that the count below the limit holds.
Mutex lineStrLock;
// Kept past the exit handlers: connection threads may still record.
LineStrRecords& lineStrRecords() {
    static auto* records = new LineStrRecords(kMaxLineStrRecords);
    return *records;
}

// The lock covers the reading of the pointer only. Callers use the link after it is released, so
// the object must outlive every session that may still hold the pointer.
WriterLink* currentWriterLink() {
    MutexLock guard(hooksLock);
    return writerLink;
}

// A file that cannot be opened is passed over without a word. Callers hold the lock that belongs
// to the file, so lines of different sessions do not mix.
void appendToFile(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "ae");
    if (file == nullptr) return;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

// Only blanks separate words and runs of them count as one: "  a  b " gives "a" and "b". A tab
// stays part of its word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        result.push_back(line.substr(start, end - start));
        pos = end;
    }
    return result;
}

bool same(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

// "W" + digits: the number, else -1.
int writerWord(const std::string& word) {
    // "W12" gives 12; "W" alone, "w1" and "W1x" give -1.
    if (word.size() < 2 || word[0] != 'W') return -1;
    for (size_t i = 1; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9') return -1;
    return std::atoi(word.c_str() + 1);
}

std::string hostName() {
    char name[256] = "";
    // The buffer starts zeroed and its last byte is not offered to gethostname, so even a name cut
    // short ends with a zero byte.
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

}  // namespace

// Must run on the thread that will serve the connection, since that thread becomes ownThread_, the
// one allowed to read commands.
Server::Server(Socket& socket)
    : created_(std::chrono::steady_clock::now()),
      socket_(socket),
      in_(socket.getInputStream()),
      ownThread_(Thread::currentThread()),
      connectTime_(::time(nullptr)) {
    log(2, "Server::Server started " + SessionLogLines::timeStamp(connectTime_));
    // Before the input waits for the client, held replies must go out; otherwise the client could
    // wait for a reply while the server waits for its next command.
    if (in_ != nullptr) in_->setBeforeReceive([this] { sendHeldReplies(); });
    if (socket.getFd() >= 0) peerAddress_ = socket.getPeerName().str();
    // Counted in even when the socket has no descriptor, because the destructor counts every
    // session out. The address has to be known before this call.
    connectionNumber_ = SessionRegistry::instance().open(peerAddress_, &openWhenCounted_, &fromAddressWhenCounted_);
    if (socket.getFd() < 0) return;
    int port = socket.getPeerPort();
    if (port >= 0) log(2, "peerName <" + peerAddress_ + "> port = " + std::to_string(port));
    int on = 1;
    if (::setsockopt(socket.getFd(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0)
        log(1, std::string("setsockopt SO_KEEPALIVE: ") + std::strerror(errno));
    // Replies go out whole (held ones together), so none waits for the
    // acknowledgement of the one before: a client that waits for them sends
    // nothing that would carry it.
    if (::setsockopt(socket.getFd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        log(1, std::string("setsockopt TCP_NODELAY: ") + std::strerror(errno));
}

Server::~Server() {
    sendHeldReplies();
    // The hook captures this object, so it is taken off the stream before the object goes.
    if (in_ != nullptr) in_->setBeforeReceive(nullptr);
    if (socket_.getFd() >= 0) writeConnectsLine();
    // The first unknown command is left out of the count: after 5 of them the line speaks of 4
    // more.
    if (unknownCommands_ > 1)
        log(1, "Server: " + std::to_string(unknownCommands_ - 1) + " more unknown commands from " + peerAddress_ +
                   " were answered without a log line each");
    // The session and the project file are closed by the classes that
    // hold them, before this destructor runs.
    SessionRegistry::instance().close(peerAddress_);
    log(2, "Server::~Server terminated " + SessionLogLines::timeStamp(::time(nullptr)));
}

void Server::writeConnectsLine() {
    Config* c = Config::instance();
    if (c == nullptr) return;
    std::string line = SessionLogLines::connectsLine(connectTime_, userName_,
                                                     static_cast<long>(::time(nullptr) - connectTime_), bytesReceived_);
    std::string path = c->copyActiveValue("logDir") + "/connects";
    MutexLock guard(connectsLock);
    appendToFile(path, line);
}

void Server::setWriterLink(WriterLink* link) {
    MutexLock guard(hooksLock);
    writerLink = link;
}

void Server::setJobReportListener(std::function<void(const Server&, const JobReport&)> listener) {
    MutexLock guard(hooksLock);
    jobReportListener = std::move(listener);
}

// ------------------------------------------------------------ the session

void Server::run() {
    greeting();
    while (!quit_) readAndDispatch();
    // Replies to the last command may still be held, for instance when the client sent more lines
    // after its quit.
    sendHeldReplies();
}

void Server::greeting() {
    reply("INFO", "%s%s %s", "Spindrake", " Pro", SPINDRAKE_VERSION);
    sendCapabilities();
    sendGreetingFile();
    // The greeting is answered like a command: without this count final would drop the "connected"
    // or the refusal below.
    ++openCommands_;
    Config& c = Config::current();
    if (c.errorState() >= 100) {
        err("Server Configuration Error - see http://%s:%d/ for details", hostName().c_str(), c.getActiveInt("portNo"));
        quit_ = true;
        return;
    }
    // Sessions counted in after this one do not push it over the limit:
    // of several that arrive together the first ones are served.
    int limit = c.getActiveInt("maxOpenConnections");
    // The smaller of the count at arrival and the count now is used. With a limit of 10, a session
    // counted in as 10 is served though 13 are open by now, and one counted in as 12 is served
    // once the count is back to 10.
    int open = std::min(openWhenCounted_, SessionRegistry::instance().openCount());
    int perAddress = addressLimit(c);
    int fromAddress = std::min(fromAddressWhenCounted_, SessionRegistry::instance().openFrom(peerAddress_));
    if (limit < open) {
        err("%d users (the maximum) are already connected", limit);
        quit_ = true;
    } else if (perAddress < fromAddress) {
        log(2, "Server: " + peerAddress_ + " has " + std::to_string(perAddress) +
                   " connections open already; one more is refused");
        err("%d connections from your address (the maximum) are already open", perAddress);
        quit_ = true;
    } else {
        ok("connected");
    }
}

// A setting of 0 or less means a quarter of the limit in all, but at least kLeastPerAddress: a
// limit of 40 gives 10, a limit of 5 gives 1 and so 2.
int Server::addressLimit(Config& c) {
    int limit = c.getActiveInt("connectionsPerAddress");
    if (limit > 0) return limit;
    return std::max(kLeastPerAddress, c.getActiveInt("maxOpenConnections") / 4);
}

void Server::sendCapabilities() {
    Config& c = Config::current();
    if (c.getActiveBoolean("anonymousUse")) reply("HINT", "%s", "anonymousUse");
    if (c.getActiveBoolean("askForProjectInfo")) reply("HINT", "%s", "askForProjectInfo");
    if (c.getActiveBoolean("audioCDSupport")) reply("HINT", "%s", "audioCDSupport");
    if (c.getActiveBoolean("cdrdao")) reply("HINT", "%s", "cdrdao");
    // The setting alone is not enough here: the hint also needs a reader to be present.
    if (c.getActiveBoolean("copySupport") && c.cdReaderPresent()) reply("HINT", "%s", "copySupport");
    reply("HINT", "defaultSpeed %d %d %d", c.getActiveInt("defaultSpeed"), c.getActiveInt("defaultSpeedAudio"),
          c.getActiveInt("defaultSpeedCD-RW"));
    int md5 = c.getActiveInt("feature.calculateMD5");
    if (md5 != 2) reply("HINT", "md5=%d", md5);
    if (c.getActiveBoolean("PAM")) reply("HINT", "%s", "managedAccounts");
    if (c.maxCopies() > 1) reply("HINT", "maxCopies %d", c.maxCopies());
    reply("HINT", "maxSpeed %d", c.maxSpeed());
    reply("HINT", "maxMBTransferPerProject %d", c.getActiveInt("maxMBytesPerSession"));
    if (c.getActiveBoolean("MP3decoding")) reply("HINT", "%s", "mp3");
    if (c.getActiveBoolean("oggDecoding")) reply("HINT", "%s", "ogg");
    if (c.getActiveBoolean("overburnSupport")) reply("HINT", "%s", "overburnSupport");
    int verify = c.getActiveInt("verify");
    if (verify >= 1) reply("HINT", "verify=%d", verify);
}

void Server::sendGreetingFile() {
    FILE* file = std::fopen(Config::current().greetingFile().path(), "re");
    if (file == nullptr) return;
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        // Sent as a String, not as a format, so a percent sign in the file stays as it is. A line
        // longer than the buffer goes out as several INFO replies.
        reply("INFO", String(line));
    }
    std::fclose(file);
}

void Server::readAndDispatch() {
    if (socket_.isBroken()) {
        // the client takes no replies any more
        log(3, "fgets(..., inStream) == NULL");
        quit_ = true;
        return;
    }
    // A line that a job read ahead keeps the outcome of its read here, so an over-long one is
    // still refused below although no new read takes place.
    CommandInput::Read read = pendingRead_;
    if (pendingLine_) {
        pendingLine_ = false;
    } else if (!waitForCommand()) {
        quit_ = true;
        return;
    } else {
        read = CommandInput::readLine(*in_, command_);
    }
    pendingRead_ = CommandInput::Read::LINE;
    if (read == CommandInput::Read::END) {
        log(3, "fgets(..., inStream) == NULL");
        quit_ = true;
        return;
    }
    CommandInput::cut(command_);
    // Comes before the other checks because those answer the client; a web request is to end the
    // connection without a reply, even when its line is too long.
    if (endsForBrowser()) return;
    if (read == CommandInput::Read::TOO_LONG) {
        refuseLongLine();
        return;
    }
    if (CommandInput::hasControlCharacters(command_)) {
        // The line never reaches dispatch, which does the counting otherwise, and err needs an
        // open command to answer.
        ++openCommands_;
        err("%s", "command contains control-characters");
        quit_ = true;
        return;
    }
    try {
        dispatch(command_);
    } catch (Exception* e) {
        // Exceptions are thrown as pointers, so the catcher takes ownership. If the command was
        // answered before the throw, the count is used up and err sends nothing more.
        ExceptionPtr owned(e);
        err("%s", e->message());
        log(1, "exception: " + LogText::printable(e->message()));
    }
}

bool Server::endsForBrowser() {
    if (!HttpRequestLine::looksLike(command_)) return false;
    // Its headers and form fields (a password among them) follow; none of
    // it is read, recorded or logged. The browser took the greeting for its
    // answer already.
    log(1, "Server: " + peerAddress_ + " sent a web request after the greeting; the connection ends");
    std::memset(command_, 0, sizeof command_);
    quit_ = true;
    return true;
}

// Answers a line that did not fit the buffer. The words are taken from the part that was kept,
// which is enough to find the command's facts and to hide its secret words in the log.
void Server::refuseLongLine() {
    ++openCommands_;
    CommandWords words(command_, options().protocolLevel, Config::current().mkisofsUTF8());
    const CommandFacts* facts = words.count() == 0 ? nullptr : commandFacts(words.command());
    long long announced = facts != nullptr ? facts->announcedBytes(words) : 0;
    std::string shown = CommandLogText::shown(words, firstSecretWord(words));
    log(3, "Server: a command line of more than " + std::to_string(CommandInput::kBufferSize - 1) + " bytes from " +
               peerAddress_ + " was refused (" + LogText::printable(shown).substr(0, 20) + " ...)");
    // The data the command announced still follows on the stream; unless it is skipped, the loop
    // would read it as commands.
    if (announced > 0) in_->skip(static_cast<long>(announced));
    err("%s", "line too long");
}

bool Server::waitForCommand() {
    int seconds = Config::current().getActiveInt("idleTimeout");
    bool limited = seconds > 0;
    // Keeps the wait within poll's int: the cap is 2,073,600 seconds, or 2,073,600,000 ms, below
    // 2,147,483,647.
    seconds = std::min(std::max(seconds, 0), kMaxIdleSeconds);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // A connection that has neither logged in nor opened a session has a
    // short time in all, however busy it keeps the line.
    int loginSeconds = std::min(Config::current().getActiveInt("loginTimeout"), kMaxIdleSeconds);
    bool byLogin = false;
    if (!established_ && loginSeconds > 0) {
        // Counted from the creation of the session, not from the last command. With an idle limit
        // of 600 seconds, a login limit of 30 and 25 seconds gone, the wait ends in 5 seconds.
        auto loginEnd = created_ + std::chrono::seconds(loginSeconds);
        if (!limited || loginEnd < end) {
            end = loginEnd;
            limited = byLogin = true;
        }
    }
    for (;;) {
        // Checked before looking for input, because a client that keeps sending would otherwise
        // make waitForInput succeed each time and outlast the login limit.
        if (byLogin && std::chrono::steady_clock::now() >= end) break;
        long long due = idleWorkDueInMs();
        // without a time-out the read waits itself
        if (!limited && due < 0) return true;
        long long wait = -1;
        if (limited)
            wait = std::max<long long>(
                0,
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        // The nearer of the two times wins: work due in 200 ms with 5000 ms left makes poll wait
        // 200 ms, then the work is done and the loop goes on with the same deadline. A negative
        // value means no work or no limit.
        bool forWork = due >= 0 && (wait < 0 || due < wait);
        if (forWork) wait = due;
        if (waitForInput(static_cast<int>(wait))) return true;
        if (forWork) {
            idleWork();
            continue;
        }
        // Poll can return early, for example on a signal, so the clock decides. Without a limit
        // this point is not reached: there is either work to wait for or an early return above.
        if (std::chrono::steady_clock::now() >= end) break;
    }
    if (byLogin)
        log(2, "Server: " + peerAddress_ + " neither logged in nor opened a session within " +
                   std::to_string(loginSeconds) + " seconds; the connection ends");
    else
        log(2, "Server: no command from " + peerAddress_ + " for " + std::to_string(seconds) +
                   " seconds; the session ends");
    return false;
}

void Server::dispatch(char* line) {
    // Counted before anything can fail, so that every branch, and the catch in readAndDispatch,
    // has a command to answer.
    ++openCommands_;
    std::vector<std::string> split = words(line);
    if (split.empty()) {
        err("%s", "empty command");
    } else if (same(split[0], "quit")) {
        log(3, "connection terminated by client");
        ok("%s", "");
        quit_ = true;
    } else if (same(split[0], "noop")) {
        ok("%s", "");
    } else {
        countUnknownCommand();
        saveLineStr();
        err("%s", "unknown command");
    }
}

// The index of the first word to hide, 0 for none. In a line such as "W1 command secret" the facts
// belong to the second word and all indexes move by one: a 1 from the facts becomes 2.
int Server::firstSecretWord(const CommandWords& words) const {
    if (words.count() == 0) return 0;
    if (const CommandFacts* facts = commandFacts(words.command())) return facts->firstSecretWord();
    const CommandFacts* addressed = writerWord(words.command()) >= 0 ? commandFacts(words.word(1)) : nullptr;
    int secret = addressed != nullptr ? addressed->firstSecretWord() : 0;
    return secret > 0 ? secret + 1 : 0;
}

// Keeps the unknown command as a record of fixed size, that of the command buffer. When the line
// has secret words, the form with these hidden is stored instead.
void Server::saveLineStr() {
    char record[sizeof command_];
    std::memcpy(record, command_, sizeof record);
    CommandWords words(command_, options().protocolLevel, Config::current().mkisofsUTF8());
    int secret = firstSecretWord(words);
    if (secret > 0) {
        std::string shown = CommandLogText::shown(words, secret);
        // Cleared first, so that nothing of the original line remains behind a shorter text; the
        // copy leaves at least one zero byte at the end.
        std::memset(record, 0, sizeof record);
        std::memcpy(record, shown.data(), std::min(shown.size(), sizeof record - 1));
    }
    MutexLock guard(lineStrLock);
    std::string dir = Config::current().copyActiveValue("logDir") + "/lineStr";
    std::string path = lineStrRecords().next(dir, ::getpid(), lineStrCounter++);
    File::makeParentDirs(path.c_str());
    // O_NOFOLLOW makes the open fail when a symbolic link stands at the path, and mode 0600 leaves
    // a new file to the server's user alone.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log(3, "saveLineStr(): cannot save lineStr");
        return;
    }
    ssize_t n = ::write(fd, record, sizeof record);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof record)) log(3, "saveLineStr(): n != sizeof lineStr");
}

// ------------------------------------------------------------ for the command table

void Server::checkMedium(const std::string& type) {
    // Throws whatever the type is; within dispatch the exception becomes the ERR reply.
    throw new Exception("This version of Spindrake has no %s support!", type.c_str());
}

// ------------------------------------------------------------ replies

void Server::ok(const char* format, ...) {
    va_list args;
    va_start(args, format);
    final("OK ", format, args);
    va_end(args);
}

void Server::err(const char* format, ...) {
    va_list args;
    va_start(args, format);
    final("ERR ", format, args);
    va_end(args);
}

// The single way for an OK or ERR line. Each uses up one open command, and with none open the
// answer is only noted in the log, so a client never gets two answers to one command. Text beyond
// 8191 bytes is cut.
void Server::final(const char* head, const char* format, va_list args) {
    if (offline_) return;
    if (openCommands_ == 0) {
        logf3("error: openCommands = %d", 0);
        return;
    }
    char text[8192];
    std::vsnprintf(text, sizeof text, format, args);
    send(std::string(head) + text + "\n", 4);
    --openCommands_;
}

void Server::reply(const char* tag, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    reply(tag, String(text));
}

void Server::reply(const char* tag, const String& text) {
    std::string line = std::string(tag) + " " + text.str();
    // Tool output goes only to clients that want it. The test is on the whole line, so it looks at
    // the tag first.
    if (TextMatch::beginsWith(line, "CDRECORD") && !showRecorderOutput_) return;
    if (TextMatch::beginsWith(line, "MKISOFS") && !showImageToolOutput_) return;
    send(line + "\n", 10);
}

void Server::send(const std::string& line, int level) {
    sendRouted(routed(line), level);
}

// Decides whether a line goes out and how it is marked; an empty result means it is dropped. Up to
// protocol 5 only the connection's own thread may speak. From protocol 6 on, with several writers
// at work, the line gets its writer counted from 1: index 0 gives "W1 ".
std::string Server::routed(const std::string& line) const {
    if (offline_) return "";
    if (!onOwnThread() && options_.protocolLevel <= 5) return "";
    std::string out = line;
    if (jobWriterCount_ > 1 && options_.protocolLevel >= 6) {
        WriterLink* link = currentWriterLink();
        int index = link != nullptr ? link->writerOf(Thread::currentThread()) : -1;
        // A job thread still queued for its writer holds none yet: its rank
        // and the writer listing go out unmarked rather than end the job.
        if (index >= 0) out = "W" + std::to_string(index + 1) + " " + out;
    }
    return out;
}

void Server::sendRouted(const std::string& line, int level) {
    if (line.empty()) return;
    // Level 10, used for plain replies, keeps a line out of this log.
    if (level < 10) log(level, line.substr(0, line.find('\n')));
    write(line);
}

void Server::numbered(int code, const std::string& text, int level) {
    sendRouted(numberedLine(code, text), level);
}

std::string Server::numberedLine(int code, const std::string& text) const {
    std::string line = std::to_string(code) + " ";
    // Protocol 5 puts the writer behind the code and counts from 0, as in "711 W0 ..."; from
    // protocol 6 on routed puts it in front and counts from 1, as in "W1 711 ...".
    if (options_.protocolLevel == 5) {
        WriterLink* link = currentWriterLink();
        int index = link != nullptr ? link->writerOf(Thread::currentThread()) : -1;
        if (index >= 0) line += "W" + std::to_string(index) + " ";
    }
    return routed(line + text + "\n");
}

void Server::write(const std::string& line) {
    MutexLock guard(replyLock_);
    // A reply is exactly one line: whatever follows the first newline is dropped, and a missing
    // newline is added. A second line inside a text would look like another reply to the client.
    size_t end = line.find('\n');
    if (end == std::string::npos)
        heldReplies_.append(line).append(1, '\n');
    else
        heldReplies_.append(line, 0, end + 1);
    // Holding back is right only while further input is already there, since the loop will come by
    // again soon. Lines of other threads go out at once, together with all that was held; the
    // thread test comes first so that they do not touch the input.
    bool sendsAhead = onOwnThread() && in_ != nullptr && in_->available() > 0;
    if (!sendsAhead || heldReplies_.size() >= kHeldRepliesMax) sendHeldRepliesLocked();
}

bool Server::writeBytes(const char* data, int length) {
    if (offline_) return false;
    MutexLock guard(replyLock_);
    // Replies held so far belong before the raw bytes; both go out under one lock, so no other
    // thread's line gets between them.
    sendHeldRepliesLocked();
    return socket_.write(data, length) == length;
}

void Server::sendHeldReplies() {
    MutexLock guard(replyLock_);
    sendHeldRepliesLocked();
}

// The caller must hold replyLock_. The buffer is emptied whether or not the write succeeds.
void Server::sendHeldRepliesLocked() {
    if (heldReplies_.empty()) return;
    socket_.write(heldReplies_);
    heldReplies_.clear();
}

bool Server::onOwnThread() const {
    return Thread::currentThread() == ownThread_;
}

// ------------------------------------------------------------ for the jobs

std::string Server::toolLogName() {
    return SessionLogLines::toolLogName(Config::current().copyActiveValue("logDir"), userName_, connectTime_,
                                        ++toolLogCounter_);
}

bool Server::inputReady() {
    // Poll sees only the socket, not bytes already taken into the stream's buffer. It also reports
    // a closed connection, which the next read then finds as the end.
    if (in_->available() > 0) return true;
    struct pollfd p = {in_->getFd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Answers false at once on any thread but the connection's own, as only that one reads commands. A
// negative time waits without limit.
bool Server::waitForInput(int milliseconds) {
    if (!onOwnThread()) return false;
    if (pendingLine_ || in_->available() > 0) return true;
    sendHeldReplies();
    struct pollfd p = {in_->getFd(), POLLIN, 0};
    return ::poll(&p, 1, milliseconds) > 0;
}

// Looks for a cancel line without waiting for input to begin. A cancel is used up here; an end of
// input or an over-long line does not count as one.
bool Server::isCommandCancelled() {
    if (!onOwnThread() || pendingLine_ || !inputReady()) return false;
    if (!readPendingLine() || pendingRead_ == CommandInput::Read::TOO_LONG) return false;
    pendingLine_ = false;
    if (std::strlen(command_) < 7) log(5, std::string("* isCommandCancelled: <") + command_ + ">");
    if (::strncasecmp(command_, "cancel", 6) == 0) return true;
    // Another command stays in command_ for readAndDispatch, which takes it without a new read.
    // Until then further calls return false at once.
    pendingLine_ = true;
    return false;
}

// Makes sure that a line stands in command_, waiting for one if need be; false means the input has
// ended. After true, callers must look at pendingRead_, since the line may be over-long.
bool Server::readPendingLine() {
    if (pendingLine_) return true;
    CommandInput::Read read = CommandInput::readLine(*in_, command_);
    if (read == CommandInput::Read::END) return false;
    // An over-long line waits for the command loop, which refuses it.
    pendingRead_ = read;
    if (read == CommandInput::Read::LINE) CommandInput::cut(command_);
    pendingLine_ = true;
    return true;
}

namespace {

// The options a worker thread reads instead of its connection's.
struct ThreadOptions {
    const Server* server = nullptr;
    JobOptions* options = nullptr;
};
// One entry per thread, tied to one server: options() on any other server still gives that
// server's own options_.
thread_local ThreadOptions threadOptions;

}  // namespace

JobOptions& Server::options() {
    return threadOptions.server == this ? *threadOptions.options : options_;
}

const JobOptions& Server::options() const {
    return threadOptions.server == this ? *threadOptions.options : options_;
}

// Gives the current thread a private copy for the life of this object. It must be destroyed on the
// same thread and not be nested, because the destructor clears the entry instead of restoring an
// earlier one.
Server::OwnOptions::OwnOptions(const Server& server, const JobOptions& copy) : options_(copy) {
    threadOptions.server = &server;
    threadOptions.options = &options_;
}

Server::OwnOptions::~OwnOptions() {
    threadOptions = ThreadOptions();
}

// Gives a job the next line meant for its writer, first from the writer's queue, then from the
// client if this is the connection's own thread. On that thread it waits when no line is pending,
// and the end of input counts as a cancel.
Server::Filter Server::filterCancel() {
    WriterLink* link = currentWriterLink();
    int writer = link != nullptr ? link->writerOf(Thread::currentThread()) : -1;
    std::string line;
    bool fromClient = false;
    if (writer < 0 || !link->takeQueuedLine(writer, line)) {
        if (!onOwnThread()) return Filter::NOTHING;
        if (!readPendingLine()) return Filter::CANCEL;
        if (pendingRead_ == CommandInput::Read::TOO_LONG) return Filter::NOTHING;
        line = command_;
        fromClient = true;
    }
    std::vector<std::string> split = words(line);
    size_t first = 0;
    if (!split.empty()) {
        int n = writerWord(split[0]);
        if (n >= 0) {
            // The reverse of the marking of replies: "W2" means index 1 from protocol 6 on, and
            // index 2 before.
            int index = options_.protocolLevel >= 6 ? n - 1 : n;
            if (index != writer) {
                // Queued with its "W" word still in front, so the other writer's call goes through
                // the same parsing and finds its own index.
                if (link != nullptr && index >= 0) link->queueLine(index, line);
                if (fromClient) pendingLine_ = false;
                return Filter::NOTHING;
            }
            first = 1;
        }
    }
    if (first >= split.size()) return Filter::NOTHING;
    std::string argument = first + 1 < split.size() ? split[first + 1] : "";
    Filter result = Filter::NOTHING;
    if (same(split[first], "cancel"))
        result = Filter::CANCEL;
    else if (filterAcceptLine(split[first], argument, writer))
        result = Filter::CONTINUE;
    // A client line that is neither a cancel nor an answer stays pending for the command loop.
    if (result == Filter::NOTHING) return result;
    if (fromClient) pendingLine_ = false;
    // the job answers the accept line like a command
    if (result == Filter::CONTINUE) ++openCommands_;
    return result;
}

// Only commands whose facts carry a job answer are taken; any other word is left alone and gives
// false.
bool Server::filterAcceptLine(const std::string& word, const std::string& argument, int writer) {
    const CommandFacts* facts = commandFacts(word);
    const JobAnswer* answer = facts != nullptr ? facts->jobAnswer() : nullptr;
    if (answer == nullptr) return false;
    applyAnswer(*answer, argument, writer);
    return true;
}

void Server::applyAnswer(JobAnswer answer, const std::string& key, int writer) {
    switch (answer) {
    case JobAnswer::GO_OFFLINE:
        // Holds for the whole connection, unlike the option below, which may be a worker thread's
        // own copy: from here on final, routed and writeBytes send nothing.
        offline_ = true;
        options().offline = 1;
        log(3, "Server::filterCancel: setBurnOffline");
        break;
    case JobAnswer::USE_BLANK_DISC:
        options().rejectEmptyCD = 0;
        log(3, "Server::filterCancel: setAcceptEmptyCD");
        break;
    case JobAnswer::USE_KEY: {
        // An accept line without a key selects "default"; a longer key than kMaxKeyLength is cut
        // to that length.
        std::string cut = key.empty() ? "default" : key;
        if (cut.size() > JobOptions::kMaxKeyLength) cut.resize(JobOptions::kMaxKeyLength);
        options().acceptKey = cut;
        // the key unlocks protected media: it is not written to the log
        log(3, "Server::filterCancel: setAcceptKey2 <xxxx>");
        break;
    }
    case JobAnswer::USE_MEDIUM_IN_WRITER: {
        WriterLink* link = currentWriterLink();
        // Without a link or a writer the medium stays as it was.
        if (link != nullptr && writer >= 0) options().medium = link->mediumIn(writer);
        log(3, "Server::filterCancel: setAcceptMedium");
        break;
    }
    case JobAnswer::USE_WITHOUT_USER_ID:
        options().rejectWithoutUserID = 0;
        log(3, "Server::filterCancel: setAcceptWithoutUserID");
        break;
    }
}

void Server::jobReport(const JobReport& report) {
    Config& c = Config::current();
    time_t now = ::time(nullptr);
    std::string logDir = c.copyActiveValue("logDir");
    std::string project[4] = {options_.projectFrom, options_.projectTo, options_.projectLabel,
                              options_.projectContents};
    // The project fields are passed only when the server asks for them; otherwise the line is
    // built with a null pointer in their place.
    std::string line = SessionLogLines::sessionsLine(now, userName_, static_cast<long>(sessionEnd_ - sessionStart_),
                                                     static_cast<long>(now - report.reservedAt), report,
                                                     c.getActiveBoolean("askForProjectInfo") ? project : nullptr);
    {
        // Held for the append only, so that a slow mail or listener below does not stop the
        // reports of other sessions.
        MutexLock guard(jobReportLock);
        appendToFile(logDir + "/sessions", line);
    }
    std::string address = c.eMailOnError();
    if (!same(report.result, "OK") && !address.empty()) {
        std::string body = SessionLogLines::timeStamp(now) + " " + userName_ + " " + report.jobWord + " " +
                           report.result + "\n";
        try {
            Mailer::send(Mailer::programPath(), address, "CD-Writer-Error", body);
        } catch (Exception* e) {
            // A failed mail is only logged; the listener and the CDinfos line still get their
            // turn.
            ExceptionPtr owned(e);
            log(1, std::string("Server::jobReport: mail: ") + e->message());
        }
    }
    std::function<void(const Server&, const JobReport&)> listener;
    {
        MutexLock guard(hooksLock);
        // Copied under the lock but called after it is released, so a listener may itself call
        // setJobReportListener without blocking on hooksLock.
        listener = jobReportListener;
    }
    if (listener) listener(*this, report);
    // Taken anew for the second file. This line is written after the listener has returned, so an
    // exception from the listener would leave it out.
    MutexLock guard(jobReportLock);
    appendToFile(logDir + "/CDinfos", SessionLogLines::cdInfosLine(report));
}
