// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/StringBuffer.h"

#include <cstdio>
#include <cstring>

#include "core/Exception.h"
#include "core/Log.h"
#include "core/String.h"

std::atomic<uint64_t> StringBuffer::created_{0};
std::atomic<int64_t> StringBuffer::alive_{0};
std::atomic<int64_t> StringBuffer::watermark_{100};

void StringBuffer::countCreation() {
    uint64_t created = created_.fetch_add(1, std::memory_order_relaxed) + 1;
    int64_t alive = alive_.fetch_add(1, std::memory_order_relaxed) + 1;
    int64_t mark = watermark_.load(std::memory_order_relaxed);
    // The exchange lets one thread report each step: with the mark at 100, the 101st live buffer
    // logs and raises it to 200. Raising it before logging keeps buffers made by the log call from
    // reporting the same step.
    if (alive > mark && watermark_.compare_exchange_strong(mark, mark + 100)) {
        char line[96];
        std::snprintf(line, sizeof line, "StringBuffer: no = %llu existing = %lld",
                      static_cast<unsigned long long>(created), static_cast<long long>(alive));
        Log::toDefault(1, line);
    }
}

// The increment must be positive, or the loop in ensureRoom would not end. With capacity 0 no
// array is allocated until the first append.
StringBuffer::StringBuffer(int initialCapacity, int increment)
    : capacity_(initialCapacity > 0 ? initialCapacity : 0), increment_(increment > 0 ? increment : 16) {
    if (capacity_ > 0) data_ = new int32_t[capacity_];
    countCreation();
}

// The copy is sized exactly to the text, so its next append has to grow.
StringBuffer::StringBuffer(const StringBuffer& other)
    : length_(other.length_), capacity_(other.length_), increment_(other.increment_) {
    if (capacity_ > 0) {
        data_ = new int32_t[capacity_];
        std::memcpy(data_, other.data_, sizeof(int32_t) * length_);
    }
    countCreation();
}

StringBuffer& StringBuffer::operator=(const StringBuffer& other) {
    if (this != &other) {
        // Resetting only the length keeps the present array for reuse; the increment stays our
        // own.
        length_ = 0;
        append(other);
    }
    return *this;
}

StringBuffer::~StringBuffer() {
    delete[] data_;
    alive_.fetch_sub(1, std::memory_order_relaxed);
}

// Makes space for n more codes. From capacity 0 with increment 16, 20 codes give 16, then 32.
// Growing moves the array, so pointers into it become invalid.
void StringBuffer::ensureRoom(int n) {
    if (capacity_ - length_ >= n) return;
    int newCapacity = capacity_;
    while (newCapacity - length_ < n) newCapacity += increment_;
    auto* grown = new int32_t[newCapacity];
    if (length_ > 0) std::memcpy(grown, data_, sizeof(int32_t) * length_);
    delete[] data_;
    data_ = grown;
    capacity_ = newCapacity;
}

int StringBuffer::charAt(int index) const {
    if (index < 0 || index >= length_)
        throw new Exception("StringBuffer::charAt: index = %d, len = %d", index, length_);
    return data_[index];
}

void StringBuffer::setCharAt(int index, int c) {
    if (index < 0 || index >= length_)
        throw new Exception("StringBuffer::setCharAt: index = %d, len = %d", index, length_);
    data_[index] = c;
}

String StringBuffer::substring(int beginIndex, int endIndex) const {
    // Equal indexes are allowed and give an empty String.
    if (beginIndex < 0 || endIndex > length_ || beginIndex > endIndex)
        throw new Exception("StringBuffer::substring: beginIndex = %d, endIndex = %d, len = %d", beginIndex, endIndex,
                            length_);
    String result;
    StringBuffer& target = result.buffer();
    // Reserving the whole range once lets the loop write without further checks.
    target.ensureRoom(endIndex - beginIndex);
    for (int i = beginIndex; i < endIndex; ++i) target.data_[target.length_++] = data_[i];
    return result;
}

void StringBuffer::insert(int index, const char* text) {
    // An index equal to the length is valid and appends.
    if (index < 0 || index > length_) throw new Exception("StringBuffer::insert: index = %d, len = %d", index, length_);
    int n = static_cast<int>(std::strlen(text));
    ensureRoom(n);
    // The ranges may overlap, hence memmove. Inserting "bc" at 1 in "ad" moves 'd' from 1 to 3 and
    // leaves 1 and 2 free.
    std::memmove(data_ + index + n, data_ + index, sizeof(int32_t) * (length_ - index));
    for (int i = 0; i < n; ++i) data_[index + i] = static_cast<signed char>(text[i]);
    length_ += n;
}

void StringBuffer::remove(int beginIndex, int endIndex) {
    // An end past the text means up to the end: with 5 codes, remove(2, 99) leaves 2. A beginning
    // past the text still throws.
    if (endIndex > length_) endIndex = length_;
    if (beginIndex < 0 || beginIndex > endIndex)
        throw new Exception("StringBuffer::delete: beginIndex = %d, endIndex = %d, len = %d", beginIndex, endIndex,
                            length_);
    std::memmove(data_ + beginIndex, data_ + endIndex, sizeof(int32_t) * (length_ - endIndex));
    length_ -= endIndex - beginIndex;
}

// Copies by count, so zero bytes are kept; a count of zero or less adds nothing.
StringBuffer& StringBuffer::append(const char* text, int count) {
    ensureRoom(count);
    for (int i = 0; i < count; ++i) data_[length_++] = static_cast<signed char>(text[i]);
    return *this;
}

StringBuffer& StringBuffer::append(const char* text) {
    if (text == nullptr) text = "<null>";
    return append(text, static_cast<int>(std::strlen(text)));
}

StringBuffer& StringBuffer::append(char c) {
    return appendCode(static_cast<signed char>(c));
}

StringBuffer& StringBuffer::appendCode(int32_t c) {
    ensureRoom(1);
    data_[length_++] = c;
    return *this;
}

StringBuffer& StringBuffer::append(int value) {
    return append(static_cast<long long>(value));
}

StringBuffer& StringBuffer::append(long value) {
    return append(static_cast<long long>(value));
}

StringBuffer& StringBuffer::append(long long value) {
    // The longest value, -9223372036854775808, needs 20 characters and the terminator.
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%lld", value);
    return append(digits, n);
}

StringBuffer& StringBuffer::append(const StringBuffer& other) {
    // The length is saved and other.data_ is read after ensureRoom, so a buffer can be appended to
    // itself even when it has to grow.
    int n = other.length_;
    ensureRoom(n);
    if (n > 0) std::memmove(data_ + length_, other.data_, sizeof(int32_t) * n);
    length_ += n;
    return *this;
}

StringBuffer& StringBuffer::append(const String& other) {
    // other is const, so this picks the read-only buffer() and its cached byte text survives.
    return append(other.buffer());
}
