// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/String.h"

#include <cstring>
#include <strings.h>

#include "core/Log.h"

String::String() : buffer_(new StringBuffer(0, 16)) {}

String::String(const char* text) : String() {
    buffer_->append(text);
}

String::String(const char* text, int length) : String() {
    buffer_->append(text, length);
}

String::String(const std::string& text) : String(text.data(), static_cast<int>(text.size())) {}

String::String(const String& other) : buffer_(new StringBuffer(0, 16)) {
    buffer_->append(*other.buffer_);
}

// The source gets a new empty buffer, so it stays usable; its cached bytes describe the moved text
// and are dropped.
String::String(String&& other) noexcept : buffer_(other.buffer_) {
    other.buffer_ = new StringBuffer(0, 16);
    other.changed();
}

String::String(const StringBuffer& buffer) : String() {
    buffer_->append(buffer);
}

String::String(String* temporary) : String() {
    take(temporary);
}

String::String(SharedTag) : String() {
    shared_ = true;
}

String::~String() {
    // Without the marker no member is touched: buffer and cached text are left unfreed.
    if (marker_ != kMarker) {
        Log::toDefault(1, "tried to free invalid String");
        return;
    }
    delete buffer_;
    delete[] cText_.load();
    marker_ = 0;
}

String& String::operator=(const String& other) {
    // Assigning to the shared string does nothing, which keeps it empty for the next expression.
    if (this != &other && !shared_) {
        buffer_->clear();
        buffer_->append(*other.buffer_);
        changed();
    }
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other && !shared_) {
        // The old text ends up in other, so both cached texts are out of date.
        std::swap(buffer_, other.buffer_);
        changed();
        other.changed();
    }
    return *this;
}

String& String::operator=(const char* text) {
    if (!shared_) {
        buffer_->clear();
        buffer_->append(text);
        changed();
    }
    return *this;
}

String& String::take(String* temporary) {
    if (temporary == nullptr || temporary == this) return *this;
    if (temporary->temporary_) {
        // After the swap the temporary holds our old buffer, and deleting it frees that too. The
        // caller's pointer is dead afterwards.
        std::swap(buffer_, temporary->buffer_);
        delete temporary;
        changed();
    } else {
        *this = *temporary;
    }
    return *this;
}

String* String::tmp() {
    // Initialised once, even when several threads arrive together.
    static String shared{SharedTag{}};
    return &shared;
}

String* String::target() {
    if (!shared_) return this;
    auto* fresh = new String();
    // The mark lets a later take, append or free delete this String.
    fresh->temporary_ = true;
    return fresh;
}

void String::changed() {
    // Pointers returned by an earlier cText() are invalid from here on.
    delete[] cText_.exchange(nullptr);
}

String* String::append(const char* text) {
    String* s = target();
    s->buffer_->append(text);
    s->changed();
    return s;
}

String* String::append(const char* text, int count) {
    String* s = target();
    s->buffer_->append(text, count);
    s->changed();
    return s;
}

String* String::append(char c) {
    String* s = target();
    s->buffer_->append(c);
    s->changed();
    return s;
}

String* String::append(int value) {
    return append(static_cast<long long>(value));
}

String* String::append(long value) {
    return append(static_cast<long long>(value));
}

String* String::append(long long value) {
    String* s = target();
    s->buffer_->append(value);
    s->changed();
    return s;
}

String* String::append(const String& other) {
    String* s = target();
    s->buffer_->append(*other.buffer_);
    s->changed();
    return s;
}

String* String::append(String* other) {
    if (other == nullptr) return append("<null>");
    String* s = target();
    // other is deleted only after its text was copied. A temporary appended to itself is also the
    // result, so it must survive.
    s->buffer_->append(*other->buffer_);
    s->changed();
    if (other->temporary_ && other != s) delete other;
    return s;
}

// Codes are sign-extended bytes: byte 0xE9 comes back as -23. An index outside the text throws.
int String::charAt(int index) const {
    return buffer_->charAt(index);
}

String String::substring(int from) const {
    return buffer_->substring(from, buffer_->length());
}

String String::substring(int from, int to) const {
    return buffer_->substring(from, to);
}

