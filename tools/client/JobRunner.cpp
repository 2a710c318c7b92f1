// SPDX-License-Identifier: GPL-2.0-or-later
#include "JobRunner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "ClientConnection.h"
#include "JobFollower.h"
#include "JobProgress.h"

namespace {

// Drives one job from its command to the final reply in a single loop that waits on the connection
// and, while a question is open, on the terminal. Server lines go to the hook first and then to
// the follower, whose replies are sent back; answers typed by the user become decisions of the
// follower, which are sent the same way. The signal handler only sets this flag and resets the
// signal, and run() does the cancelling. The flag is shared by the whole process, so runners must
// not overlap.
volatile sig_atomic_t interrupted = 0;

void onInterrupt(int) {
    interrupted = 1;
    // the next Ctrl-C ends the client
    std::signal(SIGINT, SIG_DFL);
}

std::string choices(int code) {
    switch (code) {
    case 901: return "[a] accept this medium type";
    case 902: return "[a] accept the empty disc";
    case 904: return "[a] accept a disc without user ID";
    case 905: return "[k] give the disc's key";
    default: return "";
    }
}

// write() may take only part of the text, so the loop goes on from done; on an error the rest is
// dropped silently.
void writeText(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// One line from the terminal, without its newline; false at its end.
bool readTerminalLine(int fd, std::string& line) {
    line.clear();
    char c;
    for (;;) {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // A last line that ends without a newline still counts as a line.
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        // Characters past 256 are dropped but still read up to the newline, so they do not turn up
        // as the next answer.
        if (line.size() < 256) line += c;
    }
}

}  // namespace

// Only a test: the descriptor is closed again, and the constructor opens its own.
bool JobRunner::terminalAvailable() {
    if (::isatty(STDIN_FILENO) != 1) return false;
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

JobRunner::JobRunner(ClientConnection& connection, JobFollower& follower, JobProgress& progress, bool interactive)
    : connection_(connection), follower_(follower), progress_(progress) {
    if (interactive) tty_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    // Clears a Ctrl-C left over from an earlier runner, which would otherwise cancel this job at
    // once.
    interrupted = 0;
    ::sigaction(SIGINT, nullptr, &previous_);
    // a client started to ignore Ctrl-C (in the background of a script) keeps doing so
    if (previous_.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    // reads and writes go on after the signal; poll returns and the loop sees it
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}

// Puts back the handling found by the constructor, also after onInterrupt() has switched the
// signal to its default.
JobRunner::~JobRunner() {
    ::sigaction(SIGINT, &previous_, nullptr);
    if (tty_ >= 0) ::close(tty_);
}

void JobRunner::send(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) connection_.sendLine(line);
}

void JobRunner::run(const std::string& jobCommand, const LineHook& hook) {
    connection_.sendLine(jobCommand);
    bool cancelled = false;
    while (!follower_.done()) {
        // interrupted stays 1 after the first Ctrl-C, so cancelled keeps the cancel command from
        // being sent again in every round.
        if (interrupted && !cancelled) {
            cancelled = true;
            progress_.message("cancelling the job (Ctrl-C again ends the client at once)");
            send(follower_.cancel());
        }
        bool asking = follower_.asking() && tty_ >= 0;
        if (asking) prompt();
        // Input the connection has already buffered would not wake poll(), so it is read before
        // waiting.
        if (!connection_.hasBufferedInput()) {
            struct pollfd fds[2] = {{connection_.fd(), POLLIN, 0}, {tty_, POLLIN, 0}};
            // The terminal is watched only while a question is open. The one-second limit also
            // bounds how long a Ctrl-C arriving just before poll() stays unnoticed.
            int ready = ::poll(fds, asking ? 2 : 1, 1000);
            if (ready < 0 && errno != EINTR) throw ClientError(std::string("poll: ") + std::strerror(errno));
            if (ready == 0) progress_.idle();
            if (ready <= 0) continue;
            // The terminal goes first; a server line that is ready too waits for the next round.
            // POLLHUP is included so that answer() finds out that the terminal has gone.
            if (asking && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                answer();
                continue;
            }
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        }
        std::string line = connection_.readLine();
        if (hook && hook(line)) continue;
        send(follower_.take(line));
    }
    progress_.finish();
}

void JobRunner::prompt() {
    const JobFollower::Question& q = follower_.question();
    // run() calls this in every round with an open question; the key of writer, code and text
    // keeps the prompt from being repeated. Clearing prompted_ makes it appear again.
    std::string key = std::to_string(q.writer) + " " + std::to_string(q.code) + " " + q.text;
    if (key == prompted_) return;
    prompted_ = key;
    progress_.finish();
    writeText(tty_, choices(q.code) + ", [c] cancel the job, [Enter] wait for another disc: ");
}

void JobRunner::answer() {
    std::string line;
    if (!readTerminalLine(tty_, line)) {
        // the terminal went away: wait for another disc from now on
        ::close(tty_);
        tty_ = -1;
        send(follower_.decide(JobFollower::Decision::WAIT));
        return;
    }
    int code = follower_.question().code;
    // Only the first character counts, and a bare Enter means "wait".
    char choice = line.empty() ? 'w' : line[0];
    if (choice == 'c' || choice == 'C') {
        send(follower_.decide(JobFollower::Decision::CANCEL));
        progress_.message("cancelling the job");
    } else if ((choice == 'a' || choice == 'A') && code != 905) {
        send(follower_.decide(JobFollower::Decision::ACCEPT));
        progress_.message("accepted; insert the disc again if the writer ejected it");
    } else if ((choice == 'k' || choice == 'K') && code == 905) {
        std::string key = askKey();
        // Nothing is decided without a valid key: the question stays open and the next round
        // prompts again.
        if (key.empty()) {
            prompted_.clear();
            return;
        }
        send(follower_.decide(JobFollower::Decision::ACCEPT, key));
        progress_.message("key sent; insert the disc again if the writer ejected it");
    } else if (choice == 'w' || choice == 'W') {
        send(follower_.decide(JobFollower::Decision::WAIT));
        progress_.message("waiting for another disc");
    } else {
        prompted_.clear();  // ask again
    }
}

// The key without echo; "" when none or not a single word of at most 32
// printable characters.
std::string JobRunner::askKey() {
    writeText(tty_, "Key: ");
    struct termios saved, quiet;
    bool echoOff = ::tcgetattr(tty_, &saved) == 0;
    if (echoOff) {
        quiet = saved;
        // TCSAFLUSH also discards input typed but not yet read, so it does not become part of the
        // key.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty_, TCSAFLUSH, &quiet);
    }
    std::string key;
    readTerminalLine(tty_, key);
    if (echoOff) ::tcsetattr(tty_, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line break is written here.
    writeText(tty_, "\n");
    bool valid = JobFollower::validKey(key);
    if (!valid) writeText(tty_, "a key has 1 to 32 printable characters without blanks and %\n");
    return valid ? key : "";
}
