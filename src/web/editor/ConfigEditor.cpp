// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/editor/ConfigEditor.h"

#include <functional>
#include <strings.h>
#include <vector>

#include "config/Config.h"
#include "config/ConfigDefaults.h"
#include "config/ConfigLine.h"
#include "config/ConfigPassword.h"
#include "config/ConfigText.h"
#include "config/MediumTable.h"
#include "core/Exception.h"
#include "core/HtmlText.h"
#include "core/Log.h"
#include "core/MutexLock.h"
#include "core/TextMatch.h"
#include "core/TextReplace.h"
#include "net/SocketAddress.h"
#include "web/pages/AcceptLanguage.h"
#include "web/pages/PageBoxes.h"
#include "web/pages/Translation.h"
#include "web/editor/ConfigFileUpdate.h"
#include "web/editor/ServerTexts.h"

namespace {

// The medium table's rows in the order of the editor's speed selections.
std::vector<const MediumTable::Row*> editorColumns() {
    // Each row is put at the index its editorColumn names, so those numbers must run from 0 to
    // size() - 1, each once. A gap would leave a null pointer, which writersForm follows without a
    // test.
    std::vector<const MediumTable::Row*> columns(MediumTable::size());
    for (int i = 0; i < MediumTable::size(); ++i) columns[MediumTable::row(i).editorColumn] = &MediumTable::row(i);
    return columns;
}

// Whether u is offered for a setting of that name: a drive number up to 9,
// a speed by its medium's steps (a key no medium has by the CD steps).
bool offered(const std::string& name, int u) {
    if (ConfigDefaults::isDriveNumber(name)) return u <= 9;
    // The medium is the part after the last dot: "a.b.cd" asks for "cd". In a name without a dot
    // rfind gives npos, and npos + 1 is 0, so the whole name is looked up.
    const MediumTable::Row* medium = MediumTable::byConfigName(name.substr(name.rfind('.') + 1));
    return (medium != nullptr ? medium->editorSteps : MediumTable::kCdSteps).offers(u);
}

// The item is found in any letter case, so its field is hidden in any.
bool isPasswordField(const std::string& name) {
    // This is wider than applyPost's own test, which knows newPassword only in this spelling: a
    // field posted as NEWPASSWORD sets nothing there but still has its value left out of the debug
    // line.
    for (const char* field : {"password", "newPassword", "newPassword2"})
        if (::strcasecmp(name.c_str(), field) == 0) return true;
    return false;
}

// The note goes into the page as markup, so callers pass what errorNote made, not bare text.
// findItem throws for a name no item has.
void setNote(Config& config, const char* item, const char* note) {
    config.item(config.findItem(item)).setNote(note);
}

}  // namespace

ConfigEditor::ConfigEditor(Config& config) : config_(config) {}

std::string ConfigEditor::speedSelect(const std::string& name, int v) {
    bool number = ConfigDefaults::isDriveNumber(name);
    std::string text = "<select id=\"" + name + "\" name=\"" + name + "\" size=\"1\"><option value=\"0\">-</option>";
    // Zero is the "-" option written above, so the steps begin at 1. With v at 0 no option is
    // marked and the browser shows the first one, "-".
    for (int u = 1; u <= 64; ++u) {
        if (!offered(name, u)) continue;
        // With u and v both 8, a speed gives a selected option of value 8 shown as "8x"; a drive
        // number is shown as plain "8". The posted value never has the "x", so it parses as an
        // integer.
        text += std::string("<option") + (u == v ? " selected" : "") + " value=\"" + std::to_string(u) + "\">" +
                std::to_string(u) + (number ? "" : "x") + "</option>";
    }
    return text + "</select>\n";
}

