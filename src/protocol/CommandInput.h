#pragma once

class InputStream;

// How the command session takes one command line from the client: at most
// 1,023 characters (a longer line is the next command's start), cut at the
// first NUL, LF or CR, and refused when a control character remains. Bytes
// 128 to 255 are ordinary characters.
class CommandInput {
public:
    static constexpr int kBufferSize = 1024;

    // Reads one line into buffer (kBufferSize bytes, cleared first); false
    // at the end of input or on a read error.
    static bool readLine(InputStream& in, char* buffer);
    // Ends the text at its first LF or CR (a NUL ends it already).
    static void cut(char* line);
    // True when a byte below 32 remains in the text.
    static bool hasControlCharacters(const char* line);
};
