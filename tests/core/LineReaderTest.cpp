// SPDX-License-Identifier: GPL-2.0-or-later
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/Exception.h"
#include "core/LineReader.h"

namespace {

// Both ends of a socket pair; the reader reads end 0, the test writes end 1.
class Feed {
public:
    // A stream socket keeps no borders between writes, so the reader sees the bytes as it would
    // from a pipe.
    Feed() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0); }
    ~Feed() {
        ::close(ends_[0]);
        // Does nothing if the test has closed this end already; a second close could hit a
        // descriptor number that is in use again.
        closeWriter();
    }
    int readEnd() const { return ends_[0]; }
    void write(const std::string& bytes) {
        ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void closeWriter() {
        if (ends_[1] >= 0) ::close(ends_[1]);
        ends_[1] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

// Every line of the output, until null.
std::vector<std::string> allLines(LineReader& reader) {
    // With timeout 0 readLine waits without limit, so the writing end must be closed before this
    // loop can finish.
    std::vector<std::string> lines;
    while (const char* line = reader.readLine(0)) lines.emplace_back(line);
    return lines;
}

std::vector<std::string> splitOutput(const std::string& output) {
    Feed feed;
    // Everything is written before anything is read, in one thread, so the output must fit into
    // the socket's buffer.
    feed.write(output);
    feed.closeWriter();
    LineReader reader(feed.readEnd());
    return allLines(reader);
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(LineReader, SplitsAtNewlineCarriageReturnAndBackspace) {
    // A backspace ends the line, and the next one starts with what is left of it: "abc\bd" gives
    // "abc", then "ab" plus "d". Further backspaces in a row give no lines, and surplus ones stop
    // at the empty text. "\r\n" is one line end, but "\n\n" holds an empty line.
    struct Case {
        const char* output;
        Lines lines;
    } cases[] = {
        {"abc\bd\n", {"abc", "abd"}},
        {"a\r\nb", {"a", "b"}},
        {"one\ntwo\n", {"one", "two"}},
        {"10%\r20%\r", {"10%", "20%"}},
        {"p\n\nq\n", {"p", "", "q"}},
        {"12%\b\b\b13%\b\b\bdone\n", {"12%", "13%", "done"}},
        {"ab\b\b\b\bX\n", {"ab", "X"}},
        {"no final line end", {"no final line end"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitOutput(c.output), c.lines) << "output: " << c.output;
}

TEST(LineReader, FullBufferWithoutLineEndIsOneLine) {
    std::string full(LineReader::kBufferSize, 'x');
    EXPECT_EQ(splitOutput(full + "yz\n"), (Lines{full, "yz"}));
    // a line continued after backspaces never overflows the line buffer, and nothing is lost
    std::string start(4000, 'a');
    std::string more(200, 'b');
    Lines lines = splitOutput(start + "\b" + more + "\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], start);
    // The backspace leaves 3999 characters, so 97 of the 200 fit before the buffer's 4096 are
    // full; the other 103 make the next line.
    EXPECT_EQ(lines[1], std::string(3999, 'a') + std::string(97, 'b'));
    EXPECT_EQ(lines[2], std::string(103, 'b'));
}

TEST(LineReader, CarriageReturnNewlineSplitAcrossReadsCountsOnce) {
    Feed feed;
    LineReader reader(feed.readEnd());
    feed.write("a\r");
    const char* line = reader.readLine(0);  // returns at once: the carriage return ends the line
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "a");
    // The newline belongs to the carriage return already answered. The reader has to remember that
    // across calls, or an empty line would come before "b".
    feed.write("\nb\n");
    feed.closeWriter();
    EXPECT_EQ(allLines(reader), (Lines{"b"}));
    EXPECT_TRUE(reader.isEof());
}

TEST(LineReader, TimeoutThrowsAndKeepsBufferedText) {
    Feed feed;
    LineReader reader(feed.readEnd());
    feed.write("partial");
    try {
        reader.readLine(1);
        FAIL() << "no timeout";
    } catch (Exception* e) {
        // The exception is thrown as a pointer, so the catcher has to take it over.
        ExceptionPtr owned(e);
        EXPECT_STREQ(owned->message(), "timeout");
        EXPECT_TRUE(owned->is(Exception::Kind::TIMEOUT));
    }
    // The text read before the timeout is still there, and the rest is joined to it.
    feed.write(" line\n");
    const char* line = reader.readLine(1);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "partial line");
}

// A true answer means that readLine would not wait, so unfinished text does not count but the end
// of the output does.
TEST(LineReader, IsLineReadyOnlyForACompleteLine) {
    Feed feed;
    LineReader reader(feed.readEnd());
    EXPECT_FALSE(reader.isLineReady());
    feed.write("a\nb");
    EXPECT_STREQ(reader.readLine(0), "a");
    EXPECT_FALSE(reader.isLineReady()) << "\"b\" has no line end yet";
    feed.write("\n");
    EXPECT_STREQ(reader.readLine(0), "b");
    feed.closeWriter();
    EXPECT_EQ(reader.readLine(0), nullptr);
    EXPECT_TRUE(reader.isLineReady()) << "at the end of output readLine does not wait";
}

namespace {
// An empty handler is enough: an ignored signal would not interrupt the wait, and the default
// action would end the test.
void noteSignal(int) {}
}  // namespace

TEST(LineReader, InterruptedWaitsAndReadsAreRepeated) {
    struct sigaction quiet = {}, old = {};
    quiet.sa_handler = noteSignal;  // no SA_RESTART: the poll and read fail with EINTR
    sigemptyset(&quiet.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &old), 0);
    // Once waiting without limit and once with one.
    for (int timeout : {0, 30}) {
        Feed feed;
        LineReader reader(feed.readEnd());
        // Taken here, because inside the lambda it would name the writer thread.
        pthread_t readerThread = pthread_self();
        std::thread writer([&] {
            // All five signals come before the first byte, so a line can arrive only if the wait
            // went on after them.
            for (int i = 0; i < 5; ++i) {
                ::usleep(20000);
                pthread_kill(readerThread, SIGUSR1);
            }
            feed.write("after signals\n");
        });
        const char* line = reader.readLine(timeout);
        // Joined before the ASSERT, which may leave the function: destroying a thread not yet
        // joined ends the program.
        writer.join();
        ASSERT_NE(line, nullptr) << "timeout " << timeout;
        EXPECT_STREQ(line, "after signals");
    }
    ::sigaction(SIGUSR1, &old, nullptr);
}
