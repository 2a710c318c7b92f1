// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class InputStream;

// The bytes of one HTTP request as the request parser sees them: the
// connection's buffered reader in the server, a plain text in the tests.
// Bytes are values 0 to 255; -1 is the end of input.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte, taken.
    virtual int read() = 0;
    // The next byte, left for the next read.
    virtual int peek() = 0;
    // True when input arrives within ms milliseconds (at once when bytes are
    // already buffered).
    virtual bool waitForInput(int ms) = 0;
    // Puts the bytes this source has buffered and not yet given in front of
    // in, the connection's input stream, which reads a body from here on
    // (nothing in the tests' texts).
    virtual void handOver(InputStream& in) { (void)in; }
};
