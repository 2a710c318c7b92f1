// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/editor/ConfigFileUpdate.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "config/Config.h"
#include "config/ConfigLine.h"
#include "config/ValueParser.h"
#include "core/Exception.h"
#include "core/FileText.h"
#include "core/MutexLock.h"
#include "core/ScopedFile.h"

namespace {

// Values the checks find out rather than settings: writing them would fix
// what the next check may find otherwise.
bool isDetected(const ConfigItem& item) {
    return item.name().equalsIgnoreCase("gracetime") || item.name().equalsIgnoreCase("cdrecordWantsTAO");
}

// True when the value of a configuration line already is the item's
// configured value, written in any form the reader accepts.
bool lineHolds(const ConfigItem& item, const std::string& line) {
    std::string name, value;
    ConfigLine::split(line, &name, &value);
    try {
        switch (item.type()) {
        case ConfigItem::BOOLEAN:
            return ValueParser::parseBoolean(value.c_str()) == item.booleanValue(ConfigItem::CONFIGURED);
        case ConfigItem::INTEGER:
            return ValueParser::parseInteger(value.c_str()) == item.intValue(ConfigItem::CONFIGURED);
        default: return value == item.stringValue(ConfigItem::CONFIGURED).str();
        }
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return false;
    }
}

bool endsName(const std::string& text, size_t at) {
    return at >= text.size() || text[at] == ' ' || text[at] == '\t' || text[at] == '=' || text[at] == '\n' ||
           text[at] == '\r';
}

bool namesAt(const std::string& text, size_t at, const std::string& name) {
    return text.size() >= at + name.size() && ::strncasecmp(text.c_str() + at, name.c_str(), name.size()) == 0 &&
           endsName(text, at + name.size());
}

// The end of the line starting at start (its line end, or the text's end).
size_t lineEnd(const std::string& text, size_t start) {
    size_t end = text.find('\n', start);
    return end == std::string::npos ? text.size() : end;
}

template <typename Match>
size_t findLineWhere(const std::string& text, Match match) {
    for (size_t start = 0; start < text.size(); start = lineEnd(text, start) + 1)
        if (match(start)) return start;
    return std::string::npos;
}

}  // namespace

size_t ConfigFileUpdate::findLine(const std::string& text, const std::string& name) {
    return findLineWhere(text, [&](size_t start) {
        size_t p = start;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        return text[start] != '#' && namesAt(text, p, name);
    });
}

size_t ConfigFileUpdate::findCommentLine(const std::string& text, const std::string& name) {
    return findLineWhere(text, [&](size_t start) { return text[start] == '#' && namesAt(text, start + 1, name); });
}

std::string ConfigFileUpdate::apply(std::string text, const Config& config) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    MutexLock guard(config.lock());
    for (int i = 0; i < config.itemCount(); ++i) {
        const ConfigItem& item = config.item(i);
        std::string name = item.name().str();
        if (isDetected(item) || item.name().equalsIgnoreCase("password")) continue;
        std::string line = config.itemLine(i);
        bool isDefault = item.same(ConfigItem::CONFIGURED, ConfigItem::DEFAULT);
        size_t at = findLine(text, name);
        if (at != std::string::npos) {
            size_t end = lineEnd(text, at);
            if (name.compare(0, 7, "device.") == 0) {
                text.erase(at, end < text.size() ? end - at + 1 : end - at);
                if (!isDefault) text += line + "\n";
            } else if (!lineHolds(item, text.substr(at, end - at))) {
                // A line that holds the value already keeps its form.
                text.replace(at, end - at, line);
            }
            continue;
        }
        // A value set by the root file has no line here and stays there.
        if (isDefault || item.lineNo() != -1) continue;
        size_t comment = findCommentLine(text, name);
        if (comment != std::string::npos)
            text.replace(comment, lineEnd(text, comment) - comment, line);
        else
            text += line + "\n";
    }
    return text;
}

void ConfigFileUpdate::updateConfigFile(const Config& config) {
    const char* path = config.configFile().path();
    std::string text;
    {
        ScopedFile file(path, "r");
        if (!file) throw new Exception("Cannot open %s", path);
        text = FileText::readAll(file.get());
    }
    text = apply(text, config);
    // The file keeps its owner and mode; a full disk leaves it whole.
    struct stat st;
    if (::stat(path, &st) != 0 || !FileText::replace(path, text, st.st_mode & 07777, st.st_uid, st.st_gid))
        throw new Exception("Cannot write %s", path);
}
