// SPDX-License-Identifier: GPL-2.0-or-later
// The shipped web directory against the code that fills it: every setting
// of the configuration text has its field, every help page a hint names
// exists, every marked phrase has its German entry, and the markers the
// page pipeline fills are where it looks for them.

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ShippedPagesSupport.h"
#include "config/Config.h"
#include "config/ConfigItem.h"
#include "config/ConfigText.h"
#include "config/ToolPath.h"
#include "config/ValueParser.h"
#include "support/TextCount.h"
#include "web/editor/ConfigEditor.h"
#include "web/editor/ServerTexts.h"
#include "web/pages/MessageFile.h"
#include "web/pages/Translation.h"

using namespace shipped;

namespace {

// Markers of configuration pages that are no item: the parts the pipeline
// inserts there.
const std::set<std::string> kPartMarkers = {"menu", "writeBox", "writers", "log", "firstErrorHelp"};
// Form fields of the editor that are no item.
const std::set<std::string> kPasswordFields = {"password", "newPassword", "newPassword2"};
// The @NAME@ variables of the page pipeline.
const std::set<std::string> kVariables = {
    "GROUP",         "USER",   "CONFIGDIR", "HTTPDIR", "AUTHOR",      "AUTHORHOME", "LANGUAGE", "COUNTRY",
    "LOCALES",       "SERVER", "PORT",      "PRODUCT", "PROJECTHOME", "VERSION",    "STATUSNO", "StringBufferExisting",
    "StringBufferNo"};

// The files served below /config/ (the configuration-page steps run on
// every one of them), as paths relative to httpdocs.
std::vector<std::string> configFiles() {
    std::vector<std::string> files;
    for (const std::string& f : filesBelow(httpdocs("config"))) files.push_back("config/" + f);
    return files;
}

bool isConfigPage(const std::string& file) {
    return endsWith(file, ".html") && file.find("/error/") == std::string::npos;
}

// The texts between open and the next close, as a step of the pipeline
// pairs them: a pair more than limit characters apart is passed over.
std::vector<std::string> delimited(const std::string& page, const std::string& open, const std::string& close,
                                   size_t limit) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (true) {
        size_t a = page.find(open, pos);
        if (a == std::string::npos) return names;
        size_t b = page.find(close, a + 1);
        if (b == std::string::npos) return names;
        if (b - a <= limit) names.push_back(page.substr(a + open.size(), b - a - open.size()));
        pos = b + 1;
    }
}

// The comment markers of a page, as the form-field step sees them.
std::vector<std::string> commentMarkers(const std::string& page) {
    return delimited(page, "<!-- ", " -->", ConfigEditor::kMaxMarker);
}

// The @NAME@ placeholders of a page, as the item-value step pairs them.
std::vector<std::string> placeholders(const std::string& page) {
    return delimited(page, "@", "@", ConfigEditor::kMaxPlaceholder);
}

struct Field {
    std::string name;
    enum Kind { TEXT, CHECKBOX, SELECT } kind;
};

// The form fields of a configuration page: name="..." of input, select and
// textarea elements, the check box markers and the SELECT markers.
std::vector<Field> fieldsOf(const std::string& page, const Config& config) {
    std::vector<Field> fields;
    // The server's texts are files of their own, no settings.
    for (const std::string& n : matches(page, "<(?:input|select|textarea)[^>]*\\bname=\"([^\"]+)\""))
        if (!ServerTexts::isField(n)) fields.push_back({n, Field::TEXT});
    for (const std::string& marker : commentMarkers(page)) {
        if (kPartMarkers.count(marker) || endsWith(marker, "Error") || ServerTexts::isField(marker)) continue;
        if (startsWith(marker, "SELECT"))
            fields.push_back({marker.substr(6), Field::SELECT});
        else
            fields.push_back({marker, Field::CHECKBOX});
    }
    return fields;
}

// The names of the configuration text that are items (the others are
// keywords of the file, which the editor does not change).
std::vector<std::string> configTextItems(const Config& config) {
    std::vector<std::string> names;
    std::istringstream lines(ConfigText::writeConfigText(config));
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#') continue;
        std::string name = line.substr(0, eq);
        if (config.hasItem(name.c_str())) names.push_back(name);
    }
    return names;
}

