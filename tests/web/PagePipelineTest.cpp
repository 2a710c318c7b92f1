// SPDX-License-Identifier: GPL-2.0-or-later
// The page pipeline on pages written into a temporary web directory: the
// language rule, the translation, the include parts and boxes, the
// variables and the listing.
#include <gtest/gtest.h>

#include "WebTestSupport.h"
#include "support/TextCount.h"
#include "support/ThrownMessage.h"
#include "web/pages/MessageFile.h"
#include "web/pages/Translation.h"

using webtest::WebRoot;

// The cases together give the rule: the first language decides, and "de-AT" doesn't find the file
// for "de". Where the chosen file is missing the plain page is served, even for "/index_en.html",
// and a German page asked for by name needs no language at all.
TEST(PagePipeline, ThePageIsChosenByTheLanguageRule) {
    struct Case {
        const char* files;  // which of index.html / index_de.html exist: "e", "ed"
        const char* uri;
        const char* languages;
        const char* served;
    } cases[] = {
        {"ed", "/index.html", "de, en", "German"}, {"e", "/index.html", "de, en", "English"},
        {"ed", "/index.html", "fr", "English"},    {"ed", "/index.html", "en, de", "English"},
        {"ed", "/index.html", "de-AT", "English"}, {"e", "/index_en.html", "de", "English"},
        {"ed", "/index_de.html", "", "German"},
    };
    for (const Case& c : cases) {
        // Each case gets a new web directory, so a German page from an earlier case can't be found
        // by a later one.
        WebRoot web;
        web.write("index.html", "English");
        if (std::string(c.files).find('d') != std::string::npos) web.write("index_de.html", "German");
        EXPECT_EQ(web.page(c.uri, c.languages), c.served) << c.files << " " << c.uri << " " << c.languages;
    }
    WebRoot web;
    EXPECT_EQ(thrownMessage([&] { web.page("/missing.html"); }), "Cannot open " + web.httpDir() + "/missing.html");
}

TEST(PagePipeline, MessageFilesTranslateWithContinuationLines) {
    // The literals are split after the hex escape because the following "e" would otherwise be
    // read as another hex digit. A backslash at a line end joins the next line without adding a
    // blank: "one ", "two" and " three" become "one two three".
    MessageFile file(
        "Size = Gr\xC3\xB6\xC3\x9F"
        "e\nLong=one \\\ntwo\\\n three\nno entry here\n=empty\nSize = second\n");
    // Stops the test on a missing entry, since the next check dereferences the pointer.
    ASSERT_NE(file.find("Size"), nullptr);
    EXPECT_EQ(*file.find("Size"),
              "Gr\xC3\xB6\xC3\x9F"
              "e")
        << "the first entry wins";
    EXPECT_EQ(*file.find("Long"), "one two three");
    EXPECT_EQ(file.find("no entry here"), nullptr);
    // Only Size and Long count; the line without an equals sign, the one with an empty key and the
    // repeated Size add nothing.
    EXPECT_EQ(file.size(), 2u);

    WebRoot web;
    web.write("messages_de",
              "Size = Gr\xC3\xB6\xC3\x9F"
              "e\n");
    // This file serves the languages that have none of their own. Size is in both files, Date in
    // neither and the colour only here, so the page below shows all three steps: the German text,
    // then this file, then the tagged text itself.
    web.write("messages", "Size = Size in English\ncolorTableGrid = #000000\n");
    web.write("p.html", "<i18n>Size</i18n> <i18n>Date</i18n> <i18n>colorTableGrid</i18n>");
    EXPECT_EQ(web.page("/p.html", "de"),
              "Gr\xC3\xB6\xC3\x9F"
              "e Date #000000");
    EXPECT_EQ(web.page("/p.html", "fr"), "Size in English Date #000000");
    EXPECT_EQ(web.page("/p.html", "en, de"), "Size in English Date #000000") << "no file after messages_en";
}

TEST(PagePipeline, TranslationStopsAfterAThousandTags) {
    std::string page;
    // Two tags more than the limit. The first 1,000 become "b" and the last two stay in the page
    // as they are, tags included.
    for (int i = 0; i < 1002; ++i) page += "<i18n>a</i18n>";
    Translation({MessageFile("a = b\n")}).translate(page);
    EXPECT_EQ(page, std::string(1000, 'b') + "<i18n>a</i18n><i18n>a</i18n>");
}

