// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration editor over text: the fields of a configuration page,
// the drive selections, the rewrite of the configuration file, the post
// decoding and the application of a post.
#include <algorithm>
#include <gtest/gtest.h>

#include "WebTestSupport.h"
#include "config/ConfigLine.h"
#include "core/TextMatch.h"
#include "support/ThrownMessage.h"
#include "web/editor/ConfigEditor.h"
#include "web/editor/ConfigFileUpdate.h"
#include "web/http/FormBody.h"
#include "web/pages/Translation.h"

using webtest::WebRoot;

namespace {

// A text with its phrases marked as a page without message files shows it.
std::string shown(std::string text) {
    Translation(std::vector<MessageFile>{}).translate(text);
    return text;
}

// Takes the page by value because fillConfigPage() rewrites its argument in place, and the
// caller's text has to stay as it was.
std::string filled(WebRoot& web, std::string page) {
    AcceptLanguage languages;
    ConfigEditor(*web.config).fillConfigPage(page, false, web.httpDir(), languages);
    return page;
}

// The option values a select element offers, blank separated.
std::string offered(const std::string& select) {
    std::string values;
    // The blank in front keeps the search from matching an attribute whose name merely ends in
    // "value". It counts in the offset too: the blank, "value", "=" and the quote are 8
    // characters.
    for (size_t at = select.find(" value=\""); at != std::string::npos; at = select.find(" value=\"", at + 1)) {
        size_t start = at + 8;
        values += (values.empty() ? "" : " ") + select.substr(start, select.find('"', start) - start);
    }
    return values;
}

// A configuration file of one line and the configuration password "secret".
struct PostRoot {
    // The member below is constructed before this body runs, so the directory and the
    // configuration are already there to be written to.
    PostRoot() {
        web.root.dir.write("etc/config", "# mine\nportNo=12411\n");
        web.config->writePassword("secret");
    }
    WebRoot web;
};

}  // namespace

