// SPDX-License-Identifier: GPL-2.0-or-later
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/HttpAsk.h"
#include "support/TestDaemon.h"

namespace {

// Checks the daemon's web server from outside: files, pages, redirects, error answers, the access
// log and how long connections and threads are kept. The tests share one daemon, which
// SetUpTestSuite() fills with files and starts before the first of them, so a file that a test
// adds or a line that it logs stays there for the rest. Most requests use get() or ask() and
// compare the answer as text. logHas() polls the log for a line, and answerOn() reads single
// answers from a connection that stays open.
const std::string kServerLine = "Server: Spindrake/" SPINDRAKE_VERSION "\r\n";

using httptest::ask;
using httptest::bodyOf;
using httptest::get;
using httptest::headerOf;

// Sets access and modification time to a whole second, which is also as fine as an HTTP date gets.
void setTime(const std::string& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// One daemon for the suite, on a free loopback port, with a web directory
// of test files and its log in its own log directory.
class HttpServerTest : public ::testing::Test {
protected:
    // GoogleTest calls this once for the suite. The files are written before the start, so the
    // daemon finds its MIME types from the beginning.
    static void SetUpTestSuite() {
        daemon_ = new TestDaemon("logLevel 1\n");
        const TestDaemon& d = *daemon_;
        port_ = d.port();
        d.write("etc/mime.types", "# type\textensions\nimage/png\t\tpng\ntext/plain txt\n");
        d.write("http/style.css", "body { color: black; }\n");
        // Has to follow the write, which sets the time to now. The value is Sun, 06 Nov 1994
        // 08:49:37 GMT, the date the tests expect in Last-Modified.
        setTime(d.path("http/style.css"), 784111777);
        d.write("http/logo.png", std::string("\x89PNG\r\n\x1a\n", 8));
        d.write("http/a.html", "<html>a</html>\n");
        // Unlike the other pages this one already has a doctype and a language, and it is expected
        // back unchanged.
        d.write("http/status.html", "<!DOCTYPE html>\n<html lang=\"en\">the status page</html>\n");
        d.mkdir("http/docs");
        d.write("http/docs/toc.html", "<html>contents</html>\n");
        // Three files of the same name with different contents: the text in the answer tells which
        // directory was served.
        d.write("probe.txt", "outside the web directory\n");
        d.write("http/probe.txt", "web directory\n");
        d.mkdir("http/site");
        d.write("http/site/probe.txt", "per-host directory\n");
        EXPECT_TRUE(daemon_->start()) << daemon_->log();
    }
    static void TearDownTestSuite() {
        delete daemon_;
        daemon_ = nullptr;
    }

    // Waits for the log to contain a match (a limit, not a timing assertion).
    static bool logHas(const std::regex& pattern) {
        // At most 300 rounds with pauses of 100 ms, so about 30 seconds. The log is read anew in
        // each round, because the line may be written after the client already has its answer.
        for (int i = 0; i < 300; ++i) {
            if (std::regex_search(daemon_->log(), pattern)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Static because GoogleTest makes a new fixture object for every test, while the daemon has to
    // outlast them.
    static TestDaemon* daemon_;
    static int port_;
};

TestDaemon* HttpServerTest::daemon_ = nullptr;
int HttpServerTest::port_ = 0;

}  // namespace

TEST_F(HttpServerTest, AFileComesWithItsLengthTypeAndLastModified) {
    std::string answer = get(port_, "/style.css");
    // The answer is compared as a whole, so an added header or a changed order fails here. The
    // body has 22 characters and a line end, which makes 23.
    EXPECT_EQ(answer, "HTTP/1.0 200 OK\r\n" + kServerLine + httptest::kClosingHeaders +
                          "Content-Length: 23\r\n"
                          "Content-Type: text/css\r\n"
                          "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                          "\r\n"
                          "body { color: black; }\n");
    std::string png = get(port_, "/logo.png");
    EXPECT_NE(headerOf(png).find("Content-Type: image/png\r\n"), std::string::npos) << "from etc/mime.types";
    EXPECT_EQ(bodyOf(png).size(), 8u);
}

TEST_F(HttpServerTest, AnEqualIfModifiedSinceGivesNotModified) {
    // A 304 has neither body nor Content-Length; the blank line ends it.
    EXPECT_EQ(get(port_, "/style.css", "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"),
              "HTTP/1.0 304 Not Modified\r\n" + kServerLine + httptest::kClosingHeaders + "\r\n");
    // The date is one second before the file's, so the copy it speaks for is out of date and the
    // file is sent in full.
    std::string older = get(port_, "/style.css", "If-Modified-Since: Sun, 06 Nov 1994 08:49:36 GMT\r\n");
    EXPECT_EQ(older.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
}

TEST_F(HttpServerTest, HeadGivesTheSameHeaderAndNoBody) {
    std::string full = get(port_, "/style.css");
    std::string head = ask(port_, "HEAD /style.css HTTP/1.0\r\n\r\n");
    // The header must match that of the GET to the byte, including the length of a body that is
    // not sent.
    EXPECT_EQ(head, headerOf(full));
    EXPECT_NE(head.find("Content-Length: 23\r\n"), std::string::npos);
}

TEST_F(HttpServerTest, PathsWithDotsOrWithoutLeadingSlashAreNotFound) {
    // "/docs/../a.html" and "a.html" would lead to a page that exists, so their 404 comes from the
    // form of the path and not from a missing file.
    for (const char* uri : {"/a/../b", "/docs/../a.html", "a.html", "..", "/..%2f"}) {
        std::string answer = get(port_, uri);
        EXPECT_EQ(answer.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << uri << "\n" << answer;
        EXPECT_NE(answer.find("<h1>Error 404: Not Found</h1>"), std::string::npos) << uri;
    }
}

TEST_F(HttpServerTest, DirectoriesAreRedirectedToTheirSlashAndServeTheirIndex) {
    std::string answer = get(port_, "/docs");
    EXPECT_EQ(answer.rfind("HTTP/1.0 301 Moved Permanently\r\nLocation: /docs/\r\n", 0), 0u) << answer;
    // The file starts with a bare "<html>"; the server sends a doctype and the language in its
    // place. Tests that compare pages have to expect the changed text.
    EXPECT_EQ(bodyOf(get(port_, "/docs/")), "<!DOCTYPE html>\n<html lang=\"en\">contents</html>\n") << "toc.html without index.html";
    std::string page = get(port_, "/a.html");
    EXPECT_NE(headerOf(page).find("Content-Type: text/html\r\n"), std::string::npos);
    // Since a page is changed on its way out, the file's own date is not given for it.
    EXPECT_EQ(headerOf(page).find("Last-Modified"), std::string::npos) << "pages are no static files";
}

TEST_F(HttpServerTest, AMissingStartPageShowsTheStatusPage) {
    // The setup writes no index.html, so both addresses fall back to status.html.
    EXPECT_EQ(bodyOf(get(port_, "/index.html")), "<!DOCTYPE html>\n<html lang=\"en\">the status page</html>\n");
    EXPECT_EQ(bodyOf(get(port_, "/")), "<!DOCTYPE html>\n<html lang=\"en\">the status page</html>\n");
}

TEST_F(HttpServerTest, OtherMethodsAreNotImplemented) {
    std::string post = ask(port_, "POST /other HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ(post.rfind("HTTP/1.0 501 Not Implemented\r\n", 0), 0u) << post;
    std::string cgi = ask(port_, "POST /cgi-bin/no-such-program HTTP/1.0\r\n\r\n");
    EXPECT_EQ(cgi.rfind("HTTP/1.0 501 Not Implemented\r\n", 0), 0u) << cgi;
    // The file exists, so the answer is about the method; the other tests still need it.
    std::string del = ask(port_, "DELETE /style.css HTTP/1.0\r\n\r\n");
    EXPECT_EQ(del.rfind("HTTP/1.0 501 Not Implemented\r\n", 0), 0u) << del;
    EXPECT_NE(del.find("<title>Not Implemented</title>"), std::string::npos);
}

TEST_F(HttpServerTest, EveryAnswerWritesTheAccessLogLine) {
    get(port_, "/logo.png");
    // After the status comes the size of the body, 8 bytes for the logo. The \n in the raw string
    // is read by the regex, and it makes sure that nothing follows the size.
    std::regex line(R"(L1 127\.0\.0\.1 - - \[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )"
                    R"("GET /logo\.png HTTP/1\.0" 200 8\n)");
    EXPECT_TRUE(logHas(line)) << daemon_->log();
    get(port_, "/a/../access-log");
    // The path is logged as it was sent, dots included, even though the request was refused.
    EXPECT_TRUE(logHas(std::regex(R"(\] "GET /a/\.\./access-log HTTP/1\.0" 404 \d+\n)")));
}

// A browser shows its own "empty response" for an answer that never comes:
// a missing file or page gets a short page that says so, logged like any.
TEST_F(HttpServerTest, AMissingFileOrPageIsAnsweredNotFound) {
    for (const char* uri : {"/missing.css", "/missing.html", "/docs/missing.png"}) {
        SCOPED_TRACE(uri);
        std::string answer = get(port_, uri);
        EXPECT_EQ(answer.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << answer;
        EXPECT_NE(bodyOf(answer).find("<h1>Error 404: Not Found</h1>"), std::string::npos) << answer;
        EXPECT_TRUE(logHas(std::regex(std::string(R"(\] "GET )") + uri + R"( HTTP/1\.0" 404 \d+\n)")));
    }
    // a page that exists only in the visitor's language is still found
    daemon_->write("http/only_de.html", "<html>nur deutsch</html>\n");
    // The language is looked up as a suffix before the extension: /only.html with "de" finds
    // only_de.html. Without the header the same address is a 404.
    EXPECT_NE(get(port_, "/only.html", "Accept-Language: de\r\n").find("nur deutsch"), std::string::npos);
    EXPECT_EQ(get(port_, "/only.html").rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
}

// The request target is read in words of 1,024 bytes: a longer one is
// answered "URI Too Long" (the limit stays), one of 1,024 bytes is served.
TEST_F(HttpServerTest, ARequestTargetOverTheWordLimitIsAnsweredURITooLong) {
    // The slash and 1,023 letters make exactly 1,024 bytes. No such file exists, so a 404 shows
    // that the target was read in full.
    std::string longest = "/" + std::string(1023, 'a');
    EXPECT_EQ(get(port_, longest).rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
    // One byte over the limit, one with a colon near its start, and one far over it.
    for (const std::string& uri : {longest + "a", "/a:" + std::string(1500, 'b'), "/" + std::string(4000, 'c')}) {
        SCOPED_TRACE(uri.size());
        std::string answer = get(port_, uri, "Host: x\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.0 414 URI Too Long\r\n", 0), 0u) << answer.substr(0, 200);
        EXPECT_NE(bodyOf(answer).find("<h1>Error 414: URI Too Long</h1>"), std::string::npos);
    }
    // The log has the first 1,024 bytes of the target, the slash and 1,023 letters, and then no
    // protocol version, because reading stopped there.
    EXPECT_TRUE(logHas(std::regex(R"(\] "GET /a{1023} " 414 \d+\n)"))) << daemon_->log().substr(0, 2000);
}

TEST_F(HttpServerTest, TheHostChoosesOnlyADirectoryBelowTheWebDirectory) {
    // Taken as a directory name, ".." would lead to the probe.txt beside the web directory. The
    // host is ignored instead and the general file is served.
    EXPECT_EQ(bodyOf(get(port_, "/probe.txt", "Host: ..\r\n")), "web directory\n");
    EXPECT_EQ(bodyOf(get(port_, "/probe.txt", "Host: .:8080\r\n")), "web directory\n");
    // The port is cut off before the name is looked up, so "site:8080" finds the directory site.
    EXPECT_EQ(bodyOf(get(port_, "/probe.txt", "Host: site:8080\r\n")), "per-host directory\n");
    EXPECT_EQ(bodyOf(get(port_, "/probe.txt")), "web directory\n");
}

TEST_F(HttpServerTest, MissingClientDocumentationIsRedirected) {
    std::string answer = get(port_, "/Fennecraft/doc/index.html");
    EXPECT_EQ(answer.rfind("HTTP/1.0 301 Moved Permanently\r\nLocation: http://docs.spindrake.example"
                           "/Fennecraft/doc/index.html\r\n",
                           0),
              0u)
        << answer;
}

TEST_F(HttpServerTest, ABadRequestEndsTheConnectionAndTheServerGoesOn) {
    // The connection ends without an answer, so ask() returns an empty string; the reason is found
    // in the log. The request after it shows that the daemon itself keeps running.
    EXPECT_EQ(ask(port_, "GET /a,b HTTP/1.0\r\n\r\n"), "");
    EXPECT_TRUE(logHas(std::regex("Exception: EOL expected")));
    EXPECT_EQ(get(port_, "/style.css").rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
}

TEST_F(HttpServerTest, TheCommandProtocolWordInAnyLetterCaseHandsTheConnectionOver) {
    for (const char* word : {"KVXP", "kvxp", "KvXp"}) {
        // The web server and the command protocol share the port, and the first word decides
        // between them. A greeting in place of a status line shows that the connection was handed
        // over.
        std::string answer = ask(port_, std::string(word) + "\r\n");
        EXPECT_EQ(answer.rfind("INFO Spindrake Pro " SPINDRAKE_VERSION, 0), 0u) << word << "\n" << answer;
        EXPECT_EQ(answer.find("HTTP/1.0"), std::string::npos) << word;
    }
}

namespace {

// One answer on a connection that stays open: the header, then as many
// bytes as its Content-Length says.
std::string answerOn(daemontest::Client& client, bool head = false) {
    std::string header;
    // The lines keep their "\r", so the blank line that ends the header reads as "\r". The two
    // markers stop the loop when the server closes or stays silent.
    for (std::string line = client.readLine(); line != "<eof>" && line != "<timeout>"; line = client.readLine()) {
        header += line + "\n";
        if (line == "\r") break;
    }
    size_t length = header.find("Content-Length: ");
    // An answer to HEAD gives a length but sends no body. Reading on would wait for bytes that do
    // not come or swallow the next answer.
    if (head || length == std::string::npos) return header;
    // 16 is the length of "Content-Length: ", and stoul stops at the "\r" after the digits.
    return header + client.readBytes(std::stoul(header.substr(length + 16)));
}

}  // namespace

// An HTTP/1.1 client keeps its connection for the next requests, sent
// one after another or together; "Connection: close" and HTTP/1.0 end it
// after the answer as before, and a connection left idle is closed by the
// server, never greeted.
TEST_F(HttpServerTest, AnHTTP11ConnectionStaysOpenForTheNextRequests) {
    daemontest::Client client(port_);
    const std::string get11 = "GET /a.html HTTP/1.1\r\nHost: x\r\n\r\n";
    client.send(get11);
    std::string first = answerOn(client);
    EXPECT_EQ(first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << first;
    EXPECT_EQ(first.find("Connection: close"), std::string::npos) << first;
    EXPECT_NE(first.find("<html lang=\"en\">a</html>\n"), std::string::npos) << first;
    // Both requests go out in one piece before an answer is read; the answers must come in the
    // same order.
    client.send(get11 + "HEAD /style.css HTTP/1.1\r\n\r\n");
    EXPECT_NE(answerOn(client).find("<html lang=\"en\">a</html>\n"), std::string::npos);
    std::string head = answerOn(client, true);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
    client.send("GET /style.css HTTP/1.1\r\nConnection: close\r\n\r\n");
    std::string last = answerOn(client);
    // A request of HTTP/1.1 that asks for the close is answered with an HTTP/1.0 status line.
    EXPECT_EQ(last.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << last;
    EXPECT_NE(last.find("Connection: close\r\n"), std::string::npos) << last;
    EXPECT_TRUE(client.closedByServer());

    daemontest::Client idle(port_);
    idle.send(get11);
    // The answer is read off first, so that the next thing to arrive on this connection is
    // whatever the server does when idle.
    answerOn(idle);
    // readLine() gives "<timeout>" if nothing happens, so "<eof>" means that the server really
    // closed.
    EXPECT_EQ(idle.readLine(), "<eof>") << "closed after the idle time, without a greeting";

    daemontest::Client old(port_);
    old.send("GET /a.html HTTP/1.0\r\n\r\n");
    EXPECT_EQ(answerOn(old).rfind("HTTP/1.0 200 OK\r\n" + kServerLine + httptest::kClosingHeaders, 0), 0u);
    EXPECT_TRUE(old.closedByServer());
}

// Connections one after another are served by the threads kept for them,
// not by a new thread each (the log line's T field names the thread).
TEST_F(HttpServerTest, ConnectionsOneAfterAnotherShareTheirThreads) {
    // No other test asks for this file, so its log lines can be counted although the log is
    // shared.
    daemon_->write("http/threads.txt", "one of many\n");
    for (int i = 0; i < 30; ++i) get(port_, "/threads.txt");
    // T's number is captured as the thread. [^\n]* keeps a match within one line, so a thread is
    // not paired with another line's request.
    std::regex line(R"( T(\d+) L1 [^\n]*"GET /threads\.txt HTTP/1\.0" 200)");
    std::string log;
    std::set<std::string> threads;
    size_t lines = 0;
    // the access-log lines are written by the time the answers are read
    ASSERT_TRUE(daemontest::eventually([&] {
        log = daemon_->log();
        // Each round goes through the whole log again, so the results of the round before must go
        // first or lines would be counted twice.
        threads.clear();
        lines = 0;
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++lines)
            threads.insert((*it)[1]);
        return lines >= 30;
    }, 60)) << lines << log;
    // A new thread for each connection would give 30 different numbers; up to 10 leaves room for
    // several kept threads taking turns.
    EXPECT_LE(threads.size(), 10u) << log;
}