const ConfigItem& itemNamed(const Config& config, const std::string& name) {
    return config.item(config.findItem(name.c_str()));
}

}  // namespace

// ---------------------------------------------------------------- configuration pages

TEST(ShippedConfigPages, EverySettingOfTheConfigurationTextHasAFieldOnExactlyOnePage) {
    Config config;
    std::map<std::string, std::vector<std::string>> pagesOf;  // item name (lower case) -> pages
    for (const std::string& file : configFiles()) {
        if (!isConfigPage(file)) continue;
        std::set<std::string> onThisPage;
        for (const Field& f : fieldsOf(readFile(httpdocs(file)), config)) {
            if (kPasswordFields.count(f.name)) continue;
            ASSERT_TRUE(config.hasItem(f.name.c_str())) << file << ": the field " << f.name << " is no item";
            onThisPage.insert(itemNamed(config, f.name).name().str());
        }
        for (const std::string& n : onThisPage) pagesOf[n].push_back(file);
    }
    std::vector<std::string> listed = configTextItems(config);
    ASSERT_GT(listed.size(), 30u) << "the configuration text lists its items";
    for (const std::string& name : listed) {
        const std::vector<std::string>& pages = pagesOf[itemNamed(config, name).name().str()];
        EXPECT_EQ(pages.size(), 1u) << name << " has a field on " << ::testing::PrintToString(pages);
    }
    for (const auto& [name, pages] : pagesOf)
        EXPECT_EQ(pages.size(), 1u) << name << " has a field on " << ::testing::PrintToString(pages);
}

TEST(ShippedConfigPages, MarkersAndPlaceholdersNameWhatThePipelineKnows) {
    Config config;
    for (const std::string& file : configFiles()) {
        std::string page = readFile(httpdocs(file));
        for (const Field& f : fieldsOf(page, config)) {
            if (f.kind == Field::TEXT) continue;
            // A marker naming no Boolean item stays a comment: the field would be missing.
            ASSERT_TRUE(config.hasItem(f.name.c_str())) << file << ": <!-- " << f.name << " --> names no item";
            ConfigItem::Type want = f.kind == Field::CHECKBOX ? ConfigItem::BOOLEAN : ConfigItem::INTEGER;
            EXPECT_EQ(itemNamed(config, f.name).type(), want) << file << ": " << f.name;
        }
        // Every field has its note, and the note its place within the limit.
        for (const std::string& name : matches(page, "<input type=\"text\"[^>]*\bname=\"([^\"]+)\""))
            EXPECT_NE(page.find("<!-- " + name + "Error -->"), std::string::npos) << file << ": " << name;
        for (const std::string& name : matches(page, "<(?:input|select)[^>]*\bname=\"([^\"]+)\""))
            EXPECT_LE(name.size() + 10, ConfigEditor::kMaxMarker) << file << ": " << name;
        for (const std::string& marker : commentMarkers(page)) {
            // An Error marker of no item makes the page go unanswered.
            if (endsWith(marker, "Error")) {
                EXPECT_TRUE(config.hasItem(marker.substr(0, marker.size() - 5).c_str())) << file << ": " << marker;
            }
        }
        for (const std::string& name : placeholders(page))
            EXPECT_TRUE(config.hasItem(name.c_str()) || kVariables.count(name))
                << file << ": @" << name << "@ is neither an item nor a variable (a stray \"@\"?)";
        for (const std::string& value : matches(page, "name=\"[^\"]+\" value=\"(@[^\"]*@)\"")) {
            std::string name = value.substr(1, value.size() - 2);
            EXPECT_TRUE(config.hasItem(name.c_str())) << file << ": " << value;
            EXPECT_LE(value.size(), ConfigEditor::kMaxPlaceholder + 1)
                << file << ": " << value << " is too long to be filled in";
        }
    }
}

