// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>

#include "web/http/FormBody.h"

class AcceptLanguage;
class Config;
class ConfigItem;

// The configuration pages below "/config/": filled with the editor values
// of the items (text fields, check boxes, four-way selections, the drives'
// number and speed selections, the notes beside the fields), and the
// application of a form post (values, the configuration password, a new
// password, the commit and the rewrite of the configuration file). Keeps no
// state of its own: the editor values and notes belong to the items.
class ConfigEditor {
public:
    // Placeholders longer than this between their "@" are no placeholders;
    // form markers longer than kMaxMarker are ordinary comments. Both fit
    // the longest item name (dvd+rw-mediainfoSimulationPath, with "Error").
    static constexpr size_t kMaxPlaceholder = 31;
    static constexpr size_t kMaxMarker = 40;

    explicit ConfigEditor(Config& config);

    // The configuration-page steps of the page pipeline; root is the
    // document root (for the menu and the write box).
    void fillConfigPage(std::string& page, bool showLog, const std::string& root, AcceptLanguage& languages);
    // The HTML listing of the configuration for "/config.html".
    std::string configPage() const;
    // One block per drive: its description and address, then its number
    // and the speed selections of every medium, each with its label.
    std::string writersForm();
    // The labelled select element of the drive setting prefix + "." + key.
    std::string speedSelect(int device, const char* key, const std::string& label);
    // The select element for setting name with value v marked.
    static std::string speedSelect(const std::string& name, int v);

    // Applies a decoded post, one name=value a line (the caller holds the
    // configuration lock). A value its item does not take gets its parse
    // error as the item's note, and the post commits nothing. Throws
    // Exception* "Invalid password", "Do not match", "Too long <" + NAME + ">",
    // "N values refused: see the notes beside the fields", or the file
    // errors.
    void applyPost(const std::string& text);
    // The same for a post's fields as FormBody::fields parses them; the
    // fields of the server's texts (ServerTexts) replace their files, after
    // the password check, when every value was taken.
    void applyPost(const FormBody::Fields& fields);
    // A value as a field shows it: HTML-escaped, its "@" as a character
    // reference, so that no later step of the page takes it for a variable.
    static std::string fieldText(const std::string& value);
    // A field's note for a refusal: text, HTML-escaped and its words marked
    // for translation, in red.
    static std::string errorNote(const std::string& text);
    // The post as the debug line shows it: its fields, as applyPost reads
    // them, with the password fields' values left out.
    static std::string withoutPasswords(const std::string& text);
    // The same for parsed fields; a text field is shown by its size.
    static std::string withoutPasswords(const FormBody::Fields& fields);

private:
    // Throws Exception* "invalid listen address <" + address + ">", with the
    // item's note, for an editor value of listenAddress no port can use.
    void checkListenAddress();
    // The name=value fields of a decoded post, in order.
    static FormBody::Fields postFields(const std::string& text);
    // Throws Exception* "control character in <" + NAME + ">" for a text
    // with one, "not an absolute path <" + value + ">" for a path setting
    // that does not start with "/" (empty ones are left to the checks).
    static void checkText(const ConfigItem& item, const std::string& value);
    // A setting holding a directory or a program: the ones named "...Path"
    // and the daemon's directories.
    static bool isPath(const std::string& name);
    // Parses value into the editor value of the item name; a value refused
    // leaves the editor value and becomes the item's note: false then.
    bool takeValue(const std::string& name, const std::string& value);
    // A value whose line in the configuration file would be longer than
    // the reader takes in one piece would come back split in two: its
    // item's note says so, and Exception* "Too long <" + NAME + ">" is thrown.
    void refuseOverlong(int item, const std::string& value);
    // What the help page suggests for the configuration's fault: a link
    // when the hint is a page, the hint's commands in boxes when it is
    // text, a word when there is no fault or no suggestion.
    static std::string errorHelp(const std::string& message, const std::string& hint);
    static void includePart(std::string& page, const char* part, const std::string& root, AcceptLanguage& languages);
    // Calls fill for every open ... close pair at most maxSpan apart, with
    // their positions and the name between; fill gives the position to go
    // on from.
    static void eachMarker(std::string& page, const std::string& open, const std::string& close, size_t maxSpan,
                           const std::function<size_t(size_t at, size_t end, const std::string& name)>& fill);
    void itemValues(std::string& page);
    void formFields(std::string& page);
    std::string field(const std::string& name);

    Config& config_;
};
