// SPDX-License-Identifier: GPL-2.0-or-later
// The client side of bench/image-stream.sh: logs in, opens a session and
// times createImage until its final reply, reading the stream as a client
// does (each "701" line and its 2,048 bytes, 256 KiB a read). Prints the
// seconds and the sectors received; a refusal ends it with 1.
//
//   image-reader PORT USER PASSWORD SESSION
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Sends commands over one socket and takes the replies out of a shared buffer. The bytes between
// start and end are received but not yet used: fill adds to them, line and skip consume them. One
// read can hold both text and sector bytes, so all input has to pass through these functions.
int sock = -1;
std::vector<char> buffer(262144);
size_t start = 0, end = 0;

// Moves the unused bytes to the front and doubles the buffer only if it is still full. With start
// 100,000 and end 262,144, 162,144 bytes move and 100,000 become free. False means end of input or
// an error.
bool fill() {
    if (start > 0) {
        std::memmove(buffer.data(), buffer.data() + start, end - start);
        end -= start;
        start = 0;
    }
    if (end == buffer.size()) buffer.resize(buffer.size() * 2);
    ssize_t n = read(sock, buffer.data() + end, buffer.size() - end);
    if (n <= 0) return false;
    end += static_cast<size_t>(n);
    return true;
}

std::string line() {
    for (;;) {
        // The search starts afresh after each fill, which may move or reallocate the buffer and so
        // invalidate pointers into it.
        void* nl = std::memchr(buffer.data() + start, '\n', end - start);
        if (nl != nullptr) {
            size_t at = static_cast<size_t>(static_cast<char*>(nl) - buffer.data());
            std::string text(buffer.data() + start, at - start);
            start = at + 1;
            return text;
        }
        if (!fill()) {
            std::fprintf(stderr, "connection closed\n");
            std::exit(1);
        }
    }
}

void skip(size_t bytes) {
    // With 500 of 2,048 bytes present, it reads until at least 1,548 more have arrived.
    while (end - start < bytes)
        if (!fill()) {
            std::fprintf(stderr, "connection closed inside a sector\n");
            std::exit(1);
        }
    start += bytes;
}

bool isFinal(const std::string& text) {
    return text.compare(0, 3, "OK ") == 0 || text.compare(0, 4, "ERR ") == 0;
}

std::string final() {
    std::string text;
    while (!isFinal(text = line())) {
    }
    return text;
}

// No earlier reply may be outstanding, since the first final line read is taken as this command's
// answer.
void command(const std::string& text) {
    std::string out = text + "\n";
    if (write(sock, out.data(), out.size()) != static_cast<ssize_t>(out.size())) std::exit(1);
    std::string answer = final();
    if (answer.compare(0, 2, "OK") != 0) {
        std::fprintf(stderr, "%s: %s\n", text.c_str(), answer.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    if (connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
    if (write(sock, "KVXP\n", 5) != 5) return 1;
    final();  // the greeting
    command("setProtocol 4");
    command(std::string("login ") + argv[2] + " " + argv[3]);
    command(std::string("openSession ") + argv[4]);
    auto t0 = std::chrono::steady_clock::now();
    // Sent without command(), whose search for a final line would read sector bytes as text.
    if (write(sock, "createImage\n", 12) != 12) return 1;
    long long sectors = 0;
    for (;;) {
        std::string text = line();
        if (text.compare(0, 4, "701 ") == 0) {
            // The sector must be consumed before the next line() call, as its bytes may contain
            // line feeds.
            skip(2048);
            ++sectors;
        } else if (isFinal(text)) {
            if (text.compare(0, 2, "OK") != 0) {
                std::fprintf(stderr, "createImage: %s\n", text.c_str());
                return 1;
            }
            break;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.3f %lld\n", seconds, sectors);
    return 0;
}
