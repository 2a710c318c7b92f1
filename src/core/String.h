// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/Object.h"
#include "core/StringBuffer.h"

// Text value of the server. Strings are built by appending to the shared,
// always-empty String::tmp(): the first append yields a new *temporary*
// String, later appends change it in place, so an expression such as
//   String::tmp()->append("Connection ")->append(n)->append(" accepted")
// gives one temporary. An operation that receives a temporary consumes it:
// it stores it (log calls, take) or deletes it (append, free). No temporary
// outlives the statement that built it.
class String : public Object {
public:
    String();
    String(const char* text);  // NOLINT: implicit on purpose, like a literal
    String(const char* text, int length);
    String(const std::string& text);  // NOLINT
    String(const String& other);
    String(String&& other) noexcept;
    explicit String(const StringBuffer& buffer);
    // Takes over a temporary (its buffer moves here and it is deleted); a
    // non-temporary is copied and left alone.
    explicit String(String* temporary);
    ~String() override;

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);
    String& take(String* temporary);

    // The shared empty string; appending to it yields a temporary.
    static String* tmp();

    String* append(const char* text);
    String* append(const char* text, int count);
    String* append(char c);
    String* append(int value);
    String* append(long value);
    String* append(long long value);
    String* append(unsigned value) { return append(static_cast<long long>(value)); }
    String* append(unsigned long value) { return append(static_cast<long long>(value)); }
    String* append(const String& other);
    String* append(const std::string& other) { return append(other.data(), static_cast<int>(other.size())); }
    // Appends and consumes a temporary; a non-temporary is only read.
    String* append(String* other);

    int length() const { return buffer_->length(); }
    bool isEmpty() const { return buffer_->length() == 0; }
    int charAt(int index) const;
    String substring(int from) const;
    String substring(int from, int to) const;
    int indexOf(const char* text, int from = 0) const;
    int indexOf(char c, int from = 0) const;
    int lastIndexOf(const char* text) const;
    bool equals(const char* text) const;
    bool equals(const String& other) const;
    bool equalsIgnoreCase(const char* text) const;
    bool startsWith(const char* text) const;
    bool endsWith(const char* text) const;
    // As strcmp on the byte text.
    int compare(const char* text) const;
    String replace(char from, char to) const;
    String toLowerCase() const;
    static String valueOf(int value);
    static String valueOf(long long value);

    // Byte text, built on demand and cached until the next change.
    const char* cText() const;
    std::string str() const;

    bool isTemporary() const { return temporary_; }
    bool isValid() const { return marker_ == kMarker; }
    // Deletes a temporary; a non-temporary is logged and left in place.
    void free();

    bool instanceOf(const char* className) const override;
    String* toString() const override;

    StringBuffer& buffer();
    const StringBuffer& buffer() const { return *buffer_; }

private:
    static constexpr uint32_t kMarker = 0x53545247;
    struct SharedTag {};
    explicit String(SharedTag);
    // The String an append works on: a new temporary when this is the shared one.
    String* target();
    void changed();

    StringBuffer* buffer_;
    // Made on the first cText() and kept until the text changes; threads
    // that read a String nobody changes (a configuration value, a device
    // record) may ask for it at the same time, so it is installed once.
    mutable std::atomic<char*> cText_{nullptr};
    bool temporary_ = false;
    bool shared_ = false;
    uint32_t marker_ = kMarker;
};

inline bool operator==(const String& a, const char* b) {
    return a.equals(b);
}
inline bool operator==(const String& a, const String& b) {
    return a.equals(b);
}
inline bool operator!=(const String& a, const char* b) {
    return !a.equals(b);
}
