// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/SocketByteSource.h"

#include <string>

#include "net/InputStream.h"

#include "net/SocketReader.h"

SocketByteSource::SocketByteSource(SocketReader& reader) : reader_(reader) {}

int SocketByteSource::read() {
    return reader_.read();
}

int SocketByteSource::peek() {
    reader_.mark(1);
    int c = reader_.read();
    reader_.reset();
    return c;
}

bool SocketByteSource::waitForInput(int ms) {
    return reader_.waitForInput(ms);
}

void SocketByteSource::handOver(InputStream& in) {
    std::string rest = reader_.takeUnread();
    in.unread(rest.data(), static_cast<int>(rest.size()));
}
