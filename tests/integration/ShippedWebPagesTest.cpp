// SPDX-License-Identifier: GPL-2.0-or-later
// The shipped web pages on a real daemon of the simulation layout, over
// HTTP and HTTPS: what a configuration post did is said at the top and
// beside the button, refused values of every kind keep their text and get
// their note, fields show what the file holds, the pages link to their own
// server relatively, a fault of the simulation can be mended from the page
// its box links to, and German pages show the server's own texts in German.

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "CommandTableSupport.h"
#include "support/Child.h"
#include "support/HttpAsk.h"
#include "support/TestDaemon.h"

using httptest::bodyOf;
using httptest::get;
using httptest::post;

namespace {

// The simulation layout with the configuration password "secret".
TestDaemon::Options simulation(const std::string& config = "", const TestDaemon::Files& files = {}) {
    TestDaemon::Options options;
    options.layout = TestDaemon::Simulation;
    options.config = config;
    options.files = files;
    options.files.push_back({"etc/password", "secret\n"});
    return options;
}

std::string page(const TestDaemon& daemon, const std::string& uri, const std::string& language = "en") {
    return bodyOf(get(daemon.webPort(), uri, "Accept-Language: " + language + "\r\n"));
}

std::string germanPost(const TestDaemon& daemon, const std::string& uri, const std::string& body) {
    return bodyOf(httptest::ask(daemon.webPort(), "POST " + uri + " HTTP/1.0\r\nAccept-Language: de\r\nContent-Length: " +
                                                   std::to_string(body.size()) + "\r\n\r\n" + body));
}

// The pages a visitor reaches, the daemon's own (listing, about, an error
// page) included.
const char* const kPages[] = {"/index.html",
                              "/about.html",
                              "/status.html",
                              "/config.html",
                              "/config/index.html",
                              "/config/general.html",
                              "/config/server.html",
                              "/config/options.html",
                              "/config/directories.html",
                              "/config/tools.html",
                              "/config/writers.html",
                              "/config/cache.html",
                              "/config/password.html",
                              "/config/support.html",
                              "/config/texts.html",
                              "/config/error/help.html",
                              "/config/error/cdrecord.html",
                              "/Fennecraft/4pluginRSA/info.html",
                              "/no-such-page.html"};

// Each check box and select of page that has no label tied to it by id.
std::vector<std::string> unlabelled(const std::string& page) {
    std::vector<std::string> missing;
    std::regex control("<(input type=\"checkbox\"|select|textarea)([^>]*)>");
    std::regex id(" id=\"([^\"]+)\"");
    for (std::sregex_iterator it(page.begin(), page.end(), control), end; it != end; ++it) {
        std::string attributes = (*it)[2].str();
        std::smatch found;
        if (!std::regex_search(attributes, found, id) ||
            page.find("<label for=\"" + found[1].str() + "\">") == std::string::npos)
            missing.push_back((*it)[0].str());
    }
    return missing;
}

// The value attribute of the input named name.
std::string fieldValue(const std::string& page, const std::string& name) {
    std::smatch found;
    std::regex input("<input [^>]*name=\"" + name + "\" value=\"([^\"]*)\"");
    return std::regex_search(page, found, input) ? found[1].str() : "<no field " + name + ">";
}

// The text of the password note, which stands beside the Save button.
std::string besideTheButton(const std::string& page) {
    size_t password = page.find("name=\"password\"");
    size_t button = page.find("type=\"submit\"", password);
    return password == std::string::npos || button == std::string::npos ? "" : page.substr(password, button - password);
}

}  // namespace

