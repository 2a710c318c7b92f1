// SPDX-License-Identifier: GPL-2.0-or-later
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TextSource.h"
#include "core/PrintWriter.h"
#include "support/TempDir.h"
#include "web/http/CGIProgram.h"
#include "web/http/HTTPRequest.h"

namespace {

// Prints its environment (without the shell's own PWD) and its input.
const char* const kShowScript =
    "#!/bin/sh\n"
    "echo 'Content-Type: text/plain'\n"
    "echo\n"
    "env | grep -v '^PWD=' | sort\n"
    "echo --\n"
    "cat\n";

// Gives each test its own directory with one executable script, cgi-bin/show, so that the answer
// reveals exactly what environment and input a program was given.
class CGIProgramTest : public ::testing::Test {
protected:
    CGIProgramTest() : dir_("cgi") {
        dir_.mkdir("cgi-bin");
        dir_.write("cgi-bin/show", kShowScript);
        ::chmod((dir_ / "cgi-bin/show").c_str(), 0700);
    }

    // Handles one request as text and returns the program's answer, or "(none)" if programFor()
    // finds no program for the address. Request and program share one source: the request takes
    // its header from it, and what follows is left for the body.
    std::string run(const std::string& input) {
        TextSource source(input);
        HTTPRequest request(source);
        CGIProgram cgi(dir_.path());
        std::string program = cgi.programFor(request.uri());
        if (program.empty()) return "(none)";
        std::string out = dir_ / "answer";
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        {
            // The inner block ends the writer's life before its descriptor is closed and the file
            // is read back.
            PrintWriter writer(fd);
            cgi.run(program, request, source, writer, CGIProgram::Peer{"127.0.0.1", 12411});
        }
        ::close(fd);
        return TempDir::readFile(out);
    }

    TempDir dir_;
};

}  // namespace

TEST_F(CGIProgramTest, TheProgramGetsTheCGIEnvironmentAndTheBodyOnly) {
    ::setenv("SPINDRAKE_DAEMON_SECRET", "not for programs", 1);
    // Content-Length covers "a=b&c" only, so the text behind it must not reach the program. The
    // Host header names port 8080 while the peer says 12411, which shows below where SERVER_PORT
    // comes from; SERVER_NAME is the host without its port.
    std::string answer = run(
        "POST /cgi-bin/show?x=1&y=2 HTTP/1.0\r\n"
        "Host: example:8080\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 5\r\n"
        "\r\n"
        "a=b&cTHE NEXT REQUEST");
    ::unsetenv("SPINDRAKE_DAEMON_SECRET");
    // The whole sorted environment is compared, not just single variables, so anything of the
    // daemon's own environment that got through would fail the test.
    EXPECT_EQ(answer,
              "HTTP/1.0 200 OK\n"
              "Content-Type: text/plain\n"
              "\n"
              "CONTENT_LENGTH=5\n"
              "CONTENT_TYPE=application/x-www-form-urlencoded\n"
              "GATEWAY_INTERFACE=CGI/1.1\n"
              "PATH=/usr/local/bin:/usr/bin:/bin\n"
              "QUERY_STRING=x=1&y=2\n"
              "REMOTE_ADDR=127.0.0.1\n"
              "REQUEST_METHOD=POST\n"
              "SCRIPT_NAME=/cgi-bin/show\n"
              "SERVER_NAME=example\n"
              "SERVER_PORT=12411\n"
              "SERVER_PROTOCOL=HTTP/1.0\n"
              "SERVER_SOFTWARE=Spindrake/" SPINDRAKE_VERSION
              "\n"
              "--\n"
              "a=b&c");
}

TEST_F(CGIProgramTest, OnlyRegularFilesBelowTheDirectoryAreRun) {
    // This file exists and can be executed, so only its name, with the "=" in it, can be the
    // reason for the refusal below. The other two addresses are a missing file and the directory
    // itself.
    dir_.write("cgi-bin/a=b", kShowScript);
    ::chmod((dir_ / "cgi-bin/a=b").c_str(), 0700);
    for (const char* uri : {"/cgi-bin/missing", "/cgi-bin", "/cgi-bin/a=b"})
        EXPECT_EQ(run(std::string("POST ") + uri + " HTTP/1.0\r\n\r\n"), "(none)") << uri;
    // Without a Content-Length header the program still gets the variable, as 0.
    EXPECT_NE(run("POST /cgi-bin/show HTTP/1.0\r\n\r\n").find("CONTENT_LENGTH=0\n"), std::string::npos);
}

TEST(CGIProgram, TheBodyIsReadToOneMebibyteWhateverTheLengthClaims) {
    // The source holds twice the limit, so it is the limit and not the end of the input that stops
    // the read.
    std::string huge(2 * CGIProgram::kMaxBody, 'b');
    TextSource big(huge);
    EXPECT_EQ(CGIProgram::readBody(big, 5000000).size(), CGIProgram::kMaxBody);
    TextSource small("abcdef");
    EXPECT_EQ(CGIProgram::readBody(small, 4), "abcd");
    // Exactly the four bytes asked for are taken; the rest stays in the source for whoever reads
    // next.
    EXPECT_EQ(small.rest(), "ef");
    TextSource shortBody("abc");
    EXPECT_EQ(CGIProgram::readBody(shortBody, 100), "abc") << "a client that sends less ends the body";
    TextSource negative("abc");
    EXPECT_EQ(CGIProgram::readBody(negative, -5), "");
}

namespace {

// A client that never stops sending: one more byte after each short wait.
class EndlessSource : public ByteSource {
public:
    int read() override { return 'x'; }
    int peek() override { return 'x'; }
    // Ignores the time it is given and always reports input, so a limit on a single wait would
    // never end the body.
    bool waitForInput(int) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
};

}  // namespace

TEST(CGIProgram, ABodyGivenATotalTimeEndsWhenItIsUpWhateverStillComes) {
    EndlessSource endless;
    // At one byte for each wait of 10 ms, 1,000,000 bytes would take about 10,000 seconds. A
    // shorter body therefore shows that the total time, the third argument, ended the read.
    EXPECT_LT(CGIProgram::readBody(endless, 1000000, 1).size(), 1000000u);
}