std::string ConfigEditor::speedSelect(int device, const char* key, const std::string& label) {
    // writersForm calls this while it holds the same lock, so the lock must be one that a thread
    // can take again.
    MutexLock guard(config_.lock());
    std::string name = config_.device(device).itemPrefix.str() + "." + key;
    int v = 0;
    std::string note;
    // A drive without this setting still gets its selection, showing "-" and no note, so every
    // block has the same fields.
    if (config_.hasItem(name.c_str())) {
        const ConfigItem& item = config_.item(config_.findItem(name.c_str()));
        if (item.type() == ConfigItem::INTEGER) v = item.intValue(ConfigItem::EDITOR);
        // a drive setting a post refused has its note beside it, as every field
        note = item.note().str();
    }
    // The label is put in unescaped because writersForm passes translation marks in it; a label
    // made from outside data would have to be escaped by the caller.
    return "<span class=\"speed\"><label for=\"" + name + "\">" + label + "</label> " + speedSelect(name, v) + note +
           "</span>";
}

std::string ConfigEditor::writersForm() {
    MutexLock guard(config_.lock());
    // the number and a speed per medium, each under its name, so that a
    // drive's block fits a narrow window
    if (config_.deviceCount() == 0)
        return "<table class=\"grid\">" + PageBoxes::noWritersRow(config_.errorState() >= 100, 1) + "</table>";
    std::string blocks;
    for (int i = 0; i < config_.deviceCount(); ++i) {
        // The reference into the device list is used across the whole block, which is why the lock
        // is held over the loop and not taken for each drive.
        const DeviceRecord& d = config_.device(i);
        blocks += "<fieldset class=\"writer\"><legend>" + HtmlText::escape(d.description.str()) + " <small>" +
                  HtmlText::escape(d.address.str()) + "</small></legend>\n" +
                  speedSelect(i, "no", "<i18n>No</i18n>");
        for (const MediumTable::Row* medium : editorColumns())
            blocks += speedSelect(i, medium->configName, medium->name);
        blocks += "</fieldset>\n";
    }
    return blocks;
}

std::string ConfigEditor::configPage() const {
    return "<html>\n<head><title><i18n>Configuration of Spindrake</i18n></title></head><body>\n\n"
           "<h1># <i18n>Configuration of Spindrake</i18n></h1>\n\n" +
           ConfigText::writeConfigText(config_, true) + "</body>\n</html>\n";
}

// The order matters. The menu and the write box go in first, so that placeholders inside them are
// filled by the later steps. The fixed names such as @GROUP@ are replaced before itemValues, which
// would look them up as items. formFields runs last; a marker no step has filled, such as the
// log's when showLog is false, is no item there and stays as an HTML comment.
void ConfigEditor::fillConfigPage(std::string& page, bool showLog, const std::string& root, AcceptLanguage& languages) {
    if (TextMatch::contains(page, "<!-- firstErrorHelp -->"))
        TextReplace::replace(page, "<!-- firstErrorHelp -->", errorHelp(config_.errorMessage(), config_.errorHint()));
    includePart(page, "menu", root, languages);
    if (showLog && Log::defaultLog() != nullptr)
        TextReplace::replace(page, "<!-- log -->", HtmlText::escape(Log::defaultLog()->takeSupportText()));
    includePart(page, "writeBox", root, languages);
    TextReplace::replace(page, "<!-- writers -->", writersForm());
    TextReplace::replace(page, "@GROUP@", HtmlText::escape(config_.group()));
    TextReplace::replace(page, "@USER@", HtmlText::escape(config_.user()));
    ServerTexts(config_).fillPage(page);
    itemValues(page);
    formFields(page);
}

