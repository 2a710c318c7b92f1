// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "web/http/ByteSource.h"

class SocketReader;

// The request parser's view of a connection: the socket's buffered reader,
// looking one byte ahead by mark and reset. The reader belongs to the
// socket.
class SocketByteSource : public ByteSource {
public:
    explicit SocketByteSource(SocketReader& reader);

    int read() override;
    int peek() override;
    bool waitForInput(int ms) override;
    void handOver(InputStream& in) override;

private:
    SocketReader& reader_;
};
