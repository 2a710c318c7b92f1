// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <string>

// The languages of a request's "Accept-Language" header: at most 20
// entries, each a language of two lower-case letters, a country of two
// upper-case letters or two blanks, and a quality 0..100, kept sorted by
// quality, highest first (equal qualities in the order of arrival). It
// also picks the language variant of the pages a request is answered with,
// and the language the client application is offered in. One per request,
// owned by it.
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

    // The content of the best language variant of path (index_de.html for
    // a visitor who prefers German, when it exists); a name that carries a
    // language already is read as it is, and one ending in "_en" that does
    // not exist is read without it (path changes then). Records the
    // modification time of the file read. Throws Exception* "Cannot open " +
    // path.
    std::string loadPage(std::string& path);
    // Whether loadPage(path) finds a file to read.
    bool hasPage(const std::string& path) const;
    // loadPage for a part that may be missing: "" then.
    std::string loadOptional(std::string path);
    // The modification time of the file loadPage read last (0 unknown).
    time_t lastModified() const { return lastModified_; }
    // The first language of the request in which the client application has
    // its messages (httpDir/Fennecraft/i18n/Messages_ll[_CC].properties),
    // chosen on first use; "" when none.
    const std::string& language(const std::string& httpDir);
    const std::string& country(const std::string& httpDir);
    // All languages of the request as ll or ll_CC, joined by ", ".
    std::string locales() const;

private:
    static int lowerLetter(char c);
    static int upperLetter(char c);
    static int quality(const std::string& token, size_t from);
    std::string read(const std::string& path);
    // The file loadPage(path) reads; replacesPath when it becomes the path.
    std::string variantOf(const std::string& path, bool& replacesPath) const;
    void chooseLanguage(const std::string& httpDir);

    Entry entries_[kMaxEntries];
    int count_ = 0;
    time_t lastModified_ = 0;
    bool chosen_ = false;
    std::string language_;
    std::string country_;
};