std::string ConfigEditor::errorHelp(const std::string& message, const std::string& hint) {
    if (message.empty())
        return "<p class=\"muted\"><i18n>Without a box at the top of the page there is no fault to mend.</i18n></p>";
    if (hint.empty())
        return "<p><i18n>The server has no suggestion for this fault; look in the places below.</i18n></p>";
    // A hint that starts this way is taken as an address as a whole, so a textual hint must not
    // begin with a slash.
    if (TextMatch::beginsWith(hint, "/") || TextMatch::beginsWith(hint, "http://"))
        return "<p class=\"suggestion\"><a href=\"" + HtmlText::escape(hint) +
               "\"><i18n>Open the page that mends it</i18n></a></p>";
    // The hint's words between its tags are translated; its commands, in
    // "[...]", are shown as they are in boxes.
    std::string help;
    // Each round takes the words up to the next "<" or "[" and then that bracketed part. "Run [ls]
    // now" gives "Run" marked, a box with "ls" from positions 4 to 7, and from position 8 on "now"
    // marked, after which no bracket is found and the loop ends.
    size_t pos = 0;
    while (pos < hint.size()) {
        size_t stop = hint.find_first_of("<[", pos);
        std::string words = hint.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos);
        // The blanks and line ends around the words stay outside the mark, so the text to
        // translate is the bare words and the spacing next to tags is kept. A stretch of blanks
        // alone is copied unmarked.
        size_t first = words.find_first_not_of(" \n"), last = words.find_last_not_of(" \n");
        if (first != std::string::npos)
            help += words.substr(0, first) + Translation::marked(words.substr(first, last + 1 - first)) +
                    words.substr(last + 1);
        else
            help += words;
        if (stop == std::string::npos) break;
        // The closing character depends on the opening one. A part that is never closed reaches to
        // the end of the hint, so pos still moves on; the box below then cuts off only the opening
        // bracket: "[ls" and "[ls]" both show "ls".
        size_t end = hint.find(hint[stop] == '<' ? '>' : ']', stop);
        end = end == std::string::npos ? hint.size() : end + 1;
        std::string part = hint.substr(stop, end - stop);
        if (part[0] == '[')
            part = "\n<table bgcolor=#E0E0E0 cellpadding=10 width=\"100%\"><tr><td>\n" +
                   part.substr(1, part.size() - (part.back() == ']' ? 2 : 1)) + "\n</td></tr></table>\n";
        help += part;
        pos = end;
    }
    return "<div class=\"suggestion\">" + help + "</div>";
}

void ConfigEditor::includePart(std::string& page, const char* part, const std::string& root,
                               AcceptLanguage& languages) {
    std::string marker = std::string("<!-- ") + part + " -->";
    // Looking for the marker first saves loading a file for a page that does not use it.
    if (!TextMatch::contains(page, marker.c_str())) return;
    // a missing part leaves its marker
    std::string text = languages.loadOptional(root + "/config/" + part);
    if (!text.empty()) TextReplace::replace(page, marker, text);
}

void ConfigEditor::eachMarker(std::string& page, const std::string& open, const std::string& close, size_t maxSpan,
                              const std::function<size_t(size_t at, size_t end, const std::string& name)>& fill) {
    // fill changes the page, so a and b are stale once it returns and the search starts again from
    // the position it gives. That position must lie behind the opening mark or, if the marker was
    // replaced, behind the new text; otherwise the same marker would be found forever.
    size_t pos = 0;
    for (;;) {
        size_t a = page.find(open, pos);
        if (a == std::string::npos) return;
        // Opening and closing mark can be the same "@"; a search from a itself would find the
        // opening one again.
        size_t b = page.find(close, a + 1);
        if (b == std::string::npos) return;
        // The span counts the opening mark but not the closing one. The longest item name has 30
        // characters: with "@" that makes 31, and with "Error" added and the five characters of
        // the comment's opening it makes 40, the two limits exactly. A longer item name needs
        // larger limits.
        if (b - a > maxSpan) {
            pos = b + 1;
            continue;
        }
        pos = fill(a, b, page.substr(a + open.size(), b - a - open.size()));
    }
}

