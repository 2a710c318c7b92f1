// SPDX-License-Identifier: GPL-2.0-or-later
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/Exception.h"
#include "net/BufferInputStream.h"
#include "net/InputStream.h"
#include "net/SocketReader.h"

namespace {

// The two ends of a local stream connection; what is written to one end
// arrives at the other.
struct Pair {
    int fd[2] = {-1, -1};
    Pair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd); }
    ~Pair() {
        // Closing the peer first is harmless even after a test has done so itself, because
        // closePeer() leaves -1 behind.
        closePeer();
        if (fd[0] >= 0) ::close(fd[0]);
    }
    int ours() const { return fd[0]; }
    // ASSERT_EQ returns from send() alone, so after a short write the test is marked as failed but
    // its body runs on.
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(fd[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void closePeer() {
        if (fd[1] >= 0) ::close(fd[1]);
        fd[1] = -1;
    }
};

// The end of input is not noticed here: a -1 would be cast to the character 0xFF. Ask for no more
// bytes than were sent; with the peer still open, a further read would block.
std::string readBytes(SocketReader& reader, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>(reader.read());
    return text;
}

}  // namespace

TEST(SocketReader, ReadsBytesAsUnsignedValuesAndEndsWithMinusOne) {
    Pair pair;
    pair.send("a\xE4");
    pair.closePeer();
    SocketReader reader(pair.ours());
    EXPECT_EQ(reader.read(), 'a');
    // 0xE4 is 14 * 16 + 4 = 228. Taken as a signed char it would be -28, and a byte 0xFF could not
    // be told from the end, -1.
    EXPECT_EQ(reader.read(), 228);
    EXPECT_EQ(reader.read(), -1);
    EXPECT_EQ(reader.read(), -1);
}

TEST(SocketReader, ResetReturnsToTheMarkWithinItsLimit) {
    Pair pair;
    pair.send("abcdef");
    SocketReader reader(pair.ours());
    EXPECT_EQ(reader.reset(), 0) << "no mark yet";
    reader.read();
    // The mark lies before 'b'. Reading "bc" uses up the limit of 2 exactly, so reset() still goes
    // back, and the mark stays for the next round.
    reader.mark(2);
    EXPECT_EQ(readBytes(reader, 2), "bc");
    EXPECT_EQ(reader.reset(), 2);
    EXPECT_EQ(readBytes(reader, 3), "bcd");
    // read past the limit: the mark is dropped and reading goes on
    EXPECT_EQ(reader.reset(), 3);
    // The 3 is the distance from the mark, not a number of bytes given back. With the limit of 2
    // exceeded, the position stays after 'd', so 'e' follows, and the next reset() finds no mark.
    EXPECT_EQ(reader.read(), 'e');
    EXPECT_EQ(reader.reset(), 0);
}

TEST(SocketReader, MarkSurvivesARefillAndGrowsTheBuffer) {
    Pair pair;
    SocketReader reader(pair.ours(), 16);
    pair.send("0123456789abcdef");
    EXPECT_EQ(readBytes(reader, 10), "0123456789");
    reader.mark(8000);
    EXPECT_GE(reader.capacity(), 9024);
    std::string more(8000, 'x');
    pair.send(more);
    // The 6 bytes left from the first 16 and 7,994 of the new ones make 8,000, just the limit, so
    // the reset below must still reach back to 'a' across the refill.
    EXPECT_EQ(readBytes(reader, 8000), "abcdef" + more.substr(0, 7994));
    EXPECT_EQ(reader.reset(), 8000);
    EXPECT_EQ(readBytes(reader, 6), "abcdef");
}

TEST(SocketReader, WaitForInputSeesBufferedAndArrivingBytes) {
    Pair pair;
    SocketReader reader(pair.ours());
    EXPECT_FALSE(reader.waitForInput(50));
    pair.send("xy");
    EXPECT_TRUE(reader.waitForInput(10000));
    EXPECT_EQ(reader.read(), 'x');
    // Reading 'x' took both bytes from the socket, so a look at the descriptor alone would miss
    // the 'y'.
    EXPECT_TRUE(reader.waitForInput(0)) << "one byte is buffered";
    EXPECT_EQ(reader.takeUnread(), "y");
    EXPECT_FALSE(reader.waitForInput(0));
}

