#include "net/BufferInputStream.h"

#include <cstring>

BufferInputStream::BufferInputStream(const char* bytes, int length) : InputStream(-1, length > 0 ? length : 0) {
    if (bytes != nullptr && length > 0) std::memcpy(buffer_.data(), bytes, static_cast<size_t>(length));
}

int BufferInputStream::fill() {
    if (pos_ == count_) pos_ = count_ = 0;
    count_ = static_cast<int>(buffer_.size());
    return count_;
}