void ConfigEditor::itemValues(std::string& page) {
    eachMarker(page, "@", "@", kMaxPlaceholder, [&](size_t a, size_t b, const std::string& name) {
        std::string value;
        try {
            MutexLock guard(config_.lock());
            // findItem throws for text that merely stands between two "@", and the handler leaves
            // it as it is. After a refusal the field shows the text that was posted, not the
            // editor value, so the user can correct it.
            const ConfigItem& item = config_.item(config_.findItem(name.c_str()));
            // A password is never shown, not even the one just typed.
            if (!item.name().equalsIgnoreCase("password"))
                value = fieldText(item.wasRefused() ? item.refused() : item.text(ConfigItem::EDITOR));
        } catch (Exception* e) {
            // Exceptions are thrown here as pointers, so a handler has to take ownership or the
            // object leaks.
            ExceptionPtr owned(e);
            debug("HTTPServer::serve", (std::string("replace error: ") + e->message()).c_str());
            return b + 1;
        }
        TextReplace::replace(page, "@" + name + "@", value);
        // Going on behind the inserted value keeps it from being searched for placeholders itself.
        return a + value.size();
    });
}

// An unknown name must end in an exception: formFields calls this for every short HTML comment and
// tells the ordinary ones by that.
std::string ConfigEditor::field(const std::string& name) {
    MutexLock guard(config_.lock());
    if (name.compare(0, 6, "SELECT") == 0) {
        const ConfigItem& item = config_.item(config_.findItem(name.substr(6).c_str()));
        // The four choices are stored as the texts "0" to "3", which index the labels: "2" marks
        // the option that is on by default. Any other text marks none.
        std::string v = item.text(ConfigItem::EDITOR);
        static const char* const kLabels[] = {"<i18n>Never</i18n>", "<i18n>Option</i18n> (<i18n>off</i18n>)",
                                              "<i18n>Option</i18n> (<i18n>on</i18n>)", "<i18n>Always</i18n>"};
        std::string text = "<select id=\"" + item.name().str() + "\" name=\"" + item.name().str() + "\" size=\"1\">\n";
        for (int i = 0; i < 4; ++i)
            text += std::string("\t<option ") + (std::to_string(i) == v ? "selected " : "") + "value=\"" +
                    std::to_string(i) + "\">" + kLabels[i] + "</option>\n";
        return text + "</select>";
    }
    // Browsers send nothing for a cleared box, so a hidden field of the same name sends "off"
    // first. A ticked box sends "off" and then "on", and since applyPost takes fields in order,
    // the later "on" stays.
    bool on;
    if (name == "useUTF8") {
        on = config_.mkisofsUTF8();
        log(5, std::string("mkisofsWithUTF8=") + (on ? "1" : "0"));
    } else {
        on = config_.getEditorBoolean(name.c_str());
    }
    // The name is the box's label: a click on it toggles the box.
    return "<input type=\"hidden\" name=\"" + name + "\" value=\"off\"><input type=\"checkbox\" id=\"" + name +
           "\" name=\"" + name + "\" value=\"on\"" + (on ? " checked=\"checked\"" : "") + "> <label for=\"" + name +
           "\">" + name + "</label>";
}

void ConfigEditor::formFields(std::string& page) {
    eachMarker(page, "<!-- ", " -->", kMaxMarker, [&](size_t a, size_t b, const std::string& name) {
        std::string text;
        // Names are tried as a field first. Only when that fails is an "Error" ending read as a
        // request for a note, so "spoolDirError" gives the note of spoolDir.
        try {
            text = field(name);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            // an ordinary comment
            if (!TextMatch::endsWith(name, "Error")) return b + 1;
            // An unknown item here ends the page: findItem throws.
            std::string noteOf = name.substr(0, name.size() - 5);
            MutexLock guard(config_.lock());
            // The note already is markup and goes in as it is. An item without a note gives an
            // empty text, and the marker disappears.
            text = config_.item(config_.findItem(noteOf.c_str())).note().str();
        }
        TextReplace::replace(page, "<!-- " + name + " -->", text);
        // On after the text put in, which may be shorter than the marker.
        return a + text.size();
    });
}