TEST(ConfigEditor, PlaceholdersShowEditorValuesWithinTheirLimits) {
    WebRoot web;
    // Both values hold characters with a meaning in a page, quotes and angle brackets here and "@"
    // in the next, to show that they are escaped when they are filled in.
    web.setItem("mkisofsArgs", "-a \"b\" <c>");
    web.setItem("debug", "http://@SERVER@:@PORT@/");
    // Item names match in any case, and one of 30 characters with "+" and "-" in it is still
    // recognised. An unknown name stays as text, and so does a placeholder with a lone "@" before
    // it. The password is always shown empty.
    struct Case {
        const char* page;
        const char* filled;
    } cases[] = {
        {"<input value=\"@logLevel@\">", "<input value=\"1\">"},
        {"@LOGLEVEL@ and @logLevel@", "1 and 1"},
        {"@noSuchItem@ stays", "@noSuchItem@ stays"},
        {"mail @ and 32 characters further on@logLevel@", "mail @ and 32 characters further on@logLevel@"},
        {"@dvd+rw-mediainfoSimulationPath@", ""},
        // A value's own "@" stays out of the reach of the page's variables.
        {"@debug@", "http://&#64;SERVER&#64;:&#64;PORT&#64;/"},
        {"@mkisofsArgs@", "-a &quot;b&quot; &lt;c&gt;"},
        {"<input type=password value=\"@password@\">", "<input type=password value=\"\">"},
        {"@anonymousUse@", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(filled(web, c.page), c.filled) << c.page;
    // The editor value is set directly here, as a post would leave it, so there is something that
    // could be shown.
    web.config->setEditorValue(web.config->findItem("password"), "typed secret");
    EXPECT_EQ(filled(web, "@password@"), "") << "not even the password just typed";
}

// The help page's suggestion: none without a fault, a link for a page, the
// hint's words translated and its commands in boxes.
TEST(ConfigEditor, TheHelpPageSuggestsWhatMendsTheFault) {
    // A hint that starts with "/" becomes a link to that page. Any other hint is shown as text,
    // with the part in square brackets turned into a box. A fault without a hint gets a sentence
    // that says so.
    struct Case {
        const char* message;
        const char* hint;
        const char* shown;
    } cases[] = {
        {"", "", "<p class=\"muted\">Without a box at the top of the page there is no fault to mend.</p>"},
        {"The tool cdrecord (cdrecordSimulationPath /x) does not exist", "/config/tools.html#cdrecordSimulationPath",
         "<p class=\"suggestion\"><a href=\"/config/tools.html#cdrecordSimulationPath\">Open the page that mends "
         "it</a></p>"},
        {"Cannot run /x as root", "Try\n<ul>\n<li>run<br>[chown root.g /x<br>\nchmod 4750 /x]</li></ul>",
         "<div class=\"suggestion\"><i18n>Try</i18n>\n<ul>\n<li><i18n>run</i18n><br>\n<table bgcolor=#E0E0E0 "
         "cellpadding=10 width=\"100%\"><tr><td>\nchown root.g /x<br>\nchmod 4750 /x\n</td></tr></table>\n</li></ul>"
         "</div>"},
        {"Unknown user: x", "", "<p>The server has no suggestion for this fault; look in the places below.</p>"},
    };
    for (const Case& c : cases) {
        // A fresh root for each case, so that the error of one case does not show up in the next.
        WebRoot web;
        if (*c.message) web.config->setError(100, String(c.message), String(c.hint));
        std::string page = filled(web, "<!-- firstErrorHelp -->");
        // Where the expected text holds <i18n> marks, the page is compared as it was filled in;
        // otherwise the marks are resolved first and the final wording is compared. This way the
        // table can check both.
        EXPECT_EQ(TextMatch::contains(c.shown, "<i18n>") ? page : shown(page), c.shown) << c.message;
    }
}

TEST(ConfigEditor, MarkersBecomeCheckBoxesSelectionsAndNotes) {
    WebRoot web;
    // The marker for a note is the item's name followed by "Error", so this note appears at
    // passwordError.
    web.config->item(web.config->findItem("password")).setNote("<font color=\"#B00000\">Invalid password</font>");
    // A browser sends nothing for a box that is not checked. The hidden field in front sends "off"
    // in any case, so switching an option off still reaches the server; a checked box adds its
    // "on" behind it.
    EXPECT_EQ(
        filled(web, "<!-- anonymousUse --><!-- passwordError -->|<!-- ejectOnDone -->"),
        "<input type=\"hidden\" name=\"anonymousUse\" value=\"off\"><input type=\"checkbox\" id=\"anonymousUse\""
        " name=\"anonymousUse\""
        " value=\"on\" checked=\"checked\"> <label for=\"anonymousUse\">anonymousUse</label><font color=\"#B00000\">Invalid password</font>|"
        "<input type=\"hidden\" name=\"ejectOnDone\" value=\"off\"><input type=\"checkbox\" id=\"ejectOnDone\""
        " name=\"ejectOnDone\""
        " value=\"on\"" +
            std::string(web.config->getEditorBoolean("ejectOnDone") ? " checked=\"checked\"" : "") + "> <label for=\"ejectOnDone\">ejectOnDone</label>");
    std::string select = filled(web, "<!-- SELECTverify -->");
    EXPECT_EQ(offered(select), "0 1 2 3");
    // The selected value is taken from the configuration instead of being written out, so the test
    // holds whatever the default of verify is.
    EXPECT_NE(select.find("<option selected value=\"" +
                          web.config->item(web.config->findItem("verify")).text(ConfigItem::EDITOR) + "\">"),
              std::string::npos)
        << select;
    EXPECT_EQ(filled(web, "<!-- an ordinary comment --> <!-- logLevel -->"),
              "<!-- an ordinary comment --> <!-- logLevel -->")
        << "not a Boolean: the marker stays";
    EXPECT_EQ(filled(web, "<!-- a comment longer than thirty-nine characters -->"),
              "<!-- a comment longer than thirty-nine characters -->");
    // A marker that ends in "Error" must belong to an item. Unlike an ordinary comment, which
    // stays as it is, an unknown one throws, so a misspelt name in a page is noticed.
    EXPECT_EQ(thrownMessage([&] { filled(web, "<!-- noSuchItemError -->"); }), "noSuchItem does not exist");
}

TEST(ConfigEditor, SpeedSelectionsOfferTheMediumsSpeeds) {
    // "DVD", "DVD-R" and "DVD-RAM" begin alike but have different lists, so a change to how the
    // names are compared must not let a shorter one catch a longer one. DVD-RAM and "no" go up in
    // single steps; the others go 1, 2 and then by twos to 12 and by fours from there.
    struct Case {
        const char* name;
        const char* values;
    } cases[] = {
        {"device.W.no", "0 1 2 3 4 5 6 7 8 9"},
        {"device.W.DVD-RAM", "0 1 2 3 4 5 6 7 8"},
        {"device.W.DVD-R", "0 1 2 4 6 8 10 12 16"},
        {"device.W.DVD+R_DL", "0 1 2 4 6 8 10 12 16"},
        {"device.W.DVD", "0 1 2 4 6 8 10 12 16 20 24 28 32"},
        {"device.W.CD-R", "0 1 2 4 6 8 10 12 16 20 24 28 32 36 40 44 48 52 56 60 64"},
    };
    for (const Case& c : cases) EXPECT_EQ(offered(ConfigEditor::speedSelect(c.name, 0)), c.values) << c.name;
    EXPECT_NE(ConfigEditor::speedSelect("device.W.CD-R", 16).find("<option selected value=\"16\">16x</option>"),
              std::string::npos);
    // 3 is not among the speeds offered for CD-R, so no option is marked as selected.
    EXPECT_EQ(ConfigEditor::speedSelect("device.W.CD-R", 3).find("selected"), std::string::npos);
    // For "no" the label is the plain number, without the "x" of a speed.
    EXPECT_NE(ConfigEditor::speedSelect("device.W.no", 2).find("<option selected value=\"2\">2</option>"),
              std::string::npos);
}

// One row a drive: its number, its description and address, then one
// speed selection for every medium in the editor's column order.
TEST(ConfigEditor, TheWritersFormHasASelectionForEveryMedium) {
    WebRoot web;
    // The drive record has to exist before device(0) can be filled in.
    web.config->setDeviceCount(1);
    DeviceRecord& drive = web.config->device(0);
    drive.itemPrefix = "device.W";
    drive.description = "SPNDRK <RW>";
    std::string form = ConfigEditor(*web.config).writersForm();
    std::string names;
    for (size_t at = form.find("name=\"device.W."); at != std::string::npos;
         at = form.find("name=\"device.W.", at + 1)) {
        // The offset is the length of the text searched for: 6 characters for name=" and 9 for
        // "device.W.", so start is the first letter of the medium.
        size_t start = at + 15;
        names += (names.empty() ? "" : " ") + form.substr(start, form.find('"', start) - start);
    }
    EXPECT_EQ(names, "no CD CD-R CD-RW DVD DVD-R DVD-RW DVD+R DVD+R_DL DVD+RW DVD-RAM") << form;
    // The description is escaped like any other text in the page.
    EXPECT_NE(form.find("SPNDRK &lt;RW&gt;"), std::string::npos) << form;
}

TEST(ConfigEditor, TheConfigurationFileIsRewrittenInPlace) {
    WebRoot web;
    Config& c = *web.config;
    // Sets the configured value, the one that the update compares with the file and writes out.
    auto set = [&](const char* name, const char* value) { c.setConfiguredValue(c.findItem(name), value); };
    set("portNo", "12412");
    set("logLevel", "3");
    set("showUsers", "off");
    // Both drive settings start at their default of 0 and only the second is changed. One thus
    // shows how a line at its default is removed, the other how a changed one is moved.
    c.addItem(ConfigItem::newInteger("device.W1.CD-R", 0));
    c.addItem(ConfigItem::newInteger("device.W2.CD-R", 0));
    set("device.W2.CD-R", "16");
    std::string before =
        "# my settings\nportNo 12411 \n#logLevel=2\ndevice.W1.CD-R=0\n# keep me\ndevice.W2.CD-R=8\nmaxCopies 10\n";
    // The line matches showUsers although its case and spacing differ, and as its value is right
    // it is left alone. The changed items without a line are added behind it in alphabetical
    // order.
    EXPECT_EQ(ConfigFileUpdate::apply("SHOWUSERS   off\n", c),
              "SHOWUSERS   off\ndevice.W2.CD-R=16\nlogLevel=3\nportNo=12412\n")
        << "a line that holds its value keeps its form";
    // Starts from a file that has one line for each way of treating it: a plain setting, a
    // commented one, two drive settings, ordinary comments and a setting that is not changed.
    std::string after = ConfigFileUpdate::apply(before, c);
    EXPECT_EQ(after,
              "# my settings\nportNo=12412\nlogLevel=3\n# keep me\nmaxCopies 10\ndevice.W2.CD-R=16\nshowUsers=off\n")
        << "the own line rewritten, the commented line taken over, a drive setting at its default removed and "
           "a changed one moved to the end, a changed item without a line added, defaults not added";
    // The result is not the same text as before. The drive line is taken out and added again at
    // the end, and showUsers, which has a line of its own by now, stays in front of it.
    EXPECT_EQ(ConfigFileUpdate::apply(after, c),
              "# my settings\nportNo=12412\nlogLevel=3\n# keep me\nmaxCopies 10\nshowUsers=off\ndevice.W2.CD-R=16\n")
        << "a second update moves the drive setting to the end again";
    // With no lines to go by, only the items that differ from their defaults are written.
    EXPECT_EQ(ConfigFileUpdate::apply("", c), "device.W2.CD-R=16\nlogLevel=3\nportNo=12412\nshowUsers=off\n");
}

TEST(ConfigEditor, APostBodyDecodesIntoOneFieldALine) {
    // The body is split at "&" before the escapes are decoded, so "%26" gives an "&" inside the
    // value and not a new field. Bytes outside ASCII become "_", whether escaped or raw, and "%zz"
    // and "%4", which are no escapes, stay as they are.
    struct Case {
        std::string body, text;
    } cases[] = {
        {"portNo=12411&password=a+b", "portNo=12411\npassword=a b"},
        {"x=%41%2b%3D%26", "x=A+=&"},
        {"x=%e4%zz%4", "x=_%zz%4"},
        {"a=1\r\nb=2\rc=3", "a=1\nb=2\nc=3"},
        {"x=%0d%0ay=1", "x=\ny=1"},
        {std::string("x=\xF6"), "x=_"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormBody::decode(c.body), c.text) << c.body;
}

TEST(ConfigEditor, APostNeedsThePasswordAndMayChangeIt) {
    PostRoot post;
    WebRoot& web = post.web;
    Config& c = *web.config;
    ConfigEditor editor(c);
    // Reads the configured value, not the editor's, so it changes only when a post is committed.
    auto portNo = [&] { return c.item(c.findItem("portNo")).intValue(ConfigItem::CONFIGURED); };

    // portNo stands before the password in the post and must still not take effect: the password
    // decides about the whole post, not only about the fields behind it.
    EXPECT_EQ(thrownMessage([&] { editor.applyPost("portNo=12500\npassword=wrong\n"); }), "Invalid password");
    EXPECT_EQ(shown(c.item(c.findItem("password")).note().str()), "<font color=\"#B00000\">Invalid password</font>");
    EXPECT_EQ(portNo(), 12411);
    EXPECT_EQ(web.root.dir.read("etc/config"), "# mine\nportNo=12411\n");
    // A refused post leaves its typed values and notes behind. They are cleared so that the next
    // case does not start with them.
    c.resetEditorValuesAndNotes();

    // The current password is right in both posts, so they are refused for what else they hold:
    // two new passwords that differ, and then a value that is no number.
    EXPECT_EQ(thrownMessage([&] { editor.applyPost("password=secret\nnewPassword=a\nnewPassword2=b\n"); }),
              "Do not match");
    EXPECT_EQ(thrownMessage([&] { editor.applyPost("password=secret\nlogLevel=x1\n"); }),
              "1 value refused: see the notes beside the fields");
    c.resetEditorValuesAndNotes();
    // an address the ports could not listen on would stop the next start
    EXPECT_EQ(thrownMessage([&] { editor.applyPost("password=secret\nlistenAddress=localhost\n"); }),
              "invalid listen address <localhost>");
    EXPECT_EQ(shown(c.item(c.findItem("listenAddress")).note().str()),
              "<font color=\"#B00000\">Invalid address</font>");
    EXPECT_EQ(web.root.dir.read("etc/config"), "# mine\nportNo=12411\n");
    c.resetEditorValuesAndNotes();

    // A field that is no item is ignored, and blanks around a name or before a value do not count.
    // The line in the file is rewritten and the comment above it stays.
    editor.applyPost("unknownField=1\nportNo = 12500\n  password=secret\nnewPassword=\nnewPassword2=\n");
    EXPECT_EQ(portNo(), 12500);
    EXPECT_EQ(web.root.dir.read("etc/config"), "# mine\nportNo=12500\n");
    // A committed post reports through the configuration's error message that a reload is due.
    EXPECT_EQ(c.errorMessage(), "Reload config pending");
    EXPECT_TRUE(c.checkPassword("secret")) << "two empty fields change no password";

    // "n3w pass" has 8 characters and is refused; "n3w passw0rd" below has 12 and is taken, with
    // its blank kept.
    EXPECT_EQ(thrownMessage([&] { editor.applyPost("password=secret\nnewPassword=n3w pass\nnewPassword2=n3w pass\n"); }),
              "A new password needs at least 10 characters");
    EXPECT_TRUE(c.checkPassword("secret"));
    c.resetEditorValuesAndNotes();
    editor.applyPost("password=secret\nnewPassword=n3w passw0rd\nnewPassword2=n3w passw0rd\n");
    EXPECT_TRUE(c.checkPassword("n3w passw0rd"));
    EXPECT_FALSE(c.checkPassword("secret"));
    // The change counts at once: the very next post with the old password is refused.
    EXPECT_EQ(thrownMessage([&] { editor.applyPost("password=secret\n"); }), "Invalid password");

    // The names match in any case and their lines stay in place with the value removed. The line
    // with blanks around its "=" comes back without them.
    EXPECT_EQ(ConfigEditor::withoutPasswords("a=1\npassword=x\nnewPassword=y\nnewPassword2=z\nPassWord = w\nb=2\n"),
              "a=1\npassword=\nnewPassword=\nnewPassword2=\nPassWord=\nb=2\n");
    // a field behind a word that is no field is still a field, and hidden
    EXPECT_EQ(ConfigEditor::withoutPasswords("x password=secret\n"), "password=\n");
}

// Every value its item does not take gets a note beside its field, and
// the post commits nothing: neither the values it took, nor a new
// password, nor the file.
TEST(ConfigEditor, RefusedValuesGetNotesAndNothingIsCommitted) {
    PostRoot post;
    WebRoot& web = post.web;
    Config& c = *web.config;
    ConfigEditor editor(c);
    // A refused post must leave these values alone, whatever the editor holds.
    auto configured = [&](const char* name) { return c.item(c.findItem(name)).intValue(ConfigItem::CONFIGURED); };
    auto note = [&](const char* name) { return shown(c.item(c.findItem(name)).note().str()); };

    // Five settings are posted and portNo is the only valid one, hence the four. The refused
    // values are what the error names, although the new password, with 8 characters, is too short
    // as well.
    EXPECT_EQ(thrownMessage([&] {
                  editor.applyPost(
                      "portNo=12500\nhistoryLength=4294967306\nmaxOpenConnections=twelve\nlogLevel=\n"
                      "idleTimeout=<b>\npassword=secret\nnewPassword=n3w pass\nnewPassword2=n3w pass\n");
              }),
              "4 values refused: see the notes beside the fields");
    // 4294967306 is 2^32 + 10. Cut to 32 bits it would be 10 and pass the range check, so the
    // number must be checked at its full width.
    EXPECT_EQ(note("historyLength"), "<font color=\"#B00000\">out of range &lt;4294967306&gt; (0 to 1000)</font>");
    EXPECT_EQ(note("maxOpenConnections"), "<font color=\"#B00000\">invalid integer &lt;twelve&gt;</font>");
    EXPECT_EQ(note("logLevel"), "<font color=\"#B00000\">invalid integer &lt;&gt;</font>");
    // The refused text goes into the note escaped, so a posted "<b>" is shown and does not become
    // markup.
    EXPECT_EQ(note("idleTimeout"), "<font color=\"#B00000\">invalid integer &lt;&lt;b&gt;&gt;</font>");
    EXPECT_EQ(note("portNo"), "") << "a value taken has no note";
    EXPECT_EQ(configured("portNo"), 12411);
    EXPECT_EQ(configured("historyLength"), 10);
    EXPECT_EQ(configured("maxOpenConnections"), 10);
    EXPECT_EQ(web.root.dir.read("etc/config"), "# mine\nportNo=12411\n");
    EXPECT_TRUE(c.checkPassword("secret")) << "no new password either";
    // Unlike the committed post in the test above, a refused one must not announce a reload.
    EXPECT_EQ(c.errorState(), 0) << "no reload pending";

    // The page answering the post says so at the top and beside the fields.
    web.root.dir.mkdir("http/config");
    web.write("header", "<body>\n");
    web.write("footer", "</body>\n");
    web.write("config/cache.html", "<html><body>\n<input name=\"maxOpenConnections\"> <!-- maxOpenConnectionsError -->\n"
                                   "</body></html>\n");
    // No reset comes between the post and this page. The note beside the field is the one the
    // refused post left on its item, while the text at the top is the last argument.
    std::string page = web.page("/config/cache.html", "", "", "4 values refused");
    EXPECT_NE(page.find("<b>Nothing was saved</b>: 4 values refused"), std::string::npos) << page;
    EXPECT_LT(page.find("Nothing was saved"), page.find("<input")) << page;
    EXPECT_NE(page.find("<input name=\"maxOpenConnections\"> <font color=\"#B00000\">invalid integer &lt;twelve&gt;"),
              std::string::npos)
        << page;
}

TEST(ConfigEditor, APostIsRefusedWhileNoPasswordIsSet) {
    // This root has no writePassword() call, in contrast to PostRoot. Neither a word nor an empty
    // value may then pass as the password.
    WebRoot web;
    ConfigEditor editor(*web.config);
    EXPECT_EQ(thrownMessage([&] { editor.applyPost("password=nopasswd\n"); }), "Invalid password");
    EXPECT_EQ(thrownMessage([&] { editor.applyPost("password=\n"); }), "Invalid password");
}

TEST(ConfigEditor, TheHtmlListingLeavesTheDaemonUserOut) {
    WebRoot web;
    std::string page = ConfigEditor(*web.config).configPage();
    page = shown(page);
    // rfind() with position 0 can match only at the very start, so a result of 0 means that the
    // page begins with this text.
    EXPECT_EQ(page.rfind("<html>\n<head><title>Configuration of Spindrake</title></head><body>\n\n"
                         "<h1># Configuration of Spindrake</h1>\n\n<h2># 1. Features</h2>\n",
                         0),
              0u);
    // The port is looked for together with its heading, which shows that the server section is
    // listed at all and that only the user line is missing from it.
    EXPECT_NE(page.find("<h2># 2. Server</h2>\nportNo = "), std::string::npos);
    EXPECT_EQ(page.find("user = "), std::string::npos);
}

// The configuration file is read in pieces of 1,023 characters: a longer
// line would come back as two settings, so a post with one is refused.
TEST(ConfigEditor, AValueWhoseLineWouldSplitIsRefused) {
    WebRoot web;
    Config& c = *web.config;
    web.root.dir.write("etc/config", "portNo=12411\n");
    c.writePassword("secret");
    ConfigEditor editor(c);
    std::string name = "mkisofsArgs";
    // Name, "=" and value together fill one piece exactly: with 11 characters for the name and one
    // for the "=", 1,011 are left of the 1,023 for the value.
    std::string longest(ConfigLine::kPieceLength - name.size() - 1, 'v');

    EXPECT_EQ(thrownMessage([&] { editor.applyPost("password=secret\n" + name + "=" + longest + "v\n"); }),
              "Too long <mkisofsArgs>");
    EXPECT_EQ(shown(c.item(c.findItem(name.c_str())).note().str()), "<font color=\"#B00000\">Too long</font>");
    EXPECT_EQ(web.root.dir.read("etc/config"), "portNo=12411\n");
    c.resetEditorValuesAndNotes();

    editor.applyPost("password=secret\n" + name + "=" + longest + "\n");
    // Splits the saved file the way it is split on reading. The setting has to be found as a
    // single piece; one that had been cut would not compare equal.
    std::vector<std::string> pieces = ConfigLine::pieces(web.root.dir.read("etc/config"));
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), name + "=" + longest), pieces.end()) << "read back whole";
}
