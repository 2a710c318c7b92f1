// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

class ByteSource;
class HTTPRequest;
class PrintWriter;

// Runs a program below the CGI directory for a POST request: the request
// body goes to the program's input, and "HTTP/1.0 200 OK" followed by the
// program's output (standard error included, the rest of the header is the
// program's) goes to the client. The program sees only the CGI environment,
// never the daemon's own. The body is read up to kMaxBody bytes whatever
// Content-Length claims.
class CGIProgram {
public:
    static constexpr size_t kMaxBody = 1024 * 1024;
    static constexpr int kWaitSeconds = 60;
    static constexpr const char* kEnvProgram = "/usr/bin/env";

    // What the environment tells the program about the connection.
    struct Peer {
        std::string clientAddress;
        int serverPort;
    };

    explicit CGIProgram(const std::string& directory);

    // The program a "/cgi-bin/..." URI names (the part before "?"), or ""
    // when it is no regular file.
    std::string programFor(const std::string& uri) const;
    // Reads the body from in, runs program and writes the answer.
    void run(const std::string& program, const HTTPRequest& request, ByteSource& in, PrintWriter& writer,
             const Peer& peer) const;

    // The CGI environment for the request, one NAME=value each.
    static std::vector<std::string> environment(const HTTPRequest& request, size_t bodyLength, const Peer& peer);
    // At most kMaxBody bytes of the announced length; stops when the client
    // sends nothing for kWaitSeconds or, when totalSeconds is above 0, once
    // that much time has passed in all.
    static std::string readBody(ByteSource& in, int contentLength, int totalSeconds = 0);

private:
    std::string directory_;
};
