// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class ByteSource;

// Splits an HTTP request into words and line ends. A word is a run of bytes
// above the blank, or a single ":" or ","; bytes 1 to 32 other than CR and
// LF separate words; CR LF, a lone LF and a lone CR each end a line. The
// tokenizer reads from a source it does not own and takes no byte past the
// token it returns, so what follows the request stays in the source.
class HTTPTokenizer {
public:
    enum Kind { END = 0, EOL = 1, WORD = 3 };
    // A longer run of bytes is split into words of this length.
    static constexpr size_t kMaxWord = 1024;

    explicit HTTPTokenizer(ByteSource& in);

    // END (also when the input ends inside a word, which is dropped), EOL or
    // WORD with its text in token().
    int nextToken();
    const std::string& token() const { return token_; }
    // True when the last word stopped at kMaxWord with more of it to come.
    bool cut() const { return cut_; }

private:
    static bool isWordByte(int c);

    ByteSource& in_;
    std::string token_;
    bool cut_ = false;
};