// Fields show what the file holds, a "@" of a value included, so that
// saving a page keeps it; a value the server refuses, of any kind, keeps
// the text typed and gets its note; the result of every post is said at the
// top and beside the button.
TEST(ShippedWebPages, APostSaysWhatItDidAtTheTopAndBesideTheButton) {
    TestDaemon daemon(simulation("logoURL http://@SERVER@:@PORT@/penguin.png\n"));
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string options = page(daemon, "/config/options.html");
    EXPECT_EQ(fieldValue(options, "logoURL"), "http://&#64;SERVER&#64;:&#64;PORT&#64;/penguin.png") << options;
    std::string config = daemon.read("etc/config");

    struct Refusal {
        std::string uri, field, typed, note;
    } refusals[] = {
        {"/config/server.html", "maxOpenConnections", "twelve", "invalid integer &lt;twelve&gt;"},
        {"/config/general.html", "simulation", "maybe", "invalid boolean"},
        {"/config/general.html", "verify", "7", "out of range &lt;7&gt; (0 to 3)"},
        {"/config/tools.html", "cdrecordSimulationPath", "bin/cdrecord-dummy",
         "not an absolute path &lt;bin/cdrecord-dummy&gt;"},
        {"/config/options.html", "debug", "a%01b", "control character in &lt;debug&gt;"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.field);
        std::string answer = bodyOf(post(daemon.webPort(), r.uri, r.field + "=" + r.typed + "&password=secret"));
        size_t top = answer.find("<b>Nothing was saved</b>: 1 value refused: see the notes beside the fields");
        EXPECT_NE(top, std::string::npos) << answer;
        EXPECT_LT(top, answer.find("<form")) << "at the top";
        EXPECT_NE(answer.find("<font color=\"#B00000\">" + r.note + "</font>"), std::string::npos) << answer;
        EXPECT_NE(besideTheButton(answer).find("1 value refused"), std::string::npos) << besideTheButton(answer);
        if (r.field != "simulation" && r.field != "verify" && r.field != "debug") {
            EXPECT_EQ(fieldValue(answer, r.field), r.typed) << "the field keeps what was typed";
        }
        EXPECT_EQ(daemon.read("etc/config"), config) << "nothing is saved";
    }

    std::string wrong = bodyOf(post(daemon.webPort(), "/config/server.html", "maxOpenConnections=12&password=wrong"));
    EXPECT_LT(wrong.find("<b>Nothing was saved</b>: Invalid password"), wrong.find("<form")) << wrong;
    EXPECT_NE(besideTheButton(wrong).find("Invalid password"), std::string::npos);

    // The page's own fields as a browser sends them back: the logo stays.
    std::string saved = bodyOf(post(daemon.webPort(), "/config/options.html",
                                    "logoURL=http%3A%2F%2F%40SERVER%40%3A%40PORT%40%2Fpenguin.png&historyLength=12"
                                    "&password=secret"));
    size_t top = saved.find("<b>Saved</b>: The server reloads the configuration when no client is connected.");
    EXPECT_NE(top, std::string::npos) << saved;
    EXPECT_LT(top, saved.find("<form"));
    EXPECT_NE(besideTheButton(saved).find("<font color=\"#008000\">OK</font>"), std::string::npos);
    std::string written = daemon.read("etc/config");
    EXPECT_NE(written.find("logoURL http://@SERVER@:@PORT@/penguin.png\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("127.0.0.1"), std::string::npos) << written;
    EXPECT_NE(written.find("historyLength=12\n"), std::string::npos) << written;
}

// An HTTPS page stays on HTTPS: the logo and the refresh target are paths
// on the page's own server, never http:// addresses.
TEST(ShippedWebPages, PagesLinkTheirOwnServerRelatively) {
    TestDaemon daemon(simulation());
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string url = "https://127.0.0.1:" + std::to_string(daemon.webPort()) + "/status.html?interval=5";
    Child curl({"/usr/bin/curl", "-sk", "--max-time", "60", url});
    curl.closeStdin();
    std::string status = curl.readAll(120);
    ASSERT_EQ(curl.wait(), 0) << status;
    EXPECT_NE(status.find("<meta http-equiv=\"Refresh\" content=\"5; url=/status.html?interval=5\">"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("<img src=\"/penguin.png\" alt=\"\">"), std::string::npos) << status;
    for (const char* absolute : {"src=\"http:", "href=\"http://127.0.0.1", "url=http"})
        EXPECT_EQ(status.find(absolute), std::string::npos) << absolute;
}

// The error box of a simulation fault names the setting; the page its link
// opens has that setting's field, through which the fault is mended. Meanwhile
// the writer tables say why they are empty and the help page neither claims
// there is no fault nor shows its suggestion as bare text.
TEST(ShippedWebPages, ASimulationFaultIsMendedFromThePageItsBoxLinksTo) {
    TestDaemon daemon(simulation("cdrecordSimulationPath /nonexistent/cdrecord-dummy\n"));
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string status = page(daemon, "/status.html");
    std::smatch box;
    ASSERT_TRUE(std::regex_search(status, box,
                                  std::regex("<b>Server Configuration Error</b></td></tr>\n<tr><td>([^\n]*)"
                                             "&nbsp;&nbsp;<a href=\"([^\"#]+)#([^\"]+)\">Solve...</a>")))
        << status;
    EXPECT_NE(box[1].str().find("cdrecordSimulationPath"), std::string::npos) << box[1];
    EXPECT_EQ(box[3].str(), "cdrecordSimulationPath");
    std::string target = page(daemon, box[2].str());
    EXPECT_NE(target.find("id=\"cdrecordSimulationPath\" name=\"cdrecordSimulationPath\" "
                          "value=\"/nonexistent/cdrecord-dummy\""),
              std::string::npos)
        << target;
    EXPECT_NE(status.find("No writers: the server looks for drives only when the configuration has no fault."),
              std::string::npos)
        << status;
    EXPECT_NE(page(daemon, "/config/writers.html").find("No writers: the server looks for drives"), std::string::npos);
    std::string help = page(daemon, "/config/error/help.html");
    EXPECT_EQ(help.find("no fault to mend"), std::string::npos) << help;
    EXPECT_NE(help.find("<a href=\"/config/tools.html#cdrecordSimulationPath\">Open the page that mends it</a>"),
              std::string::npos)
        << help;

    // the stand-in the simulation layout names
    std::string dummy = std::string(SPINDRAKE_BUILD_DIR) + "/bin/cdrecord-dummy";
    std::string mended = bodyOf(
        post(daemon.webPort(), box[2].str(), "cdrecordSimulationPath=" + dummy + "&password=secret"));
    EXPECT_NE(mended.find("<b>Saved</b>"), std::string::npos) << mended;
    std::string after;
    EXPECT_TRUE(daemontest::eventually(
        [&] {
            after = page(daemon, "/status.html");
            return after.find("Server Configuration") == std::string::npos;
        },
        60))
        << after;
    EXPECT_EQ(after.find("No writers"), std::string::npos) << after;
    EXPECT_NE(page(daemon, "/config/error/help.html").find("no fault to mend"), std::string::npos);
}

// German pages show in German what the server puts into them: the error
// box, the results of jobs, the notes and refusals of a post, the listing.
TEST(ShippedWebPages, GermanPagesShowTheServersOwnTextsInGerman) {
    TestDaemon daemon(simulation("cdrecordSimulationPath /nonexistent/cdrecord-dummy\n",
                                 {{"log/sessions",
                                   "20270103 10:00:00 alice 12 3 1048576 burnSession "
                                   "reservation_cancelled\n20270103 10:05:00 alice 30 0 2097152 "
                                   "burnSession write_error\n"}}));
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string status = page(daemon, "/status.html", "de");
    for (const char* german : {"<b>Fehler in der Konfiguration des Servers</b>",
                               "Das Programm cdrecord (cdrecordSimulationPath /nonexistent/cdrecord-dummy) gibt es "
                               "nicht",
                               "Reservierung abgebrochen", "Schreibfehler", "Keine Brenner: "})
        EXPECT_NE(status.find(german), std::string::npos) << german << "\n" << status;
    for (const char* english : {"Server Configuration", "does not exist", "reservation cancelled", "write error"})
        EXPECT_EQ(status.find(english), std::string::npos) << english;

    std::string refused = germanPost(daemon, "/config/server.html", "maxOpenConnections=twelve&password=secret");
    for (const char* german :
         {"<b>Nichts wurde gespeichert</b>: 1 Wert abgelehnt: siehe die Hinweise neben den Feldern",
          "<font color=\"#B00000\">keine ganze Zahl &lt;twelve&gt;</font>"})
        EXPECT_NE(refused.find(german), std::string::npos) << german << "\n" << refused;
    std::string wrong = germanPost(daemon, "/config/server.html", "password=wrong");
    EXPECT_NE(wrong.find("Ungültiges Passwort"), std::string::npos) << wrong;

    std::string listing = page(daemon, "/config.html", "de");
    EXPECT_NE(listing.find("<h1># Konfiguration von Spindrake</h1>"), std::string::npos) << listing;
    EXPECT_NE(listing.find("<h2># 1. Funktionen</h2>"), std::string::npos) << listing;
}

// Every page, English and German, is standards-mode HTML naming its
// language, with a label for each check box and select; the writers are
// laid out one block each, and the icon the pages name is served.
TEST(ShippedWebPages, EveryPageIsStandardsModeWithItsLanguageAndLabels) {
    TestDaemon daemon(simulation());
    ASSERT_TRUE(daemon.start()) << daemon.log();
    for (const char* language : {"en", "de"}) {
        for (const char* uri : kPages) {
            std::string shown = page(daemon, uri, language);
            std::string name = std::string(uri) + " " + language;
            EXPECT_EQ(shown.rfind("<!DOCTYPE html>\n<html lang=\"", 0), 0u) << name << "\n" << shown.substr(0, 200);
            bool error = std::string(uri) == "/no-such-page.html";
            EXPECT_NE(shown.find(std::string("<html lang=\"") + (error ? "en" : language) + "\""), std::string::npos)
                << name;
            EXPECT_EQ(unlabelled(shown), std::vector<std::string>()) << name;
            EXPECT_EQ(shown.find("alt=\"Logo\""), std::string::npos) << name;
        }
    }
    std::string writers = page(daemon, "/config/writers.html");
    EXPECT_NE(writers.find("<fieldset class=\"writer\">"), std::string::npos) << writers;
    EXPECT_NE(page(daemon, "/index.html").find("<link rel=\"icon\" href=\"/favicon.ico\">"), std::string::npos);
    std::string icon = get(daemon.webPort(), "/favicon.ico");
    EXPECT_EQ(icon.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << icon.substr(0, 200);
    EXPECT_EQ(bodyOf(icon).compare(0, 4, std::string("\0\0\1\0", 4)), 0) << "an icon file";
}

// The Texts page shows the greeting and the medium request as their files
// hold them and saves them with the configuration password, lines and all
// (a line that looks like a setting is text, nothing else): the next command
// connection is greeted with the saved lines. A wrong password, a control
// character or a text too long saves nothing.
TEST(ShippedWebPages, TheTextsPageSavesTheGreetingAndTheMediumRequest) {
    TestDaemon daemon(simulation("", {{"etc/greeting", "Old <greeting>\n"}}));
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string shown = page(daemon, "/config/texts.html");
    EXPECT_NE(shown.find("name=\"greetingText\" rows=\"6\" cols=\"72\" maxlength=\"4096\">\nOld &lt;greeting&gt;\n</textarea>"),
              std::string::npos)
        << shown;
    std::string request = daemon.read("etc/waitForCD");
    EXPECT_NE(shown.find(request.substr(0, request.find('\n'))), std::string::npos) << shown;
    const std::string greeting = "greetingText=Welcome%2C+burners%0D%0A%0D%0AlogLevel%3D5%0D%0Alast+line";
    struct Refused {
        std::string body, reason;
    };
    for (const Refused& r : std::vector<Refused>{
             {greeting + "&password=wrong", "Invalid password"},
             {"greetingText=bell%07&password=secret", "control character in &lt;greetingText&gt;"},
             {"mediumRequestText=" + std::string(4097, 'x') + "&password=secret", "Too long &lt;mediumRequestText&gt;"}}) {
        std::string answer = bodyOf(post(daemon.webPort(), "/config/texts.html", r.body));
        EXPECT_NE(answer.find(r.reason), std::string::npos) << r.reason << "\n" << answer;
        EXPECT_EQ(daemon.read("etc/greeting"), "Old <greeting>\n") << r.reason;
    }
    std::string saved = bodyOf(post(daemon.webPort(), "/config/texts.html",
                                    greeting + "&mediumRequestText=Put+a+disc+into+%24writerNo&password=secret"));
    EXPECT_NE(saved.find("<b>Saved</b>"), std::string::npos) << saved;
    EXPECT_EQ(daemon.read("etc/greeting"), "Welcome, burners\n\nlogLevel=5\nlast line\n");
    EXPECT_EQ(daemon.read("etc/waitForCD"), "Put a disc into $writerNo\n");
    std::string config = daemon.read("etc/config");
    EXPECT_EQ(config.find("logLevel=5"), std::string::npos) << "a text's line is no setting:\n" << config;
    commandtest::Connection c(daemon.port());
    std::vector<std::string> lines = c.greeting();
    std::vector<std::string> info;
    for (const std::string& line : lines)
        if (line.rfind("INFO ", 0) == 0) info.push_back(line);
    EXPECT_EQ(info, (std::vector<std::string>{daemontest::kVersionLine, "INFO Welcome, burners", "INFO ",
                                              "INFO logLevel=5", "INFO last line"}))
        << lines.back();
}
