// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/pages/Translation.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "core/Exception.h"
#include "core/HtmlText.h"
#include "web/pages/AcceptLanguage.h"
#include "web/http/RegularFile.h"

namespace {

// Turns the phrases of a page, each enclosed in a pair of tags, into the visitor's language. A
// constructor fills files_ once, and find() asks those files in that order, so an earlier file
// wins over a later one. translate() walks the page and calls find() for each tag pair it meets.
// The parsed files come from cached(), whose map is shared by the whole process under a mutex.
// marked() is the step before: it puts the tags into a text so that a later translate() can find
// its phrases.
const std::string kOpen = "<i18n>";
const std::string kClose = "</i18n>";

// A word of a phrase: a letter, then letters, digits and the punctuation
// of a sentence ("and/or" too); anything else in a word makes it a value,
// as does a path, which starts with "/".
bool isPhraseWord(const std::string& word) {
    // The cast is needed because a plain char may be negative for bytes above 0x7F, which
    // std::isalpha does not accept.
    if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0]))) return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr(".,;:!?'-+/", c) == nullptr) return false;
    return true;
}

}  // namespace

std::string Translation::marked(const std::string& text) {
    std::vector<std::string> words;
    // Two blanks in a row give an empty word, which is no phrase word, so the spacing of the text
    // survives the joining below.
    for (size_t pos = 0;;) {
        size_t end = text.find(' ', pos);
        words.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    std::string out;
    for (size_t i = 0; i < words.size();) {
        if (i > 0) out += ' ';
        if (!isPhraseWord(words[i])) {
            out += HtmlText::escape(words[i++]);
            continue;
        }
        // The run ends at the first value: "track 12 is done" gives the phrase "track", the value
        // 12 and the phrase "is done". A phrase goes out unescaped, since its words can hold no
        // angle bracket, ampersand or double quote.
        std::string phrase = words[i++];
        while (i < words.size() && isPhraseWord(words[i])) phrase += ' ' + words[i++];
        out += kOpen + phrase + kClose;
    }
    return out;
}

Translation::Translation(const std::string& httpDir, const AcceptLanguage& languages) {
    for (int i = 0; i < languages.count(); ++i) {
        std::string locale = languages.locale(i);
        bool found = addFile(httpDir + "/messages_" + locale);
        // The size is 1 only right after the first file was added, so a less preferred language
        // cannot change language_.
        if (found && files_.size() == 1) language_ = locale.substr(0, 2);
        if (locale == "en") break;
    }
    addFile(httpDir + "/messages");
}

Translation::Translation(std::vector<MessageFile> files) {
    for (MessageFile& file : files) files_.push_back(std::make_shared<const MessageFile>(std::move(file)));
}

std::shared_ptr<const MessageFile> Translation::cached(const std::string& path) {
    struct Entry {
        time_t modified;
        off_t size;
        std::shared_ptr<const MessageFile> file;
    };
    static std::mutex lock;
    static std::map<std::string, Entry> cache;
    struct stat st;
    // a missing message file leaves its phrases untranslated
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = cache.find(path);
        if (it != cache.end() && it->second.modified == st.st_mtime && it->second.size == st.st_size)
            return it->second.file;
    }
    std::shared_ptr<const MessageFile> file;
    try {
        RegularFile text(path);
        file = std::make_shared<const MessageFile>(text.readAll());
    } catch (Exception* e) {
        // A failed read is not cached, so the next page tries the file again.
        ExceptionPtr owned(e);
        return nullptr;
    }
    // The file was parsed without the lock, so two threads may both have read it; the later one
    // replaces the entry. Pages that hold the replaced file keep it alive through their
    // shared_ptr.
    std::lock_guard<std::mutex> guard(lock);
    cache[path] = Entry{st.st_mtime, st.st_size, file};
    return file;
}

bool Translation::addFile(const std::string& path) {
    std::shared_ptr<const MessageFile> file = cached(path);
    if (file) files_.push_back(file);
    return file != nullptr;
}

const std::string* Translation::find(const std::string& phrase) const {
    for (const auto& file : files_)
        if (const std::string* text = file->find(phrase)) return text;
    return nullptr;
}

void Translation::translate(std::string& page) const {
    std::string out;
    out.reserve(page.size());
    size_t from = 0;
    for (int n = 0; n < kMaxTags; ++n) {
        size_t open = page.find(kOpen, from);
        if (open == std::string::npos) break;
        out.append(page, from, open - from);
        from = open + kOpen.size();
        size_t close = page.find(kClose, from);
        // Here from is already past the opening tag, so a tag that is never closed is dropped and
        // the text after it is kept.
        if (close == std::string::npos) break;
        std::string phrase = page.substr(from, close - from);
        const std::string* text = find(phrase);
        // The translation goes in as it is, and the search goes on behind the closing tag, so tags
        // inside a translation are not replaced.
        out += text != nullptr ? *text : phrase;
        from = close + kClose.size();
    }
    out.append(page, from, std::string::npos);
    page.swap(out);
}
