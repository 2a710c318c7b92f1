#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// Plain HTTP requests to a daemon on loopback, read until the server closes
// (the limits are for a hung server, not timing assertions).
namespace httptest {

inline int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

// Sends the request, ends the sending side and reads the answer.
inline std::string ask(int port, const std::string& request) {
    int fd = connectTo(port);
    if (fd < 0) return "(no connection)";
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    struct pollfd p = {fd, POLLIN, 0};
    while (::poll(&p, 1, 60000) > 0) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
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