// The server's own texts: words marked, values escaped and left alone.
TEST(PagePipeline, TheServersTextsHaveTheirWordsMarked) {
    // Runs of words get the tags, while numbers, parentheses and bracketed or quoted values stay
    // outside. In "(1 to 256)" only "to" is marked, and "a  b" becomes two runs because of its
    // double blank. The escaping keeps a value such as "<b>" from acting as markup in the page.
    struct Case {
        const char* text;
        const char* marked;
    } cases[] = {
        {"Invalid password", "<i18n>Invalid password</i18n>"},
        {"invalid integer <twelve>", "<i18n>invalid integer</i18n> &lt;twelve&gt;"},
        {"out of range <300> (1 to 256)", "<i18n>out of range</i18n> &lt;300&gt; (1 <i18n>to</i18n> 256)"},
        {"3 values refused: see the notes", "3 <i18n>values refused: see the notes</i18n>"},
        {"The tool sox (soxPath /usr/bin/sox) does not exist",
         "<i18n>The tool sox</i18n> (soxPath /usr/bin/sox) <i18n>does not exist</i18n>"},
        {"can't make CD-image", "<i18n>can't make CD-image</i18n>"},
        {"not read and/or writable by the user \"<b>\"",
         "<i18n>not read and/or writable by the user</i18n> &quot;&lt;b&gt;&quot;"},
        {"", ""},
        {"a  b", "<i18n>a</i18n>  <i18n>b</i18n>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Translation::marked(c.text), c.marked) << c.text;
    // Marked text is meant to go through the translation afterwards, which removes the tags again
    // and leaves just the translated words.
    std::string page = Translation::marked("write error");
    Translation({MessageFile("write error = Schreibfehler\n")}).translate(page);
    EXPECT_EQ(page, "Schreibfehler");
}

TEST(PagePipeline, HeaderFooterAndTheBoxes) {
    WebRoot web;
    web.write("p.html", "<html><head><title>t</title></head><body>text</body></html>");
    // Each part brings the tag it replaces: "head" stands in for the opening head tag, "header"
    // for the opening body tag and "footer" for the closing one. A part without its tag would
    // leave the page without it.
    web.write("head", "<head><meta name=\"x\">");
    web.write("header", "<body><h1>Header</h1>");
    web.write("footer", "<hr></body>");
    EXPECT_EQ(web.page("/p.html"),
              "<!DOCTYPE html>\n<html lang=\"en\"><head><meta name=\"x\"><title>t</title></head><body><h1>Header</h1>"
              "text<hr></body></html>");

    // The number selects the box: 95 gives the yellow warning, and 100 further down the red error.
    // The last argument is the target of the link.
    web.config->setError(95, String("Reload config pending"), String("/config/x.html"));
    std::string warned = web.page("/p.html");
    EXPECT_NE(warned.find("<table bgcolor=\"#FFFF80\""), std::string::npos) << warned;
    EXPECT_NE(warned.find("<b>Server Configuration Warning</b>"), std::string::npos);
    EXPECT_NE(warned.find("Reload config pending&nbsp;&nbsp;<a href=\"/config/x.html\">Solve...</a>"),
              std::string::npos);
    // "no link" is no path, so the link leads to the general help page instead.
    web.config->setError(100, String("broken"), String("no link"));
    std::string error = web.page("/p.html");
    EXPECT_NE(error.find("<table bgcolor=\"#FF8080\""), std::string::npos);
    EXPECT_NE(error.find("broken&nbsp;&nbsp;<a href=\"/config/error/help.html\">"), std::string::npos);
    // The directories are made one level at a time, the parent first. The error set above is still
    // active, so the help page would show a link if it were treated like other pages.
    web.root.dir.mkdir("http/config");
    web.root.dir.mkdir("http/config/error");
    web.write("config/error/help.html", "<body>help</body>");
    EXPECT_EQ(web.page("/config/error/help.html").find("<a href"), std::string::npos) << "help pages link nowhere";

    // An empty part is accepted, but a missing one makes the whole page fail.
    web.write("footer", "");
    ::unlink((web.httpDir() + "/header").c_str());
    EXPECT_NE(thrownMessage([&] { web.page("/p.html"); }).find("Cannot open " + web.httpDir() + "/header"),
              std::string::npos);
}

TEST(PagePipeline, AnOlderTranslationGetsTheTranslationBox) {
    WebRoot web;
    web.write("header", "<body>");
    web.write("footer", "");
    web.write("p.html", "<body>English</body>");
    web.write("p_de.html", "<body>Deutsch</body>");
    // The English page was written just now, so a time in 2001 makes the German one the older of
    // the two.
    web.setTime("p_de.html", 1000000000);
    std::string page = web.page("/p.html", "de");
    EXPECT_NE(page.find("Translation outdated. Compare with the <a href=\"p_en.html\">original</a>"), std::string::npos)
        << page;
    // With equal times the translation counts as current; only a strictly older one gets the box.
    web.setTime("p.html", 1000000000);
    EXPECT_EQ(web.page("/p.html", "de").find("Translation outdated"), std::string::npos);
}

TEST(PagePipeline, VariablesAndTheUtf8Rule) {
    WebRoot web;
    // An unknown name such as @NOPE@ stays in the text, and so does a known one without a value.
    // For the locales, "de-de" becomes "de_DE" and "fr;q=0.5" loses its weight. @LANGUAGE@ is
    // empty until a message file of the client exists.
    web.write("p.html", "@PRODUCT@ @VERSION@ @PORT@ @SERVER@ @LOCALES@ @LANGUAGE@|@HTTPDIR@/x @CONFIGDIR@/y @NOPE@");
    // The port is taken from the configuration of this run, so the test doesn't rely on a fixed
    // number.
    std::string port = std::to_string(web.config->getActiveInt("portNo"));
    EXPECT_EQ(web.page("/p.html", "de-de, fr;q=0.5"), "Spindrake " SPINDRAKE_VERSION " " + port +
                                                          " @SERVER@ de_DE, fr |" + web.httpDir() + "/x " +
                                                          web.root.etc() + "/y @NOPE@")
        << "@SERVER@ stays without a Host header";
    // The Host header is whatever the client sent, so it must not reach the page as markup.
    std::string hosted = web.page("/p.html", "", "<b>h");
    EXPECT_NE(hosted.find(" &lt;b&gt;h "), std::string::npos) << "the Host header is escaped: " << hosted;
    EXPECT_EQ(hosted.find("<b>"), std::string::npos);
    web.root.dir.mkdir("http/Fennecraft");
    web.root.dir.mkdir("http/Fennecraft/i18n");
    // The file may be empty, as its name alone says that the language exists. "de" comes first in
    // the request but has no such file, so "fr" is chosen.
    web.write("Fennecraft/i18n/Messages_fr.properties", "");
    EXPECT_NE(web.page("/p.html", "de, fr").find(" fr|"), std::string::npos) << "the client's language";

    // The word "utf-8" in the page makes the difference: with it the lone Latin-1 byte F6 is
    // converted to C3 B6, without it the bytes leave unchanged.
    web.write("l.html", "latin \xF6 utf-8");
    EXPECT_EQ(web.page("/l.html"), "latin \xC3\xB6 utf-8");
    web.write("l.html", "latin \xF6");
    EXPECT_EQ(web.page("/l.html"), "latin \xF6");
}

TEST(PagePipeline, TheDirectoryListingHoldsAtMost400Entries) {
    WebRoot web;
    web.root.dir.mkdir("http/d");
    // The comment is the place where the listing is put in; this page holds nothing else, so the
    // output begins with the heading.
    web.write("d/toc.html", "<!-- directory -->");
    // Four digits in each name make byte order the same as number order. The 400 rows are "../"
    // and the 399 files from f1000 to f1398, so "sub/", which sorts after them, no longer fits.
    for (int i = 0; i < 450; ++i) web.write("d/f" + std::to_string(1000 + i), "x");
    web.root.dir.mkdir("http/d/sub");
    std::string page = web.page("/d/toc.html");
    EXPECT_EQ(page.rfind("<h1>Directory /d/</h1>\n<table>\n<tr><th>Name</th><th>Size</th><th>Date</th></tr>\n", 0), 0u);
    EXPECT_EQ(count(page, "<tr><td>"), 400u);
    EXPECT_NE(page.find("<a href=\"../\">../</a>"), std::string::npos) << "\"..\" is listed, first in byte order";
    EXPECT_NE(page.find("<a href=\"f1000\">f1000</a></td><td align=\"right\">1</td>"), std::string::npos);
    EXPECT_EQ(page.find("toc.html"), std::string::npos);
    EXPECT_EQ(page.find("sub/"), std::string::npos) << "beyond the 400th";
}

// Whatever doctype a page brings, it leaves in standards mode with its
// language, also when the doctype is cut off before the html element.
TEST(PagePipeline, EveryPageGetsTheStandardsDoctypeAndItsLanguage) {
    // A language that a page already names is kept, as "en" and "x" show; "de" is only put in
    // where there is none. A doctype without its closing bracket ends where the html tag begins,
    // so the tag isn't swallowed, and text without an html tag stays as it is.
    const struct {
        const char* page;
        const char* expected;
    } cases[] = {
        {"<html><body>x</body></html>", "<!DOCTYPE html>\n<html lang=\"de\"><body>x</body></html>"},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html lang=\"en\">",
         "<!DOCTYPE html>\n<html lang=\"en\">"},
        {"<!DOCTYPE h<html lang=\"x\"><head>", "<!DOCTYPE html><html lang=\"x\"><head>"},
        {"<!DOCTYPE h<html", "<!DOCTYPE html><html lang=\"de\""},
        {"no page at all", "no page at all"},
    };
    for (const auto& c : cases) {
        // The function changes its argument in place, so each case works on a copy.
        std::string page = c.page;
        PagePipeline::standardsMode(page, "de");
        EXPECT_EQ(page, c.expected) << c.page;
    }
}
