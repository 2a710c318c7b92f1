// SPDX-License-Identifier: GPL-2.0-or-later
#include "ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Exception.h"

ChildProcess::~ChildProcess() {
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void ChildProcess::start(const std::vector<std::string>& argv, int passFd) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw new Exception("cannot create a pipe: %s", std::strerror(errno));
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ < 0) {
        // Saved first, because the close calls may overwrite errno.
        int error = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        if (null >= 0) ::close(null);
        throw new Exception("cannot start %s: %s", argv[0].c_str(), std::strerror(error));
    }
    if (pid_ == 0) {
        if (null >= 0) dup2(null, 0);
        dup2(pipeFds[1], 1);
        // dup2 clears close-on-exec on the copy; a descriptor already at 3 keeps its flag.
        if (passFd == 3)
            fcntl(3, F_SETFD, 0);
        else if (passFd >= 0)
            dup2(passFd, 3);
        execvp(args[0], args.data());
        const char* text = "cannot run the image tool\n";
        ssize_t ignored = ::write(2, text, std::strlen(text));
        (void)ignored;
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(127);
    }
    ::close(pipeFds[1]);
    if (null >= 0) ::close(null);
    out_ = pipeFds[0];
}

int ChildProcess::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            pid_ = -1;
            return 255;
        }
    }
    // Marks the child as reaped, so the destructor cannot kill a process that has since received
    // the same id.
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
