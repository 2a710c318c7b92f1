// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/Config.h"
#include "core/Exception.h"
#include "net/InputStream.h"
#include "support/Child.h"
#include "support/EnvGuard.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"

namespace spooltest {

using ::thrownMessage;

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline long long fileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

inline bool haveTool(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// Runs a tool with an argument vector; true when it ends with 0.
inline bool runTool(const std::vector<std::string>& argv) {
    Child child(argv);
    child.closeStdin();
    child.readAll(120);
    return child.wait() == 0;
}

using Environment = ::EnvGuard;

// A configuration in a temporary root with its own spool directory (or the
// one given), the real audio tools and a small session limit; settings are
// further configuration lines.
class SpoolRoot {
public:
    explicit SpoolRoot(const std::string& settings = "", const std::string& spool = "") : log(3) {
        // A decoder that ends early must not end the test through SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        dir.mkdir("etc");
        dir.mkdir("log");
        spoolDir = spool.empty() ? dir.mkdir("spool") : spool;
        env.set("CONFIGDIR", dir / "etc");
        env.set("LOGDIR", dir / "log");
        env.set("SPOOLDIR", spoolDir);
        // A setting may be made once: the test's own replace the defaults.
        std::map<std::string, std::string> lines{{"spoolDir", spoolDir},
                                                 {"soxPath", "/usr/bin/sox"},
                                                 {"mpg123Path", "/usr/bin/mpg123"},
                                                 {"ogg123Path", "/usr/bin/ogg123"},
                                                 {"reservedMBytes", "0"},
                                                 {"maxMBytesPerSession", "50"},
                                                 {"maxMBytesInSpoolDir", "1000"}};
        size_t pos = 0;
        while (pos < settings.size()) {
            size_t end = settings.find('\n', pos);
            std::string line = settings.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? settings.size() : end + 1;
            size_t equals = line.find('=');
            if (equals != std::string::npos) lines[line.substr(0, equals)] = line.substr(equals + 1);
        }
        std::string text;
        for (const auto& [name, value] : lines) text += name + "=" + value + "\n";
        dir.write("etc/config", text);
        config = std::make_unique<Config>();
        config->readFiles();
    }

    LogCapture log;
    TempDir dir{"spool"};
    Environment env;
    std::string spoolDir;
    std::unique_ptr<Config> config;
};

// An input stream over a file holding the given bytes: what a connection
// would deliver.
class BytesStream {
public:
    explicit BytesStream(const std::string& bytes) {
        char pattern[] = "/tmp/spindrake-stream-XXXXXX";
        fd_ = ::mkostemp(pattern, O_CLOEXEC);
        ::unlink(pattern);
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::lseek(fd_, 0, SEEK_SET);
        stream_ = std::make_unique<InputStream>(fd_);
    }
    ~BytesStream() {
        stream_.reset();
        ::close(fd_);
    }
    InputStream& stream() { return *stream_; }
    // The next line, as the command loop would read it, or "<end>".
    std::string nextLine() {
        char line[1024];
        return stream_->readLine(line, sizeof line) ? std::string(line) : std::string("<end>");
    }

private:
    int fd_ = -1;
    std::unique_ptr<InputStream> stream_;
};

}  // namespace spooltest