TEST(ShippedConfigPages, EveryFormPostsToItsOwnPageWithThePasswordBox) {
    std::string writeBox = readFile(httpdocs("config/writeBox"));
    EXPECT_NE(writeBox.find("name=\"password\""), std::string::npos);
    EXPECT_NE(writeBox.find("<!-- passwordError -->"), std::string::npos);
    int forms = 0;
    for (const std::string& file : configFiles()) {
        if (!isConfigPage(file)) continue;
        std::string page = readFile(httpdocs(file));
        if (page.find("<form") == std::string::npos) continue;
        ++forms;
        EXPECT_NE(page.find("<form method=\"post\" action=\"/" + file + "\">"), std::string::npos) << file;
        EXPECT_NE(page.find("<!-- writeBox -->"), std::string::npos) << file;
        EXPECT_NE(page.find("<!-- menu -->"), std::string::npos) << file;
    }
    EXPECT_GE(forms, 9);
    // No page offers a password to the browser.
    for (const std::string& file : filesBelow(httpdocs())) {
        std::string text = readFile(httpdocs(file));
        for (const std::string& input : matches(text, "(<input[^>]*type=\"password\"[^>]*>)"))
            EXPECT_NE(input.find("value=\"\""), std::string::npos) << file << ": " << input;
    }
}

// ---------------------------------------------------------------- help pages

// The help pages the tool and environment checks name in their hints: full
// paths, tools.html anchors of every checked tool, and error pages of the
// tools whose own copy or version check fails with one.
std::set<std::string> hintPaths() {
    std::string code;
    for (const std::string& f : filesBelow(sourcePath("src/config")))
        if (endsWith(f, ".cpp")) code += readFile(sourcePath("src/config/" + f));
    std::set<std::string> paths = matches(code, "(/config/[^\"\\\\#]+\\.html(?:#[^\"\\\\]+)?)");
    // A tool's fault links to the field of the setting its path came from,
    // in the simulation mode and outside it.
    for (const char* simulation : {"off", "on"}) {
        Config config;
        config.setConfiguredValue(config.findItem("simulation"), simulation);
        config.activateAll();
        for (const std::string& tool : matches(code, "checkTool\\(\"([^\"]+)\""))
            paths.insert("/config/tools.html#" + ToolPath::itemName(config, tool.c_str()));
    }
    std::set<std::string> errorTools = matches(code, "(?:errorPage|requireReadable|audioVersion)\\(\"([^\"]+)\"");
    for (const std::string& tool : matches(code, "checkTool\\(\"([^\"]+)\", (?:[13579]|kOwnCopy)\\)"))
        errorTools.insert(tool);
    for (const std::string& tool : errorTools) paths.insert("/config/error/" + tool + ".html");
    return paths;
}

TEST(ShippedHelpPages, EveryHintOfTheChecksHasItsPageAndAnchor) {
    std::set<std::string> paths = hintPaths();
    // The scan still finds the hints it knows of.
    for (const char* known :
         {"/config/tools.html#cdrecordInternalPath", "/config/tools.html#cdrecordSimulationPath",
          "/config/tools.html#verifyPath", "/config/tools.html#verifySimulationPath", "/config/error/cdrecord.html",
          "/config/error/sox.html", "/config/error/dvd+rw-tools.html", "/config/error/noOriginalCdrecord.html",
          "/config/error/resmgrPatch.html", "/config/directories.html", "/config/general.html"})
        EXPECT_TRUE(paths.count(known)) << known;
    paths.insert("/config/error/help.html");
    for (const std::string& path : paths) {
        size_t hash = path.find('#');
        std::string file = httpdocs(path.substr(1, hash == std::string::npos ? std::string::npos : hash - 1));
        ASSERT_TRUE(isFile(file)) << path;
        std::string page = readFile(file);
        if (hash != std::string::npos) {
            std::string anchor = path.substr(hash + 1);
            EXPECT_NE(page.find("id=\"" + anchor + "\""), std::string::npos) << path;
            // the setting a fault names has its field there, which mends it
            if (endsWith(anchor, "Path")) {
                EXPECT_NE(page.find("name=\"" + anchor + "\" value=\"@" + anchor + "@\""), std::string::npos) << path;
            }
        }
        // Every error page tells the commands that mend the fault on Debian.
        if (path.find("/error/") != std::string::npos && !endsWith(path, "/help.html")) {
            EXPECT_NE(page.find("<pre>"), std::string::npos) << path;
        }
    }
    EXPECT_NE(readFile(httpdocs("config/error/help.html")).find("<!-- firstErrorHelp -->"), std::string::npos);
}

// ---------------------------------------------------------------- translation

