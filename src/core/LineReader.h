// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Splits the output of a tool into lines. Line ends are newline, carriage
// return and backspace; a newline right after a carriage return belongs to
// it ("\r\n" is one line end). A backspace does not finish the line: the
// line buffer is shortened by one per backspace and the next call goes on
// with it, so a tool that redraws its progress with backspaces yields the
// full current line after every redraw. A full read buffer without a line
// end is one line, and the rest after the end of output is the last line.
//
// The reader reads from a descriptor that it does not own: its creator
// keeps and closes it.
class LineReader {
public:
    static constexpr int kBufferSize = 4096;

    explicit LineReader(int fd);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, or null at the end of output. timeoutSeconds > 0 limits
    // every wait for data and throws Exception* "timeout" (kind TIMEOUT) when
    // it passes; 0 waits without limit. The text is valid until the next call.
    const char* readLine(int timeoutSeconds);
    // True when readLine would return without waiting for the descriptor.
    bool isLineReady() const;
    int fd() const { return fd_; }
    bool isEof() const { return eof_; }

private:
    // Position of the first line end at or after scanPos_, or -1.
    int findLineEnd();
    void waitReadable(int timeoutSeconds);
    void fill(int timeoutSeconds);
    void consume(int count);

    int fd_;
    char buffer_[kBufferSize];
    int bufLen_ = 0;
    int scanPos_ = 0;
    char line_[kBufferSize + 1];
    int lineLen_ = 0;
    bool eof_ = false;
    // The previous line ended with a carriage return as the last buffered
    // byte: a newline that arrives next still belongs to it.
    bool afterCarriageReturn_ = false;
};
