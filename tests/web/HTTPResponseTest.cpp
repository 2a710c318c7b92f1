// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TextSource.h"
#include "core/Exception.h"
#include "core/PrintWriter.h"
#include "support/HttpAsk.h"
#include "support/TempDir.h"
#include "web/http/HTTPRequest.h"
#include "web/http/HTTPResponse.h"

namespace {

// The version macro is a string literal joined at compile time, so the expected header follows the
// version of the build.
const std::string kServer = "Server: Spindrake/" SPINDRAKE_VERSION "\r\n";

// Sets access and modification time to a whole second, which is all that Last-Modified can
// express. The function returns void because ASSERT_EQ leaves it with a plain return; a failure
// here doesn't end the calling test.
void setTime(const std::string& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// What send (or sendHeader) writes.
std::string sent(HTTPResponse& response, bool headerOnly = false) {
    TempDir dir("sent");
    std::string path = dir / "out";
    // The writer works on a descriptor, so the output goes through a real file in a directory of
    // its own and is read back.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    {
        // The inner block ends the life of the writer before the descriptor is closed and the file
        // is read. Without it the file would be read while the writer still exists.
        PrintWriter writer(fd);
        if (headerOnly)
            response.sendHeader(writer);
        else
            response.send(writer);
    }
    ::close(fd);
    return TempDir::readFile(path);
}

std::string setFileError(HTTPResponse& response, const std::string& path) {
    try {
        // The time 0 stands for a request without a condition, so a 304 can't get in the way of
        // the error.
        response.setFile(path, 0);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return e->message();
    }
    return "";
}

}  // namespace

TEST(HTTPResponse, AFileIsSentWithLengthTypeAndLastModified) {
    TempDir dir("response");
    // The content is longer than one block of 4,096 bytes. The two marks sit on the last byte of
    // the first such block and on the very last byte, so a piece that is lost, doubled or shifted
    // shows in the comparison.
    std::string content(10000, 'x');
    content[4095] = 'A';
    content[9999] = 'Z';
    dir.write("big.css", content);
    setTime(dir / "big.css", 784111777);
    HTTPResponse response;
    response.setFile(dir / "big.css", 0);
    // The text is compared as a whole, so the order of the headers is fixed here too, not just
    // their values.
    std::string header = "HTTP/1.0 200 OK\r\n" + kServer + httptest::kClosingHeaders +
                         "Content-Length: 10000\r\n"
                         "Content-Type: text/css\r\n"
                         "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                         "\r\n";
    EXPECT_EQ(response.header(), header);
    EXPECT_EQ(sent(response), header + content);
    EXPECT_EQ(response.bytesSent(), 10000);

    // The header still announces 10,000 bytes, but the count of bytes sent covers the body only
    // and stays 0.
    HTTPResponse head;
    head.setFile(dir / "big.css", 0);
    EXPECT_EQ(sent(head, true), header) << "HEAD: the same header, no body";
    EXPECT_EQ(head.bytesSent(), 0);
}

TEST(HTTPResponse, NotModifiedOnlyForAnIfModifiedSinceTimeNotBeforeTheFile) {
    TempDir dir("response");
    dir.write("README", "text");
    setTime(dir / "README", 784111777);
    // The file has the time 784111777. An equal or later time in the request gives 304, one second
    // less gives 200, and 0 means that the request named no time.
    struct Case {
        time_t ifModifiedSince;
        int status;
    } cases[] = {{784111777, 304}, {784111778, 304}, {784111776, 200}, {0, 200}};
    for (const Case& c : cases) {
        HTTPResponse response;
        response.setFile(dir / "README", c.ifModifiedSince);
        EXPECT_EQ(response.status(), c.status) << c.ifModifiedSince;
        if (c.status == 304) {
            EXPECT_EQ(sent(response), "HTTP/1.0 304 Not Modified\r\n" + kServer + httptest::kClosingHeaders + "\r\n");
            // With 304 the response lets go of the file, so even send writes no body, and the
            // header has no length or type.
            EXPECT_FALSE(response.hasFile());
        } else {
            EXPECT_NE(response.header().find("Content-Type: text/plain\r\n"), std::string::npos);
        }
    }
    // a file dated 1970 is no reason for 304 when the request asked nothing
    dir.write("old.txt", "old");
    // Comparing the times alone would find 0 not before 0 and answer 304, so the missing condition
    // has to be checked first.
    setTime(dir / "old.txt", 0);
    HTTPResponse response;
    response.setFile(dir / "old.txt", 0);
    EXPECT_EQ(response.status(), 200);
}

TEST(HTTPResponse, OnlyRegularFilesThatCanBeOpenedAreServed) {
    TempDir dir("response");
    // Opening a FIFO for reading normally waits for a writer, so a server that opened it like a
    // file would hang, and this test with it.
    std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dir.mkdir("sub");
    HTTPResponse response;
    // One response takes all three failures, each with the same text, and must hold no file
    // afterwards.
    for (const std::string& path : {dir / "missing.html", fifo, dir / "sub"})
        EXPECT_EQ(setFileError(response, path), "Cannot open " + path);
    EXPECT_FALSE(response.hasFile());
}

TEST(HTTPResponse, ErrorPagesAndStatusPhrases) {
    std::unique_ptr<HTTPResponse> notFound = HTTPResponse::notFound();
    std::string body =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>Not Found</title></head>\n<body><h1>Error 404: Not Found</h1></body>\n</html>\n";
    // The expected length is counted from the body text, so a change to the page needs an edit in
    // one place only.
    EXPECT_EQ(sent(*notFound), "HTTP/1.0 404 Not Found\r\n" + kServer + httptest::kClosingHeaders + "Content-Length: " +
                                   std::to_string(body.size()) + "\r\nContent-Type: text/html\r\n\r\n" + body);
    EXPECT_EQ(notFound->bytesSent(), static_cast<long long>(body.size()));

    std::unique_ptr<HTTPResponse> moved = HTTPResponse::movedPermanently("/docs/");
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the header and pins Location between the status line and Server.
    EXPECT_EQ(moved->header().rfind("HTTP/1.0 301 Moved Permanently\r\nLocation: /docs/\r\n" + kServer, 0), 0u);
    EXPECT_NE(moved->body().find("<h1>Error 301: Moved Permanently</h1>"), std::string::npos);
    EXPECT_NE(HTTPResponse::notImplemented()->body().find("<title>Not Implemented</title>"), std::string::npos);

    HTTPResponse response;
    // This first call supplies the phrase that the next one, with a code the response doesn't
    // know, leaves in place.
    response.setStatus(404);
    response.setStatus(418);
    EXPECT_EQ(response.status(), 418);
    EXPECT_EQ(response.statusText(), "Not Found") << "an unknown code keeps the previous phrase";
}

TEST(HTTPResponse, TheAccessLogLine) {
    TextSource source("GET /index.html HTTP/1.0\r\n\r\n");
    HTTPRequest request(source);
    HTTPResponse response;
    response.setBody(std::string(5120, 'x'), "text/html");
    // Sending is what fills the byte count, so it has to come before the log line is built; its
    // output is not needed.
    sent(response);
    // The log shows local time, so the moment is built with mktime from local fields and the
    // result holds in every time zone. Month 2 is March, and tm_isdst -1 lets mktime find out
    // about daylight saving time itself.
    struct tm t = {};
    t.tm_year = 2004 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 1;
    t.tm_isdst = -1;
    EXPECT_EQ(response.accessLogLine("127.0.0.1", request, mktime(&t)),
              "127.0.0.1 - - [2004-03-07 09:05:01] \"GET /index.html HTTP/1.0\" 200 5120");
}
