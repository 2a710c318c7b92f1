// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/api/ApiFields.h"

#include <cctype>

#include "core/HexDigit.h"
#include "core/TextMatch.h"
#include "core/Utf8.h"

namespace {

// A reader over one JSON text: the position moves only forward.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    void skipBlanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    // Skips blanks in any case but moves past c only when it is there, so a caller can try one
    // character and then another at the same place.
    bool take(char c) {
        skipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool atEnd() {
        skipBlanks();
        return pos_ == text_.size();
    }
    // On false, out may hold the part read so far and the position is somewhere inside the string;
    // callers give up on the whole text then.
    bool string(std::string& out) {
        if (!take('"')) return false;
        out.clear();
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') return true;
            // JSON allows control characters in a string only as escapes. The cast keeps bytes of
            // UTF-8 letters from comparing as negative.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return false;
            char e = text_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                if (!unicode(out)) return false;
                break;
            default: return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    bool startsString() {
        skipBlanks();
        return pos_ < text_.size() && text_[pos_] == '"';
    }
    // A number, true, false or null, as its text.
    bool bare(std::string& out) {
        skipBlanks();
        size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '-' ||
                                       text_[pos_] == '+' || text_[pos_] == '.'))
            ++pos_;
        // The run ends at the first byte that is not a letter, a digit, "-", "+" or ".". A "{" or
        // "[" therefore gives an empty text and false, which keeps nested values out.
        out = text_.substr(start, pos_ - start);
        return !out.empty();
    }

private:
    bool hex4(unsigned long& value) {
        // pos_ never passes the end of the text, so the subtraction cannot wrap.
        if (text_.size() - pos_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            int h = HexDigit::value(text_[pos_++]);
            if (h < 0) return false;
            // The first digit weighs most: "00e9" goes 0, 0, 14 and then 14 * 16 + 9 = 233.
            value = value * 16 + static_cast<unsigned long>(h);
        }
        return true;
    }
    bool unicode(std::string& out) {
        unsigned long code = 0;
        if (!hex4(code)) return false;
        // A low surrogate is valid only as the second half of a pair, which the next block reads.
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned long low = 0;
            if (text_.compare(pos_, 2, "\\u") != 0) return false;
            pos_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        out += Utf8::of(static_cast<unsigned>(code));
        return true;
    }

    // Held by reference: the text must outlive the reader.
    const std::string& text_;
    size_t pos_ = 0;
};

}  // namespace

bool ApiFields::parse(const std::string& body, const std::string& contentType, Fields& fields) {
    if (body.empty()) return true;
    if (TextMatch::beginsWith(contentType, "application/json")) return parseJson(body, fields);
    return parseForm(body, fields);
}

bool ApiFields::parseJson(const std::string& body, Fields& fields) {
    JsonReader json(body);
    if (!json.take('{')) return false;
    // The empty object is taken here because the loop insists on a name. For the same reason a
    // comma before the closing brace is refused.
    if (json.take('}')) return json.atEnd();
    do {
        std::string name, value;
        if (!json.string(name) || !json.take(':')) return false;
        if (!(json.startsString() ? json.string(value) : json.bare(value))) return false;
        // Checked before storing, so with kMaxFields names present even a repeated one is refused.
        // Below that a repeated name replaces the earlier value: {"a":1,"a":2} leaves "2".
        if (fields.size() >= kMaxFields) return false;
        fields[name] = value;
    } while (json.take(','));
    // Anything but blanks after the closing brace makes the body malformed.
    return json.take('}') && json.atEnd();
}

std::string ApiFields::percentDecoded(const std::string& text, bool plusIsBlank) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plusIsBlank) {
            // A "%" without two hex digits after it falls through to the last branch and stays as
            // it is.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexDigit::value(text[i + 1]) >= 0 &&
                   HexDigit::value(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit::value(text[i + 1]) * 16 + HexDigit::value(text[i + 2]));
            // Skips the two digits so that nothing is decoded twice: "%2541" becomes "%41", not
            // "A".
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

bool ApiFields::parseForm(const std::string& body, Fields& fields) {
    size_t start = 0;
    // The last field sets start to one past body.size(), which ends the loop. Empty fields, as in
    // "a=1&&b=2" or after a final "&", are passed over.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string field = body.substr(start, end - start);
        if (!field.empty()) {
            if (fields.size() >= kMaxFields) return false;
            // Splitting comes before decoding, so an encoded separator stays data: "a=b%26c" gives
            // a the value "b&c". Only the first "=" splits, and a field without one is a name with
            // an empty value.
            size_t eq = field.find('=');
            std::string name = percentDecoded(field.substr(0, eq), true);
            fields[name] = eq == std::string::npos ? "" : percentDecoded(field.substr(eq + 1), true);
        }
        start = end + 1;
    }
    return true;
}
