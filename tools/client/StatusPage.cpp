// SPDX-License-Identifier: GPL-2.0-or-later
#include "StatusPage.h"

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ClientConnection.h"
#include "JsonValue.h"
#include "core/UniqueFd.h"

// Fetches a page over a plain HTTP request and turns the status JSON into a list of writers. fetch
// sends one request, collects the answer until the server closes, and splits it into code and
// body. writers parses such a body and has detailOf put the changing part of each writer's state
// into words. The two share no state, so writers works on JSON text from anywhere.
int StatusPage::fetch(const std::string& host, int port, const std::string& path, std::string& body) {
    UniqueFd socket(ClientConnection::connectTo(host, port));
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL makes a closed connection an error here instead of a SIGPIPE that would end the
    // program. A partly sent request counts as broken too.
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        throw ClientError("the connection to the server broke");
    std::string answer;
    char chunk[8192];
    const size_t kLimit = 8 << 20;
    for (;;) {
        struct pollfd p = {socket.get(), POLLIN, 0};
        // The 30 seconds hold for each wait, not for the whole answer.
        if (::poll(&p, 1, 30000) <= 0) throw ClientError("the server did not answer the status request");
        ssize_t n = ::recv(socket.get(), chunk, sizeof chunk, 0);
        if (n <= 0) break;
        answer.append(chunk, static_cast<size_t>(n));
        // Bounds the memory a long answer can take: reading stops once more than 8 MiB has come.
        if (answer.size() > kLimit) break;
    }
    body.clear();
    if (answer.empty()) return 0;
    size_t blank = answer.find(' ');
    if (answer.compare(0, 5, "HTTP/") != 0 || blank == std::string::npos)
        throw ClientError("the server's answer to the status request is not HTTP");
    size_t head = answer.find("\r\n\r\n");
    body = head == std::string::npos ? "" : answer.substr(head + 4);
    // In "HTTP/1.0 200 OK" atoi starts after the first blank and stops at the next, giving 200.
    return std::atoi(answer.c_str() + blank + 1);
}

namespace {

// 3725 seconds become 01:02:05.
std::string clock(long long seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// A writer reserved for 750 more seconds with an owner gives "00:12:30 left, by NAME"; a free one
// without an owner gives "".
std::string detailOf(const JsonValue& w) {
    const std::string& state = w["state"].text();
    std::string detail;
    if (state == "reserved")
        detail = clock(static_cast<long long>(w["secondsLeft"].number())) + " left";
    else if (state != "free" && !state.empty())
        detail = w["percent"].integerText() + "%";
    if (w["owner"].kind() == JsonValue::STRING)
        detail += (detail.empty() ? "" : ", ") + std::string("by ") + w["owner"].text();
    return detail;
}

}  // namespace

std::vector<StatusPage::Writer> StatusPage::writers(const std::string& json) {
    JsonValue status = JsonValue::parse(json);
    std::vector<Writer> result;
    // The items belong to status, which must outlive the loop. A missing member reads as a null
    // value, so it gives an empty text.
    for (const JsonValue& w : status["writers"].items()) {
        Writer writer;
        writer.number = w["number"].integerText();
        writer.description = w["description"].text();
        writer.media = w["media"].text();
        writer.state = w["state"].text();
        writer.detail = detailOf(w);
        writer.queueLength = static_cast<int>(w["queueLength"].number());
        result.push_back(writer);
    }
    return result;
}
