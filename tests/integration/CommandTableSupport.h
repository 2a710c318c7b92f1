// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "support/TestClient.h"

namespace commandtest {

// A command connection: "KVXP" first, so the greeting comes at once; a
// daemon that closes such a connection (no web handler installed) is asked
// again by a silent client, which it greets after its ten-second wait.
class Connection {
public:
    explicit Connection(int port) : client_(new daemontest::Client(port)) {
        client_->send("KVXP\n");
        greeting_ = client_->readUntilFinal(30);
        if (greeting_.back() == "<eof>") {
            client_.reset(new daemontest::Client(port));
            greeting_ = client_->readUntilFinal(60);
        }
    }
    // From another loopback address (daemontest::Client).
    Connection(int port, const std::string& from) : client_(new daemontest::Client(port, from)) {
        if (!client_->connected()) return;
        client_->send("KVXP\n");
        greeting_ = client_->readUntilFinal(30);
    }
    bool connected() const { return client_->connected(); }
    daemontest::Client& client() { return *client_; }
    const std::vector<std::string>& greeting() const { return greeting_; }
    // The lines of one command up to its final reply.
    std::vector<std::string> command(const std::string& line) {
        client_->send(line + "\n");
        return client_->readUntilFinal(60);
    }
    // The final reply of one command.
    std::string final(const std::string& line) { return command(line).back(); }
    // A greeting line "HINT maxSpeed N" gives N.
    int maxSpeed() const {
        for (const std::string& line : greeting_)
            if (line.rfind("HINT maxSpeed ", 0) == 0) return std::stoi(line.substr(14));
        return -1;
    }

private:
    std::unique_ptr<daemontest::Client> client_;
    std::vector<std::string> greeting_;
};

}  // namespace commandtest
