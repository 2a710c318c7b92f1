// SPDX-License-Identifier: GPL-2.0-or-later
#include "JsonValue.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ClientConnection.h"
#include "core/Utf8.h"

// Parses JSON text by recursive descent into a tree of JsonValue. value() looks at the first
// character and hands over to object(), array() or string(), which call back into it for nested
// values; all of them advance the shared position pos_. Any error throws a ClientError with that
// position, so no partial tree is returned. Lookups in the finished tree do not throw for missing
// names.
class JsonValue::Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    JsonValue document() {
        JsonValue v = value(0);
        blanks();
        // Only blanks may follow the value: "{} x" fails.
        if (pos_ != text_.size()) fail();
        return v;
    }

private:
    // Bounds the recursion, so that deeply nested input cannot exhaust the stack. The outermost
    // value has depth 0; one at depth 65 fails.
    static constexpr int kMaxDepth = 64;

    [[noreturn]] void fail() const {
        throw ClientError("the server's status is not valid JSON (at byte " + std::to_string(pos_) + ")");
    }
    void blanks() {
        while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr) ++pos_;
    }
    // Blanks are skipped even when c is not found, so a failed take() may still move pos_.
    bool take(char c) {
        blanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool word(const char* w) {
        size_t n = std::strlen(w);
        if (text_.compare(pos_, n, w) != 0) return false;
        pos_ += n;
        return true;
    }
    JsonValue value(int depth) {
        if (depth > kMaxDepth) fail();
        blanks();
        JsonValue v;
        if (pos_ >= text_.size()) fail();
        char c = text_[pos_];
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') {
            v.kind_ = STRING;
            // string() expects pos_ on the opening quote and leaves it after the closing one.
            v.text_ = string();
        } else if (word("null")) {
        } else if (word("true")) {
            v.kind_ = BOOLEAN;
            v.truth_ = true;
        } else if (word("false")) {
            v.kind_ = BOOLEAN;
        } else {
            const char* start = text_.c_str() + pos_;
            char* end = nullptr;
            // strtod finds the end of the number itself; no progress means that the text is no
            // value at all.
            v.number_ = std::strtod(start, &end);
            if (end == start) fail();
            pos_ += static_cast<size_t>(end - start);
            v.kind_ = NUMBER;
        }
        return v;
    }
    JsonValue array(int depth) {
        JsonValue v;
        v.kind_ = ARRAY;
        ++pos_;
        if (take(']')) return v;
        // The empty array is already handled, so a value must follow here and after each comma:
        // "[1,]" fails.
        do v.items_.push_back(value(depth + 1));
        while (take(','));
        if (!take(']')) fail();
        return v;
    }
    JsonValue object(int depth) {
        JsonValue v;
        v.kind_ = OBJECT;
        ++pos_;
        if (take('}')) return v;
        do {
            blanks();
            if (pos_ >= text_.size() || text_[pos_] != '"') fail();
            std::string name = string();
            if (!take(':')) fail();
            // When a name occurs twice, the later value replaces the earlier one.
            v.members_[name] = value(depth + 1);
        } while (take(','));
        if (!take('}')) fail();
        return v;
    }
    std::string string() {
        std::string out;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) fail();
            char e = text_[pos_++];
            static const char kPlain[] = "\"\\/";
            if (std::strchr(kPlain, e) != nullptr)
                out += e;
            else if (e == 'n')
                out += '\n';
            else if (e == 't')
                out += '\t';
            else if (e == 'r')
                out += '\r';
            else if (e == 'b')
                out += '\b';
            else if (e == 'f')
                out += '\f';
            else if (e == 'u' && pos_ + 4 <= text_.size()) {
                char* end = nullptr;
                std::string hex = text_.substr(pos_, 4);
                unsigned code = static_cast<unsigned>(std::strtoul(hex.c_str(), &end, 16));
                // All four characters must be hex digits: "00e9" gives 233, while "00g1" stops
                // after two and fails.
                if (end != hex.c_str() + 4) fail();
                pos_ += 4;
                out += Utf8::of(code);
            } else {
                fail();
            }
        }
        // The loop also ends when the text runs out before a closing quote.
        if (pos_ >= text_.size()) fail();
        ++pos_;
        return out;
    }

    // A reference, not a copy: the text must outlive the reader, as it does in parse().
    const std::string& text_;
    size_t pos_ = 0;
};

JsonValue JsonValue::parse(const std::string& text) {
    return Reader(text).document();
}

// A missing name yields one shared default value that lives until the program ends, so lookups can
// be chained, as in v["a"]["b"], without testing each step.
const JsonValue& JsonValue::operator[](const std::string& name) const {
    static const JsonValue kNull;
    auto it = members_.find(name);
    return it == members_.end() ? kNull : it->second;
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives "3". Other kinds give "".
std::string JsonValue::integerText() const {
    if (kind_ != NUMBER) return "";
    return std::to_string(static_cast<long long>(std::llround(number_)));
}