namespace {

// The texts the server puts into its pages itself, as Translation::marked
// marks them: the notes and refusals of the editor, the faults of the
// error box and the results of jobs. The fixed texts are taken from the
// code that throws them, with sample values for the numbers and names.
std::vector<std::string> daemonTexts() {
    std::vector<std::string> texts;
    for (const char* file : {"src/web/editor/ConfigEditor.cpp", "src/config/ValueParser.cpp",
                             "src/config/ConfigPassword.cpp", "src/core/GuessBackOff.cpp",
                             "src/web/editor/ConfigFileUpdate.cpp", "src/engine/writers/WriterReservation.cpp"}) {
        std::string code = readFile(sourcePath(file));
        for (std::string text :
             matches(code, "(?:Exception\\((?:Exception::Kind::[A-Z_]+, )?|errorNote\\()\"([^\"]+)\""))
            // a name amid the words ("waiting for %s cancelled") is in the list below
            if (!std::regex_search(text, std::regex("%s[^>]")))
                texts.push_back(std::regex_replace(std::regex_replace(text, std::regex("%(?:zu|d)"), "8"),
                                                   std::regex("%s"), "/some/path"));
        // the two texts of a choice: "reservation cancelled" or "reservation timeout"
        if (!endsWith(file, "WriterReservation.cpp")) continue;
        for (const char* pattern :
             {"Exception\\(\\w+ \\? \"([^\"]+)\" : \"[^\"]+\"\\)", "Exception\\(\\w+ \\? \"[^\"]+\" : \"([^\"]+)\"\\)"})
            for (const std::string& text : matches(code, pattern)) texts.push_back(text);
    }
    for (const char* count : {"1 value", "3 values"})
        texts.push_back(std::string(count) + " refused: see the notes beside the fields");
    // The faults of the checks, as the error box shows them.
    for (const char* tool : {"cdrecord", "cdrdao", "growisofs", "dvd+rw-format", "dvd+rw-mediainfo", "mkisofs",
                             "mpg123", "ogg123", "sox", "setScheduler", "verify"})
        texts.push_back(std::string("The tool ") + tool + " (" + tool + "Path /usr/bin/x) does not exist");
    texts.push_back(ValueParser::outOfRange("300", 1, 256));
    for (const char* fault : {"Cannot read the required tool /x", "spoolDir /x does not exist", "Cannot run /x as root",
                              "logDir /x or a file below it is not read and/or writable by the user \"u\"",
                              "spoolDir /x or a file below it is not owned by the user \"u\"",
                              // the words of the checks' suggestions on the help page
                              "Try", "Try one of", "run", "change", "Restart Spindrake as root by",
                              "Reload config pending", "Close all connections to Spindrake!"})
        texts.push_back(fault);
    // The results of jobs in the history.
    for (const char* result :
         {"OK", "write error", "3 verify errors", "Hardware error. Try again!", "can't make CD-image",
          "growisofs failed", "readcd failed", "cdrdao failed (1)", "KVXverify failed (2)", "empty session",
          "may not fit", "waiting for writer cancelled", "waiting for reader cancelled"})
        texts.push_back(result);
    return texts;
}

}  // namespace

