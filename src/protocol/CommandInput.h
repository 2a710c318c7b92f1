// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class InputStream;

// How the command session takes one command line from the client: at most
// 1,023 characters before its LF (or CR LF), cut at the first NUL, LF or CR,
// and refused when a control character remains. Bytes 128 to 255 are
// ordinary characters. A longer line is read to its end and refused as a
// whole: nothing of it may run as a command, and its first words are kept
// so that the data it announces can be skipped too.
class CommandInput {
public:
    static constexpr int kBufferSize = 1024;
    // Of an over-long line's words, this many bytes each are kept; a word
    // cut there ends in "~", so that it is never read as a number.
    static constexpr int kKeptWordLength = 40;
    static constexpr int kKeptWords = 6;

    enum class Read { LINE, TOO_LONG, END };

    // Reads one line into buffer (kBufferSize bytes, cleared first). LINE:
    // the line (a last one without LF included); END: the input ended (or
    // failed) before a byte of a new line; TOO_LONG: the line was longer and
    // has been read to its LF, and buffer holds its first kKeptWords words
    // (split at blanks, taken up to its first NUL, CR or LF), each cut to
    // kKeptWordLength bytes, one blank between two.
    static Read readLine(InputStream& in, char* buffer);
    // Ends the text at its first LF or CR (a NUL ends it already).
    static void cut(char* line);
    // True when a byte below 32 remains in the text.
    static bool hasControlCharacters(const char* line);

private:
    // Reads the rest of an over-long line whose first bytes (head, length,
    // then next) were read, and puts its kept words into buffer.
    static void skipRest(InputStream& in, const char* head, int length, unsigned char next, char* buffer);
};