FormBody::Fields ConfigEditor::postFields(const std::string& text) {
    FormBody::Fields fields;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == '\n' || text[pos] == ' ')) ++pos;
        size_t nameEnd = text.find_first_of("\n =", pos);
        if (nameEnd == std::string::npos) nameEnd = text.size();
        std::string name = text.substr(pos, nameEnd - pos);
        pos = nameEnd;
        while (pos < text.size() && text[pos] == ' ') ++pos;
        // A name without "=" is dropped and reading goes on from here. In "a = 1", then "b", then
        // "c=x=y" on lines of their own, the fields are a with " 1", its blank kept, and c with
        // "x=y"; b is lost.
        if (pos >= text.size() || text[pos] != '=') continue;
        size_t valueEnd = text.find('\n', pos);
        if (valueEnd == std::string::npos) valueEnd = text.size();
        fields.emplace_back(name, text.substr(pos + 1, valueEnd - pos - 1));
        pos = valueEnd;
    }
    return fields;
}

std::string ConfigEditor::fieldText(const std::string& value) {
    // Escaping comes first: done after the replacement, it would escape the ampersand of the "@"
    // reference too, and the field would show the reference instead of the character.
    std::string text = HtmlText::escape(value);
    // The page's @NAME@ variables are filled after the fields: a value
    // holding such a name (logoURL's @SERVER@) is shown as it is.
    TextReplace::replace(text, "@", "&#64;");
    return text;
}

std::string ConfigEditor::errorNote(const std::string& text) {
    return "<font color=\"#B00000\">" + Translation::marked(text) + "</font>";
}

void ConfigEditor::checkText(const ConfigItem& item, const std::string& value) {
    // Numbers and switches are left to the parser in setEditorValue, which refuses what it cannot
    // read.
    if (item.type() != ConfigItem::STRING) return;
    // The bytes are compared as unsigned, since with a signed char every byte of a UTF-8 letter
    // would be negative and count as below 0x20. A line end must not pass: in the line-based
    // configuration file the rest of the value would become a line of its own.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) throw new Exception("control character in <%s>", item.name().cText());
    // A relative path would depend on the directory the daemon was started in.
    if (isPath(item.name().str()) && !value.empty() && value[0] != '/')
        throw new Exception("not an absolute path <%s>", value.c_str());
}

bool ConfigEditor::isPath(const std::string& name) {
    // These settings do not end in "Path" and so have to be listed. A new directory setting with
    // another ending must be added, or a relative value is accepted for it.
    static const char* const kDirectories[] = {"binDir", "defaultFilesDir", "exportDir", "httpDir",
                                               "logDir", "projectsDir",     "spoolDir"};
    for (const char* dir : kDirectories)
        if (::strcasecmp(name.c_str(), dir) == 0) return true;
    return TextMatch::endsWith(name, "Path");
}

bool ConfigEditor::takeValue(const std::string& name, const std::string& value) {
    // The lookup stands outside the try, so an unknown name throws to the caller instead of
    // counting as a refused value; applyPost asks hasItem first.
    int index = config_.findItem(name.c_str());
    try {
        // The check runs before the value is set, so a refused text leaves the former editor value
        // in place.
        checkText(config_.item(index), value);
        config_.setEditorValue(index, value.c_str());
        return true;
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        // The message quotes the posted text; the field shows it again.
        config_.item(index).refuse(errorNote(owned->message()).c_str(), value);
        return false;
    }
}

std::string ConfigEditor::withoutPasswords(const std::string& text) {
    return withoutPasswords(postFields(text));
}

std::string ConfigEditor::withoutPasswords(const FormBody::Fields& fields) {
    std::string shown;
    for (const auto& [name, value] : fields) {
        // The name is still listed with an empty value, so the debug line shows that a password
        // field was sent.
        std::string kept = isPasswordField(name) ? "" : value;
        if (ServerTexts::isField(name)) kept = "(" + std::to_string(value.size()) + " bytes)";
        shown += name + "=" + kept + "\n";
    }
    return shown;
}

void ConfigEditor::refuseOverlong(int item, const std::string& value) {
    ConfigItem& it = config_.item(item);
    // The 1 is the "=" between name and value. For listenAddress, 13 characters, the value may
    // have kPieceLength - 14; a line of exactly kPieceLength still passes.
    if (it.name().str().size() + 1 + value.size() <= ConfigLine::kPieceLength) return;
    it.setNote(errorNote("Too long").c_str());
    throw new Exception("Too long <%s>", it.name().cText());
}

