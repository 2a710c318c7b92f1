// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <cstdint>

class String;

// Growable array of characters, one 32-bit integer each (a byte is stored
// sign-extended). The buffer owns its array. Process-wide counters watch
// for leaks: every time the number of live buffers passes the watermark,
// the watermark grows by 100 and the default log is told.
class StringBuffer {
public:
    explicit StringBuffer(int initialCapacity = 16, int increment = 16);
    StringBuffer(const StringBuffer& other);
    StringBuffer& operator=(const StringBuffer& other);
    ~StringBuffer();

    int length() const { return length_; }
    int capacity() const { return capacity_; }
    const int32_t* data() const { return data_; }

    // Makes room for n more characters.
    void ensureRoom(int n);
    int charAt(int index) const;
    void setCharAt(int index, int c);
    String substring(int beginIndex, int endIndex) const;
    void insert(int index, const char* text);
    void remove(int beginIndex, int endIndex);
    void clear() { length_ = 0; }

    StringBuffer& append(const char* text);
    StringBuffer& append(const char* text, int count);
    StringBuffer& append(char c);
    StringBuffer& appendCode(int32_t c);
    StringBuffer& append(int value);
    StringBuffer& append(long value);
    StringBuffer& append(long long value);
    StringBuffer& append(const StringBuffer& other);
    StringBuffer& append(const String& other);

    static uint64_t created() { return created_.load(std::memory_order_relaxed); }
    static int64_t alive() { return alive_.load(std::memory_order_relaxed); }

private:
    static void countCreation();

    int32_t* data_ = nullptr;
    int length_ = 0;
    int capacity_ = 0;
    int increment_ = 16;

    static std::atomic<uint64_t> created_;
    static std::atomic<int64_t> alive_;
    static std::atomic<int64_t> watermark_;
};
