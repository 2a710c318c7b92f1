// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "config/Config.h"
#include "support/TempDir.h"

namespace protocoltest {

// The process's configuration for these tests, loaded once from a
// temporary root: configuration, log, spool and projects directories.
class Root {
public:
    static Root& instance() {
        static Root root;
        return root;
    }
    const TempDir& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ / name; }

private:
    Root() : dir_("protocol") {
        // a reply to a client that has gone must not end the test program
        ::signal(SIGPIPE, SIG_IGN);
        for (const char* d : {"etc", "log", "spool", "projects"}) dir_.mkdir(d);
        dir_.write("etc/config", "askForProjectInfo on\nlogLevel 5\n");
        dir_.write("etc/greeting", "Hello\n");
        ::setenv("CONFIGDIR", path("etc").c_str(), 1);
        ::setenv("LOGDIR", path("log").c_str(), 1);
        ::setenv("SPOOLDIR", path("spool").c_str(), 1);
        ::setenv("PROJECTSDIR", path("projects").c_str(), 1);
        Config::load(path("etc/config"));
    }
    TempDir dir_;
};

// A local stream connection: the server's end and the client's.
struct Connection {
    int server = -1;
    int client = -1;
    Connection() {
        int fd[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) == 0) {
            server = fd[0];
            client = fd[1];
        }
    }
    ~Connection() { closeClient(); }
    void send(const std::string& bytes) const {
        if (::write(client, bytes.data(), bytes.size()) < 0) {
        }
    }
    // The client sends nothing more but still reads.
    void endInput() const { ::shutdown(client, SHUT_WR); }
    void closeClient() {
        if (client >= 0) ::close(client);
        client = -1;
    }
    // Everything the server has written so far (it must have written it).
    std::string received() const {
        std::string text;
        char chunk[4096];
        for (;;) {
            ssize_t n = ::recv(client, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) return text;
            text.append(chunk, static_cast<size_t>(n));
        }
    }
};

}  // namespace protocoltest