TEST(InputStream, ReadLineCutsAtNewlineOrAtTheBufferSize) {
    Pair pair;
    // 1,023 bytes and a newline: the line whole, then an empty line; 1,100
    // bytes: 1,023 and the rest; a CR stays; 0xE4 is a character
    pair.send(std::string(1023, 'a') + "\n" + std::string(1100, 'b') + "\nx\r\n\xE4z\nlast");
    pair.closePeer();
    InputStream in(pair.ours());
    char line[1024];
    struct Case {
        std::string expected;
    } cases[] = {
        {std::string(1023, 'a')}, {""}, {std::string(1023, 'b')}, {std::string(77, 'b')}, {"x\r"}, {"\xE4z"}, {"last"}};
    for (const Case& c : cases) {
        ASSERT_NE(in.readLine(line, sizeof line), nullptr);
        EXPECT_EQ(std::string(line), c.expected);
    }
    // "last" had no newline and was still returned as a line; only the call after it reports the
    // end.
    EXPECT_EQ(in.readLine(line, sizeof line), nullptr);
}

TEST(InputStream, BulkReadSkipAndUnread) {
    Pair pair;
    pair.send("0123456789");
    pair.closePeer();
    InputStream in(pair.ours());
    char buffer[16] = {};
    EXPECT_EQ(in.read(buffer, 0, 0), 0);
    EXPECT_EQ(in.read(buffer, 0, -3), -3);
    EXPECT_EQ(in.read(buffer, 2, 4), 4);
    EXPECT_EQ(std::string(buffer + 2, 4), "0123");
    EXPECT_EQ(in.skip(3), 3);
    in.unread("ab", 2);
    EXPECT_EQ(in.read(), 'a');
    // Only "b" of the unread bytes and "789" are left, so a request for 16 returns a short count
    // instead of failing.
    EXPECT_EQ(in.read(buffer, 0, 16), 4);
    EXPECT_EQ(std::string(buffer, 4), "b789");
    EXPECT_EQ(in.skip(5), 0);
    EXPECT_EQ(in.read(buffer, 0, 16), -1);
    EXPECT_EQ(in.read(), -1);
}

namespace {

// A stream whose fill fails with a given message and kind.
class FailingStream : public InputStream {
public:
    FailingStream(Exception::Kind kind, const char* message) : InputStream(-1, 16), kind_(kind), message_(message) {}

protected:
    // Exceptions are thrown as pointers, so whoever catches one owns it.
    int fill() override { throw new Exception(kind_, message_); }

private:
    Exception::Kind kind_;
    const char* message_;
};

}  // namespace

TEST(InputStream, TheEndOfAnSslConnectionIsTheEndOfInput) {
    // The kind decides, not the message: CONNECTION_CLOSED becomes -1 or nullptr, while GENERAL
    // reaches the caller as an exception.
    FailingStream closed(Exception::Kind::CONNECTION_CLOSED, "SSL connection error 6");
    char line[16];
    EXPECT_EQ(closed.read(), -1);
    EXPECT_EQ(closed.readLine(line, sizeof line), nullptr);
    FailingStream broken(Exception::Kind::GENERAL, "SSL_read error 1");
    try {
        broken.read();
        ADD_FAILURE() << "no exception";
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        EXPECT_STREQ(e->message(), "SSL_read error 1");
    }
}

TEST(BufferInputStream, PresentsItsBytesAgainAndAgain) {
    BufferInputStream in("abcd", 4);
    char buffer[10];
    EXPECT_EQ(in.read(buffer, 0, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(in.read(buffer, 0, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(in.read(), 'd');
    // A bulk read stops at the end of the contents, but skip() runs on past it: after 'd', 9 bytes
    // are two rounds of 4 and one more, which leaves 'b' next.
    EXPECT_EQ(in.skip(9), 9);
    EXPECT_EQ(in.read(), 'b');
    BufferInputStream empty(nullptr, 0);
    EXPECT_EQ(empty.read(), -1);
}
