// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "net/InputStream.h"

// An input stream over bytes in memory. Every fill presents the whole
// buffer again, so the stream yields its bytes over and over (a source of
// padding, for example); it never ends by itself.
class BufferInputStream : public InputStream {
public:
    // A copy of length bytes, or length zero bytes when bytes is null.
    BufferInputStream(const char* bytes, int length);

protected:
    int fill() override;
    // The buffer's bytes from its start, as a fill presents them.
    int receive(char* dest, int length) override;
};