int String::indexOf(const char* text, int from) const {
    const char* hay = cText();
    int len = length();
    if (from < 0) from = 0;
    // Keeps the search start within the text; from equal to the length can only match an empty
    // text.
    if (from > len) return -1;
    const char* hit = std::strstr(hay + from, text);
    return hit == nullptr ? -1 : static_cast<int>(hit - hay);
}

// The signed cast matches how the buffer stores bytes, also where plain char is unsigned.
int String::indexOf(char c, int from) const {
    const int32_t* d = buffer_->data();
    for (int i = from < 0 ? 0 : from; i < length(); ++i)
        if (d[i] == static_cast<signed char>(c)) return i;
    return -1;
}

int String::lastIndexOf(const char* text) const {
    const char* hay = cText();
    int n = static_cast<int>(std::strlen(text));
    // Tries the last possible start first: "bc" in "abcabc" begins at 6 - 2 = 4 and matches there.
    // A longer text gives a negative start and so -1.
    for (int i = length() - n; i >= 0; --i)
        if (std::strncmp(hay + i, text, n) == 0) return i;
    return -1;
}

bool String::equals(const char* text) const {
    return text != nullptr && std::strcmp(cText(), text) == 0;
}

bool String::equals(const String& other) const {
    return std::strcmp(cText(), other.cText()) == 0;
}

bool String::equalsIgnoreCase(const char* text) const {
    return text != nullptr && strcasecmp(cText(), text) == 0;
}

bool String::startsWith(const char* text) const {
    return std::strncmp(cText(), text, std::strlen(text)) == 0;
}

bool String::endsWith(const char* text) const {
    int n = static_cast<int>(std::strlen(text));
    // The length test comes first, else the pointer could lie before the text.
    return n <= length() && std::strcmp(cText() + length() - n, text) == 0;
}

int String::compare(const char* text) const {
    return std::strcmp(cText(), text);
}

String String::replace(char from, char to) const {
    String result(*this);
    // buffer() drops the cached bytes once; the loop may then write directly, as no byte text is
    // built meanwhile.
    StringBuffer& b = result.buffer();
    for (int i = 0; i < b.length(); ++i)
        if (b.charAt(i) == static_cast<signed char>(from)) b.setCharAt(i, static_cast<signed char>(to));
    return result;
}

String String::toLowerCase() const {
    String result(*this);
    StringBuffer& b = result.buffer();
    for (int i = 0; i < b.length(); ++i) {
        int c = b.charAt(i);
        // Only ASCII capitals change: 'Q' is 81 - 65 + 97 = 113, 'q'. Other codes, negative ones
        // included, stay.
        if (c >= 'A' && c <= 'Z') b.setCharAt(i, c - 'A' + 'a');
    }
    return result;
}

String String::valueOf(int value) {
    return valueOf(static_cast<long long>(value));
}

String String::valueOf(long long value) {
    String s;
    // s is not the shared string, so the append changes it in place and the result can be ignored.
    s.append(value);
    return s;
}

const char* String::cText() const {
    char* text = cText_.load(std::memory_order_acquire);
    if (text != nullptr) return text;
    int n = buffer_->length();
    char* fresh = new char[n + 1];
    const int32_t* d = buffer_->data();
    for (int i = 0; i < n; ++i) fresh[i] = static_cast<char>(d[i]);
    fresh[n] = '\0';
    // Release and acquire ordering make the bytes visible to a thread that sees the pointer. On
    // failure, text receives the pointer already installed.
    if (cText_.compare_exchange_strong(text, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) return fresh;
    // another reader installed the same text first
    delete[] fresh;
    return text;
}

std::string String::str() const {
    // The explicit length keeps zero bytes inside the text.
    return std::string(cText(), static_cast<size_t>(length()));
}

void String::free() {
    if (temporary_) {
        delete this;
        return;
    }
    // Appending *this as a reference copies the text, so this String is not consumed by its own
    // message.
    Log::toDefault(1, String::tmp()->append("String::free: non-tmp string: <")->append(*this)->append(">"));
}

bool String::instanceOf(const char* className) const {
    return className != nullptr && (std::strcmp(className, "String") == 0 || Object::instanceOf(className));
}

// The caller owns the copy. It is not marked temporary, so append and free will not delete it.
String* String::toString() const {
    return new String(*this);
}

StringBuffer& String::buffer() {
    // Done before the reference is handed out. After a cText() call, fetch the buffer again before
    // writing, or the cached bytes stay old.
    changed();
    return *buffer_;
}
