#pragma once

#include <string>

// The languages of a request's "Accept-Language" header: at most 20
// entries, each a language of two lower-case letters, a country of two
// upper-case letters or two blanks, and a quality 0..100, kept sorted by
// quality, highest first (equal qualities in the order of arrival). One
// per request, owned by it.
class AcceptLanguage {
public:
    static constexpr int kMaxEntries = 20;

    struct Entry {
        char code[4];  // language, then country or two blanks
        int quality;
    };

    AcceptLanguage();
    ~AcceptLanguage();
    AcceptLanguage(const AcceptLanguage&) = delete;
    AcceptLanguage& operator=(const AcceptLanguage&) = delete;

    // One word of the header value, such as "de-de" or "en;q=0.5"; words
    // that name no language are ignored.
    void add(const std::string& token);

    int count() const { return count_; }
    const Entry& entry(int index) const { return entries_[index]; }
    // "de" or "de_DE".
    std::string locale(int index) const;

private:
    static int lowerLetter(char c);
    static int upperLetter(char c);
    static int quality(const std::string& token, size_t from);

    Entry entries_[kMaxEntries];
    int count_ = 0;
};
