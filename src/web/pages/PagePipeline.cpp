// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/pages/PagePipeline.h"

#include <ctime>
#include <memory>
#include <sys/stat.h>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/HtmlText.h"
#include "core/StringBuffer.h"
#include "core/TextMatch.h"
#include "core/TextReplace.h"
#include "web/pages/AcceptLanguage.h"
#include "web/pages/ClientArguments.h"
#include "web/editor/ConfigEditor.h"
#include "web/pages/DirectoryListing.h"
#include "web/pages/PageBoxes.h"
#include "web/status/Status.h"
#include "web/pages/Translation.h"

namespace {

time_t modificationTime(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// dir with exactly one "/" at its end.
std::string withSlash(std::string dir) {
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir + "/";
}

}  // namespace

PagePipeline::PagePipeline(Config& config, Status& status, AcceptLanguage& languages)
    : config_(config), status_(status), languages_(languages) {}

std::string PagePipeline::include(const std::string& path, bool required) {
    if (!required) return languages_.loadOptional(path);
    std::string name = path;
    return languages_.loadPage(name);
}

std::string PagePipeline::build(const Request& r) {
    time_t pageTime = modificationTime(r.path);
    std::string path = r.path;
    std::string page = languages_.loadPage(path);
    bool outdated = languages_.lastModified() < pageTime;
    if (r.content != nullptr) (this->*r.content)(page, r);
    directoryListing(page, r);
    headParts(page, r);
    TextReplace::replace(page, "href=\"/default.css\"", "href=\"" + config_.copyActiveValue("CSSFile") + "\"");
    bodyParts(page, r, outdated);
    variables(page, r);
    Translation translation(r.httpDir, languages_);
    if (TextMatch::contains(page, "<i18n>")) translation.translate(page);
    standardsMode(page, translation.language());
    dates(page);
    if (TextMatch::contains(page, "utf-8")) TextReplace::replace(page, "\xF6", "\xC3\xB6");
    if (TextMatch::endsWith(r.path, ".jnlp")) ClientArguments::instance().insertInto(page, r.client);
    return page;
}

void PagePipeline::aboutPage(std::string& page, const Request&) {
    page = status_.about();
}

void PagePipeline::configListing(std::string& page, const Request&) {
    TextReplace::replace(page, "<!-- config -->", ConfigEditor(config_).configPage());
}

void PagePipeline::configFields(std::string& page, const Request& r) {
    ConfigEditor(config_).fillConfigPage(page, r.showLog, r.root, languages_);
}

void PagePipeline::statusTables(std::string& page, const Request&) {
    if (config_.errorState() >= 100) config_.requestReload();
    TextReplace::replace(page, "@STATUSNO@", std::to_string(status_.nextStatusNumber()));
    StatusFacts facts = status_.facts();
    TextReplace::replace(page, "<!-- connects -->", Status::connects(facts));
    TextReplace::replace(page, "<!-- sessions -->", Status::sessions(facts));
    TextReplace::replace(page, "<!-- statistics -->", Status::statistics(facts));
    TextReplace::replace(page, "<!-- store -->", Status::store(facts));
    TextReplace::replace(page, "<!-- waiting -->", Status::waiting(facts));
    TextReplace::replace(page, "<!-- paused -->", Status::paused(facts));
    std::string writers = Status::writers(facts);
    if (facts.writers.empty()) writers = PageBoxes::noWritersRow(config_.errorState() >= 100, 5);
    TextReplace::replace(page, "<!-- writers -->", writers);
}

void PagePipeline::directoryListing(std::string& page, const Request& r) {
    if (!TextMatch::contains(page, "<!-- directory -->")) return;
    std::string dir = r.path.substr(0, r.path.rfind('/'));
    std::string listing;
    if (DirectoryListing::html(dir, r.uri.substr(0, r.uri.rfind('/') + 1), listing))
        TextReplace::replace(page, "<!-- directory -->", listing);
}

void PagePipeline::headParts(std::string& page, const Request& r) {
    if (!TextMatch::contains(page, "<head>")) return;
    std::string head = include(r.root + "/head", false);
    if (!head.empty()) TextReplace::replace(page, "<head>", head);
    if (r.refreshInterval >= 1) {
        std::string n = std::to_string(r.refreshInterval);
        // Relative, so that an HTTPS page stays on HTTPS.
        TextReplace::replace(
            page, "<head>",
            "<head>\n<meta http-equiv=\"Refresh\" content=\"" + n + "; url=/status.html?interval=" + n + "\">");
    }
}

void PagePipeline::bodyParts(std::string& page, const Request& r, bool outdated) {
    if (!TextMatch::contains(page, "<body>")) return;
    std::string header = include(r.root + "/header", true);
    std::string footer = include(r.root + "/footer", true);
    if (!header.empty()) {
        std::string message = config_.errorMessage();
        if (!message.empty())
            header += PageBoxes::errorBox(config_.errorState(), message, config_.errorHint(), !r.helpPage);
        if (!r.refusal.empty()) header += PageBoxes::refusalBox(r.refusal);
        // A support post that was taken is the one that shows the log.
        if (r.saved) header += PageBoxes::savedBox(r.showLog);
        if (outdated) header += PageBoxes::translationBox(r.path);
        TextReplace::replace(page, "<body>", header);
    }
    if (!footer.empty()) TextReplace::replace(page, "</body>", footer);
}

void PagePipeline::variables(std::string& page, const Request& r) {
    TextReplace::replace(page, "@AUTHOR@", kDefaultAuthor);
    TextReplace::replace(page, "@AUTHORHOME@", kDefaultHome);
    TextReplace::replace(page, "@CONFIGDIR@/", withSlash(config_.configDir().str()));
    TextReplace::replace(page, "@HTTPDIR@/", withSlash(r.httpDir));
    std::string logo = config_.copyActiveValue("logoURL");
    if (!logo.empty())
        // The logo stands in the link that names the server: its text is that name.
        TextReplace::replace(page, "<!-- logo -->", "<img src=\"" + logo + "\" alt=\"\">");
    // The language is found by looking for message files: only for a page
    // that asks for it.
    if (TextMatch::contains(page, "@LANGUAGE@"))
        TextReplace::replace(page, "@LANGUAGE@", languages_.language(r.httpDir));
    if (TextMatch::contains(page, "@COUNTRY@")) TextReplace::replace(page, "@COUNTRY@", languages_.country(r.httpDir));
    TextReplace::replace(page, "@LOCALES@", languages_.locales());
    // The Host header is the client's text.
    if (!r.host.empty()) TextReplace::replace(page, "@SERVER@", HtmlText::escape(r.host));
    TextReplace::replace(page, "@PORT@", std::to_string(r.port > 0 ? r.port : config_.getActiveInt("portNo")));
    TextReplace::replace(page, "@PRODUCT@", "Spindrake");
    TextReplace::replace(page, "@PROJECTHOME@", kDefaultHome);
    TextReplace::replace(page, "@StringBufferExisting@", std::to_string(StringBuffer::alive()));
    TextReplace::replace(page, "@StringBufferNo@", std::to_string(StringBuffer::created()));
    TextReplace::replace(page, "@VERSION@", SPINDRAKE_VERSION);
}

void PagePipeline::dates(std::string& page) {
    bool date = TextMatch::contains(page, "<dd/>");
    bool clock = TextMatch::contains(page, "<time/>");
    if (!date && !clock) return;
    time_t now = ::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[16];
    if (date) {
        std::strftime(text, sizeof text, "%Y", &t);
        TextReplace::replace(page, "<yyyy/>", text);
        std::strftime(text, sizeof text, "%m", &t);
        TextReplace::replace(page, "<mm/>", text);
        std::strftime(text, sizeof text, "%d", &t);
        TextReplace::replace(page, "<dd/>", text);
    }
    if (clock) {
        std::strftime(text, sizeof text, "%H:%M:%S", &t);
        TextReplace::replace(page, "<time/>", text);
    }
}

void PagePipeline::standardsMode(std::string& page, const std::string& language) {
    size_t html = page.find("<html");
    if (html == std::string::npos) return;
    size_t doctype = page.find("<!DOCTYPE");
    if (doctype != std::string::npos && doctype < html) {
        // a doctype without its own ">" before the html tag ends there
        size_t end = page.find('>', doctype);
        size_t length = end != std::string::npos && end < html ? end + 1 - doctype : html - doctype;
        page.replace(doctype, length, "<!DOCTYPE html>");
        html = page.find("<html", doctype);
    } else {
        page.insert(0, "<!DOCTYPE html>\n");
        html += 16;
    }
    size_t tagEnd = page.find('>', html);
    if (page.substr(html, tagEnd - html).find(" lang=") == std::string::npos)
        page.insert(html + 5, " lang=\"" + language + "\"");
}
