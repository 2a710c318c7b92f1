/*
 * Replaces the phrases that a page marks with i18n tags by their text in the reader's languages.
 * The constructor loads the message files in order of preference and the one without a suffix
 * last; find() asks them in that order, so the first file that knows a phrase decides. translate()
 * edits the page in place.
 */
#include "web/Translation.h"

#include <memory>

#include "core/Exception.h"
#include "web/AcceptLanguage.h"
#include "web/RegularFile.h"

namespace {

const std::string kOpen = "<i18n>";
const std::string kClose = "</i18n>";

}  // namespace

Translation::Translation(const std::string& httpDir, const AcceptLanguage& languages) {
    for (int i = 0; i < languages.count(); ++i) {
        std::string locale = languages.locale(i);
        addFile(httpDir + "/messages_" + locale);
        // Languages ranked after "en" are not loaded, but the file without a suffix still is.
        if (locale == "en") break;
    }
    addFile(httpDir + "/messages");
}

void Translation::addFile(const std::string& path) {
    try {
        RegularFile file(path);
        files_.emplace_back(file.readAll());
    } catch (Exception* e) {
        // a missing message file leaves its phrases untranslated
        ExceptionPtr owned(e);
    }
}

const std::string* Translation::find(const std::string& phrase) const {
    for (const MessageFile& file : files_)
        if (const std::string* text = file.find(phrase)) return text;
    return nullptr;
}

void Translation::translate(std::string& page) const {
    size_t from = 0;
    for (int n = 0; n < kMaxTags; ++n) {
        size_t open = page.find(kOpen, from);
        if (open == std::string::npos) return;
        page.erase(open, kOpen.size());
        size_t close = page.find(kClose, open);
        if (close == std::string::npos) return;
        page.erase(close, kClose.size());
        // With both tags erased, the phrase lies between open and close: "a<i18n>Hi</i18n>" has
        // become "aHi", with open 1, close 3 and length 2.
        size_t length = close - open;
        if (const std::string* text = find(page.substr(open, length))) {
            page.replace(open, length, *text);
            length = text->size();
        }
        // Going on behind the inserted text means that tags inside a translation are not looked up
        // again.
        from = open + length;
    }
}