TEST(ShippedTranslation, EveryMarkedPhraseHasAGermanEntryAndEveryColourAnEnglishOne) {
    MessageFile german(readFile(httpdocs("messages_de")));
    MessageFile english(readFile(httpdocs("messages")));
    std::map<std::string, std::string> phrases;  // phrase -> where it was found
    for (const std::string& file : filesBelow(httpdocs())) {
        if (startsWith(file, "messages") || endsWith(file, ".png") || endsWith(file, ".css")) continue;
        std::string text = readFile(httpdocs(file));
        // At most 1,000 tags of a page are translated.
        EXPECT_LT(count(text, "<i18n>"), 1000u) << file;
        for (const std::string& p : markedPhrases(text)) phrases.emplace(p, file);
    }
    for (const char* dir : {"src/web", "src/config"})
        for (const std::string& file : filesBelow(sourcePath(dir)))
            for (const std::string& p : codePhrases(readFile(sourcePath(std::string(dir) + "/" + file))))
                phrases.emplace(p, std::string(dir) + "/" + file);
    // What the server inserts is translated as well; item names stay.
    Config config;
    std::vector<std::string> inserted = daemonTexts();
    ASSERT_GT(inserted.size(), 30u);
    for (const std::string& text : inserted)
        for (const std::string& p : markedPhrases(Translation::marked(text)))
            if (!config.hasItem(p.c_str())) phrases.emplace(p, "the server's text \"" + text + "\"");
    for (const char* result : {"reservation cancelled", "reservation timeout", "values refused"})
        EXPECT_TRUE(std::any_of(inserted.begin(), inserted.end(), [&](const std::string& t) {
            return t.find(result) != std::string::npos;
        })) << result;
    ASSERT_GT(phrases.size(), 200u);
    for (const auto& [phrase, where] : phrases) {
        // A message file cannot hold a phrase with "=" or a line end.
        EXPECT_EQ(phrase.find_first_of("=\n"), std::string::npos) << where << ": " << phrase;
        if (startsWith(phrase, "color")) {
            EXPECT_TRUE(english.find(phrase) != nullptr) << where << ": the colour " << phrase << " is not in messages";
        } else {
            EXPECT_TRUE(german.find(phrase) != nullptr) << where << ": no German entry for \"" << phrase << "\"";
        }
    }
    // Nothing in the German file is left over from a phrase that is gone.
    std::istringstream lines(readFile(httpdocs("messages_de")));
    std::string line;
    while (std::getline(lines, line)) {
        std::string phrase = line.substr(0, line.find('='));
        phrase.erase(phrase.find_last_not_of(' ') + 1);
        EXPECT_TRUE(phrases.count(phrase)) << "messages_de: \"" << phrase << "\" is marked nowhere";
    }
    EXPECT_NE(german.find("Translator(s)"), nullptr);
    EXPECT_NE(english.find("Translator(s)"), nullptr);
}

TEST(ShippedTranslation, MessageFilesAreUtf8Entries) {
    for (const char* name : {"messages", "messages_de"}) {
        std::string text = readFile(httpdocs(name));
        std::istringstream lines(text);
        std::string line;
        int n = 0;
        while (std::getline(lines, line)) {
            ++n;
            EXPECT_NE(line.find('='), std::string::npos) << name << ":" << n << " is no entry";
            // Latin-1 bytes would be turned into "ö" on UTF-8 pages only.
            EXPECT_EQ(line.find('\xF6'), std::string::npos) << name << ":" << n;
        }
    }
}

// ---------------------------------------------------------------- page parts

TEST(ShippedPages, PartsAndStatusMarkersStandWhereThePipelineLooks) {
    EXPECT_TRUE(startsWith(readFile(httpdocs("head")), "<head>"));
    EXPECT_TRUE(startsWith(readFile(httpdocs("header")), "<body>"));
    EXPECT_TRUE(endsWith(readFile(httpdocs("footer")), "</body>\n"));
    EXPECT_NE(readFile(httpdocs("head")).find("href=\"/default.css\""), std::string::npos);
    std::string status = readFile(httpdocs("status.html"));
    for (const char* marker : {"<!-- connects -->", "<!-- sessions -->", "<!-- statistics -->", "<!-- store -->",
                               "<!-- writers -->", "@STATUSNO@", "href=\"/status.html?interval="})
        EXPECT_NE(status.find(marker), std::string::npos) << marker;
    EXPECT_EQ(readFile(httpdocs("config.html")).find("<!-- config -->"), 0u);
    for (const char* page : {"index.html", "about.html", "Fennecraft/4pluginRSA/info.html",
                             "Fennecraft/4netscape/swing.html", "penguin.png", "default.css", "config/menu"})
        EXPECT_TRUE(isFile(httpdocs(page))) << page;
    EXPECT_NE(readFile(httpdocs("Fennecraft/4netscape/swing.html")).find("spindrake-client"), std::string::npos);
    for (const std::string& file : filesBelow(httpdocs())) {
        if (!endsWith(file, ".html")) continue;
        std::string page = readFile(httpdocs(file));
        if (page.find("<body>") == std::string::npos) continue;
        EXPECT_NE(page.find("<head>"), std::string::npos) << file;
        EXPECT_NE(page.find("</body>"), std::string::npos) << file;
    }
}
