// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "web/http/ByteSource.h"

class InputStream;

// The request parser's view of an encrypted connection: its input stream,
// with one byte of look-ahead kept here. The stream belongs to the socket.
class StreamByteSource : public ByteSource {
public:
    explicit StreamByteSource(InputStream& in);

    int read() override;
    int peek() override;
    bool waitForInput(int ms) override;
    void handOver(InputStream& in) override;

private:
    InputStream& in_;
    int next_ = -2;  // -2: nothing looked at
};
