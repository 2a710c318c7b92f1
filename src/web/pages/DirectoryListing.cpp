// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/pages/DirectoryListing.h"

#include <algorithm>
#include <ctime>
#include <sys/stat.h>
#include <vector>

#include "core/File.h"
#include "core/HtmlText.h"
#include "protocol/SessionLogLines.h"

namespace {

// Every name but "." and "toc.html" (".." included); false when dir cannot
// be read.
bool entryNames(const std::string& dir, std::vector<std::string>& names) {
    if (!File::listNames(dir, names)) return false;
    names.erase(std::remove(names.begin(), names.end(), "toc.html"), names.end());
    names.push_back("..");
    return true;
}

}  // namespace

bool DirectoryListing::html(const std::string& directory, const std::string& uriDirectory, std::string& out) {
    std::vector<std::string> names;
    if (!entryNames(directory, names)) return false;
    std::sort(names.begin(), names.end());
    if (names.size() > static_cast<size_t>(kMaxEntries)) names.resize(kMaxEntries);
    out = "<h1><i18n>Directory</i18n> " + HtmlText::escape(uriDirectory) + "</h1>\n<table>\n" +
          "<tr><th><i18n>Name</i18n></th><th><i18n>Size</i18n></th><th><i18n>Date</i18n></th></tr>\n";
    for (const std::string& name : names) {
        struct stat st;
        if (::stat((directory + "/" + name).c_str(), &st) != 0) st = {};
        std::string shown = HtmlText::escape(name) + (S_ISDIR(st.st_mode) ? "/" : "");
        out += "<tr><td><a href=\"" + shown + "\">" + shown + "</a></td><td align=\"right\">" +
               std::to_string(static_cast<long long>(st.st_size)) + "</td><td align=\"right\">" +
               SessionLogLines::timeStamp(st.st_mtime) + "</td></tr>\n";
    }
    out += "</table>\n";
    return true;
}
