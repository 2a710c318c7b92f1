// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/pages/AcceptLanguage.h"

#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "web/http/RegularFile.h"

AcceptLanguage::AcceptLanguage() {
    debug("AcceptLanguage", "()");
}

AcceptLanguage::~AcceptLanguage() {
    debugf("AcceptLanguage", "~() count = %d", count_);
}

// The letter a..z the byte stands for in either case, or -1.
int AcceptLanguage::lowerLetter(char c) {
    int l = static_cast<unsigned char>(c);
    if (l < 'a') l += 32;
    return l >= 'a' && l <= 'z' ? l : -1;
}

int AcceptLanguage::upperLetter(char c) {
    int u = static_cast<unsigned char>(c);
    if (u > 'Z') u -= 32;
    return u >= 'A' && u <= 'Z' ? u : -1;
}

// The quality of ";q=..." at from: q=0.8 is 80, q=0.75 is 75, q=1 is 100.
int AcceptLanguage::quality(const std::string& token, size_t from) {
    if (token.compare(from, 3, ";q=") != 0) return 100;
    size_t p = from + 3;
    size_t zeros = p;
    while (p < token.size() && token[p] == '0') ++p;
    bool isDigit1 = p + 1 < token.size() && token[p] == '.' && token[p + 1] >= '0' && token[p + 1] <= '9';
    if (!isDigit1) {
        // q=0 means "not acceptable": lowest quality, not the highest.
        return p > zeros ? 0 : 100;
    }
    int q = (token[p + 1] - '0') * 10;
    if (p + 2 < token.size() && token[p + 2] >= '0' && token[p + 2] <= '9') q += token[p + 2] - '0';
    return q;
}

void AcceptLanguage::add(const std::string& token) {
    if (count_ >= kMaxEntries || token.size() < 2) return;
    Entry e;
    int l0 = lowerLetter(token[0]);
    int l1 = lowerLetter(token[1]);
    if (l0 < 0 || l1 < 0) return;
    e.code[0] = static_cast<char>(l0);
    e.code[1] = static_cast<char>(l1);
    e.code[2] = e.code[3] = ' ';
    size_t rest = 2;
    if (token.size() > 4 && (token[2] == '-' || token[2] == '_')) {
        int c0 = upperLetter(token[3]);
        int c1 = upperLetter(token[4]);
        if (c0 < 0 || c1 < 0) return;
        e.code[2] = static_cast<char>(c0);
        e.code[3] = static_cast<char>(c1);
        rest = 5;
    }
    e.quality = quality(token, rest);
    int at = 0;
    while (at < count_ && entries_[at].quality >= e.quality) ++at;
    for (int i = count_; i > at; --i) entries_[i] = entries_[i - 1];
    entries_[at] = e;
    ++count_;
    debugf("AcceptLanguage", "%c%c%c%c %d", e.code[0], e.code[1], e.code[2], e.code[3], e.quality);
}

std::string AcceptLanguage::locale(int index) const {
    const Entry& e = entries_[index];
    std::string text(e.code, 2);
    if (e.code[2] != ' ') text.append("_").append(e.code + 2, 2);
    return text;
}

std::string AcceptLanguage::locales() const {
    std::string text;
    for (int i = 0; i < count_; ++i) text += (i > 0 ? ", " : "") + locale(i);
    return text;
}

std::string AcceptLanguage::read(const std::string& path) {
    RegularFile file(path);
    lastModified_ = file.modified();
    return file.readAll();
}

std::string AcceptLanguage::variantOf(const std::string& path, bool& replacesPath) const {
    replacesPath = false;
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // Only a dot of the file name starts an extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    bool hasLanguage = dot >= 3 && path[dot - 3] == '_' && (slash == std::string::npos || dot - 3 > slash);
    if (hasLanguage) {
        replacesPath = true;
        size_t en = path.find("_en.");
        if (!File::exists(path) && en != std::string::npos) return std::string(path).erase(en, 3);
        return path;
    }
    for (int i = 0; i < count_; ++i) {
        std::string candidate = path.substr(0, dot) + "_" + locale(i) + path.substr(dot);
        if (File::exists(candidate)) return candidate;
        if (locale(i) == "en") return path;
    }
    return path;
}

std::string AcceptLanguage::loadPage(std::string& path) {
    lastModified_ = 0;
    bool replacesPath = false;
    std::string variant = variantOf(path, replacesPath);
    if (replacesPath) path = variant;
    return read(variant);
}

bool AcceptLanguage::hasPage(const std::string& path) const {
    bool replacesPath = false;
    return File::exists(variantOf(path, replacesPath));
}

std::string AcceptLanguage::loadOptional(std::string path) {
    try {
        return loadPage(path);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return "";
    }
}

void AcceptLanguage::chooseLanguage(const std::string& httpDir) {
    if (chosen_) return;
    chosen_ = true;
    for (int i = 0; i < count_; ++i) {
        if (!File::exists(httpDir + "/Fennecraft/i18n/Messages_" + locale(i) + ".properties")) continue;
        language_.assign(entries_[i].code, 2);
        if (entries_[i].code[2] != ' ') country_.assign(entries_[i].code + 2, 2);
        return;
    }
}

const std::string& AcceptLanguage::language(const std::string& httpDir) {
    chooseLanguage(httpDir);
    return language_;
}

const std::string& AcceptLanguage::country(const std::string& httpDir) {
    chooseLanguage(httpDir);
    return country_;
}
