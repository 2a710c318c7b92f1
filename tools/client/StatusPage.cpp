#include "StatusPage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ClientConnection.h"
#include "core/UniqueFd.h"

namespace {

// Case-insensitive find.
size_t findTag(const std::string& html, const char* tag, size_t from) {
    size_t n = std::strlen(tag);
    for (size_t i = from; i + n <= html.size(); ++i)
        if (::strncasecmp(html.c_str() + i, tag, n) == 0) return i;
    return std::string::npos;
}

}  // namespace

int StatusPage::fetch(const std::string& host, int port, const std::string& path, std::string& body) {
    UniqueFd socket(ClientConnection::connectTo(host, port));
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        throw ClientError("the connection to the server broke");
    std::string answer;
    char chunk[8192];
    const size_t kLimit = 8 << 20;
    for (;;) {
        struct pollfd p = {socket.get(), POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) throw ClientError("the server did not answer the status request");
        ssize_t n = ::recv(socket.get(), chunk, sizeof chunk, 0);
        if (n <= 0) break;
        answer.append(chunk, static_cast<size_t>(n));
        if (answer.size() > kLimit) break;
    }
    body.clear();
    if (answer.empty()) return 0;
    size_t blank = answer.find(' ');
    if (answer.compare(0, 5, "HTTP/") != 0 || blank == std::string::npos)
        throw ClientError("the server's answer to the status request is not HTTP");
    size_t head = answer.find("\r\n\r\n");
    body = head == std::string::npos ? "" : answer.substr(head + 4);
    return std::atoi(answer.c_str() + blank + 1);
}

std::string StatusPage::cellText(const std::string& html) {
    static const struct {
        const char* entity;
        char c;
    } kEntities[] = {{"&nbsp;", ' '}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string text;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<') {
            size_t end = html.find('>', i);
            if (end == std::string::npos) break;
            i = end;
            text += ' ';
            continue;
        }
        bool replaced = false;
        if (html[i] == '&')
            for (const auto& e : kEntities)
                if (html.compare(i, std::strlen(e.entity), e.entity) == 0) {
                    text += e.c;
                    i += std::strlen(e.entity) - 1;
                    replaced = true;
                    break;
                }
        if (!replaced) text += std::isspace(static_cast<unsigned char>(html[i])) ? ' ' : html[i];
    }
    std::string folded;
    for (char c : text)
        if (c != ' ' || (!folded.empty() && folded.back() != ' ')) folded += c;
    while (!folded.empty() && folded.back() == ' ') folded.pop_back();
    return folded;
}

std::vector<StatusPage::Writer> StatusPage::writers(const std::string& html) {
    std::vector<Writer> result;
    for (size_t row = findTag(html, "<tr", 0); row != std::string::npos;) {
        size_t end = findTag(html, "</tr>", row);
        size_t next = findTag(html, "<tr", row + 3);
        size_t stop = std::min(end, next);
        std::vector<std::string> cells;
        for (size_t cell = findTag(html, "<td", row); cell != std::string::npos && cell < stop;) {
            size_t open = html.find('>', cell);
            size_t close = findTag(html, "</td>", cell);
            if (open == std::string::npos || close == std::string::npos || close > stop) break;
            cells.push_back(cellText(html.substr(open + 1, close - open - 1)));
            cell = findTag(html, "<td", close);
        }
        bool numbered = !cells.empty() && !cells[0].empty() &&
                        cells[0].find_first_not_of("0123456789") == std::string::npos;
        if (cells.size() == 5 && numbered) result.push_back({cells[0], cells[1], cells[2], cells[3], cells[4]});
        row = next;
    }
    return result;
}
