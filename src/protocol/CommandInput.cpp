// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/CommandInput.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Exception.h"
#include "net/InputStream.h"

namespace {

// Collects the first words of a line a byte at a time.
class WordKeeper {
public:
    // Must be given the bytes in line order. The first NUL, CR or LF, or the start of a seventh
    // word, ends the collecting for good, and later bytes are ignored.
    void add(unsigned char c) {
        if (ended_) return;
        if (c == 0 || c == '\r' || c == '\n') {
            ended_ = true;
            return;
        }
        if (c == ' ') {
            inWord_ = false;
            return;
        }
        if (!inWord_) {
            inWord_ = true;
            if (words_ == CommandInput::kKeptWords) {
                ended_ = true;
                return;
            }
            ++words_;
            length_ = 0;
            // The separating blank is added only when a further word starts, so leading, repeated
            // and trailing blanks leave no trace.
            if (!text_.empty()) text_ += ' ';
        }
        if (length_ < CommandInput::kKeptWordLength) text_ += static_cast<char>(c);
        // The 41st byte of a word (length_ is then 40) adds the one "~". As length_ goes on
        // counting, later bytes add nothing, and a word of exactly 40 bytes stays unmarked.
        if (length_ == CommandInput::kKeptWordLength) text_ += '~';
        ++length_;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    int words_ = 0;
    int length_ = 0;
    bool inWord_ = false;
    bool ended_ = false;
};

void copyOut(const std::string& text, char* buffer) {
    std::memset(buffer, 0, CommandInput::kBufferSize);
    std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<size_t>(CommandInput::kBufferSize - 1)));
}

}  // namespace

CommandInput::Read CommandInput::readLine(InputStream& in, char* buffer) {
    // Cleared so that nothing of an earlier line (a password, say) is left
    // behind the new one, where the record of unknown commands would keep it.
    std::memset(buffer, 0, kBufferSize);
    try {
        int stored = 0;
        for (;;) {
            int c = in.read();
            if (c < 0) return stored == 0 ? Read::END : Read::LINE;
            if (c == '\n') return Read::LINE;
            // At most 1,023 bytes are stored, so the last byte stays the NUL set by memset.
            if (stored < kBufferSize - 1) {
                buffer[stored++] = static_cast<char>(c);
                continue;
            }
            // One byte past a full buffer: only the line end may come here.
            if (c == '\r') {
                int next = in.read();
                if (next < 0 || next == '\n') return Read::LINE;
            }
            // The byte read after a CR need not be passed on, since the CR itself ends the keeper.
            skipRest(in, buffer, stored, static_cast<unsigned char>(c), buffer);
            return Read::TOO_LONG;
        }
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        // A failed read gives END even when part of a line is already stored, so a half-received
        // command is not reported as a line.
        return Read::END;
    }
}

void CommandInput::skipRest(InputStream& in, const char* head, int length, unsigned char next, char* buffer) {
    WordKeeper keeper;
    for (int i = 0; i < length; ++i) keeper.add(static_cast<unsigned char>(head[i]));
    keeper.add(next);
    for (;;) {
        int c = in.read();
        if (c < 0 || c == '\n') break;
        keeper.add(static_cast<unsigned char>(c));
    }
    // Must come last: readLine passes the same memory as head and buffer, so the first bytes have
    // to be in the keeper before they are overwritten.
    copyOut(keeper.text(), buffer);
}

void CommandInput::cut(char* line) {
    line[std::strcspn(line, "\r\n")] = '\0';
}

// Reads the bytes as unsigned, because with a signed char 128 to 255 would be negative and count
// as below 32. CR and LF count as control characters too, so cut has to run first.
bool CommandInput::hasControlCharacters(const char* line) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p != 0; ++p)
        if (*p < 32) return true;
    return false;
}