void ConfigEditor::checkListenAddress() {
    // The ports are opened with it at the next start, which it must not stop.
    std::string address = config_.item(config_.findItem("listenAddress")).text(ConfigItem::EDITOR);
    struct sockaddr_storage parsed;
    // Only whether the address can be parsed counts; the port is given as 0 and the parsed result
    // is dropped.
    if (SocketAddress::listening(address, 0, parsed)) return;
    setNote(config_, "listenAddress", errorNote("Invalid address").c_str());
    throw new Exception("invalid listen address <%s>", address.c_str());
}

void ConfigEditor::applyPost(const std::string& text) {
    applyPost(postFields(text));
}

void ConfigEditor::applyPost(const FormBody::Fields& fields) {
    debug("POST", withoutPasswords(fields).c_str());
    std::string newPassword, newPassword2;
    bool change = false;
    int refused = 0;
    // The server's texts are only collected in the loop, because writing them has to wait until
    // the password and all values have been checked.
    FormBody::Fields texts;
    for (const auto& [name, value] : fields) {
        if (ServerTexts::isField(name)) {
            texts.emplace_back(name, value);
        } else if (name == "newPassword" || name == "newPassword2") {
            (name == "newPassword" ? newPassword : newPassword2) = value;
            // Two empty fields are a form sent without a new password.
            change = change || !value.empty();
        } else if (config_.hasItem(name.c_str())) {
            refuseOverlong(config_.findItem(name.c_str()), value);
            // A refused value does not stop the loop, so one post gives every wrong field its
            // note. An overlong value, by contrast, throws at once.
            if (!takeValue(name, value)) ++refused;
        }
    }
    // The password comes in as an ordinary field of the post, so it can be checked only after the
    // loop has stored it as the editor value. The other editor values are changed by then too, but
    // they take effect only with the commit below.
    std::string entered = config_.item(config_.findItem("password")).text(ConfigItem::EDITOR);
    if (!config_.checkPassword(entered)) {
        setNote(config_, "password", errorNote("Invalid password").c_str());
        throw new Exception(Exception::Kind::WRONG_PASSWORD, "Invalid password");
    }
    if (refused > 0) throw new Exception("%d %s refused: see the notes beside the fields", refused,
                                         refused == 1 ? "value" : "values");
    // All texts are checked before the first is written, so a bad one cannot leave the others
    // already replaced.
    for (auto& text : texts) text.second = ServerTexts::checked(text.first, text.second);
    // before the new password is written: a refused post changes nothing
    checkListenAddress();
    if (change) {
        // One filled field is enough to set change, so a password typed only once ends here as a
        // mismatch.
        if (newPassword != newPassword2) {
            setNote(config_, "password", errorNote("Do not match").c_str());
            throw new Exception("Do not match");
        }
        try {
            ConfigPassword::checkNew(newPassword);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            setNote(config_, "password", errorNote(owned->message()).c_str());
            // release gives up the ownership, so the same exception travels on and is not deleted
            // when the handler ends.
            throw owned.release();
        }
        config_.writePassword(newPassword);
        // The editor value still holds the old password that was entered for the check. Without
        // this line the commit below would make that one the configured password again.
        config_.setEditorValue(config_.findItem("password"), newPassword.c_str());
    }
    for (const auto& [name, text] : texts) ServerTexts(config_).write(name, text);
    // The commit has to come before the file update, which compares and writes the configured
    // values, not the editor's.
    for (int i = 0; i < config_.itemCount(); ++i) config_.commitEditorValue(i);
    ConfigFileUpdate::updateConfigFile(config_);
    // This is set last, so a post that failed on the way, for example because the file could not
    // be written, does not announce a reload.
    config_.setError(95, String("Reload config pending"), String("Close all connections to Spindrake!"));
}
