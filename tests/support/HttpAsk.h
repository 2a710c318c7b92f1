// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <sys/socket.h>

#include "support/TestClient.h"

// Plain HTTP requests to a daemon on loopback, read until the server closes
// (the limits are for a hung server, not timing assertions).
namespace httptest {

// The header lines that end every answer's fixed part: the connection
// closes, and no page may be framed or load from elsewhere.
inline const std::string kClosingHeaders =
    "Connection: close\r\nX-Frame-Options: DENY\r\n"
    "Content-Security-Policy: default-src 'self'; frame-ancestors 'none'\r\n";

// Sends the request on a test client, ends the sending side and reads the
// answer until the server closes (within readBytes' limit in all).
inline std::string ask(int port, const std::string& request) {
    daemontest::Client client(port);
    if (!client.connected()) return "(no connection)";
    client.send(request);
    ::shutdown(client.fd(), SHUT_WR);
    return client.readBytes(std::string::npos);
}

inline std::string get(int port, const std::string& uri, const std::string& headers = "") {
    return ask(port, "GET " + uri + " HTTP/1.0\r\n" + headers + "\r\n");
}

inline std::string post(int port, const std::string& uri, const std::string& body) {
    return ask(port, "POST " + uri + " HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

inline std::string headerOf(const std::string& answer) {
    size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? answer : answer.substr(0, end + 4);
}

inline std::string bodyOf(const std::string& answer) {
    size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

}  // namespace httptest
