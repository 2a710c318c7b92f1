// SPDX-License-Identifier: GPL-2.0-or-later
// Command lines as the session reads them from the client's stream: every
// line up to the end of input, over-long ones read whole with their first
// words kept, each line cut and checked for control characters and for a
// browser's request line. The stream is refilled a few bytes at a time, so
// lines cross the buffer's end.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "net/InputStream.h"
#include "protocol/CommandInput.h"
#include "protocol/HttpRequestLine.h"

namespace {

class DataStream : public InputStream {
public:
    DataStream(const uint8_t* data, size_t size) : InputStream(-1, 61), data_(data), left_(size) {}

protected:
    int receive(char* dest, int length) override {
        size_t n = std::min(left_, static_cast<size_t>(length));
        std::memcpy(dest, data_, n);
        data_ += n;
        left_ -= n;
        return static_cast<int>(n);
    }

private:
    const uint8_t* data_;
    size_t left_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DataStream in(data, size);
    char buffer[CommandInput::kBufferSize];
    while (CommandInput::readLine(in, buffer) != CommandInput::Read::END) {
        CommandInput::cut(buffer);
        CommandInput::hasControlCharacters(buffer);
        HttpRequestLine::looksLike(buffer);
    }
    return 0;
}
