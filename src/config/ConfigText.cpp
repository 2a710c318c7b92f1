// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ConfigText.h"

#include <fcntl.h>
#include <unistd.h>

#include "config/Config.h"
#include "config/ToolPath.h"
#include "config/ValueParser.h"
#include "core/Exception.h"
#include "core/FileText.h"
#include "core/HtmlText.h"
#include "core/MutexLock.h"

namespace {

constexpr const char* kFileHead = "# Configuration of Spindrake\n# See config.html for details\n\n";

}  // namespace

void ConfigText::heading(const char* title) {
    if (!html_) {
        text_ += std::string("\n") + title + "\n\n";
        return;
    }
    // "# 1. Features": the name after the number is translated on the page
    std::string t(title);
    size_t name = t.find(". ") + 2;
    text_ += "<h2>" + t.substr(0, name) + "<i18n>" + t.substr(name) + "</i18n></h2>\n";
}

// In HTML the value is escaped, because paths and arguments may contain characters such as "<" or
// "&". The file form writes it unchanged.
void ConfigText::line(const std::string& name, const std::string& value) {
    text_ += html_ ? name + " = " + HtmlText::escape(value) + "<br>\n" : name + "=" + value + "\n";
}

void ConfigText::item(const char* name) {
    // One lock for lookup and read: an item added meanwhile shifts the indexes.
    MutexLock guard(config_.lock());
    const ConfigItem& it = config_.item(config_.findItem(name));
    line(it.name().str(), it.lineText(ConfigItem::ACTIVE));
}

// Writes the path that ToolPath yields for the tool, under the name of the item. item would write
// the stored value instead.
void ConfigText::tool(const char* itemName, const char* tool) {
    line(itemName, ToolPath::programPath(config_, tool).str());
}

// For settings read from Config methods instead of items; onOff gives them the same "on"/"off"
// form as Boolean items.
void ConfigText::flag(const char* name, bool value) {
    line(name, ValueParser::onOff(value));
}

void ConfigText::number(const char* name, int value) {
    line(name, std::to_string(value));
}

void ConfigText::features() {
    heading("# 1. Features");
    item("audioCDSupport");
    item("cdrdao");
    item("copySupport");
    flag("imageOnTheFly", config_.imageOnTheFly());
    flag("laser", config_.laser());
    item("MP3decoding");
    item("simulation");
    flag("useUTF8", config_.mkisofsUTF8());
    item("verify");
}

void ConfigText::server() {
    heading("# 2. Server");
    if (!html_) {
        line("group", config_.group());
        line("user", config_.user());
    }
    item("portNo");
    number("statusPortNo", config_.statusPortNo());
    item("maxOpenConnections");
    item("connectionsPerAddress");
    item("idleTimeout");
    item("loginTimeout");
    item("listenAddress");
}

void ConfigText::directories() {
    heading("# 3. Directories");
    item("exportDir");
    item("logDir");
    item("projectsDir");
    item("spoolDir");
}

void ConfigText::cache() {
    heading("# 4. Cache");
    item("maxMBytesInSpoolDir");
    item("maxMBytesPerSession");
    item("maxOpenSessions");
    item("reservedMBytes");
}

void ConfigText::drives() {
    heading("# 5. CD-ROM(s) and CD-writer(s)");
    item("defaultSpeed");
    number("maxSpeed", config_.maxSpeed());
    item("useBurnFree");
}

void ConfigText::programs() {
    heading("# 6. Programs");
    tool("cdrdaoPath", "cdrdao");
    tool("cdrecordPath", "cdrecord");
    // Without DVD support the three DVD tools are left out altogether, so their paths are not
    // looked up here either.
    if (config_.getActiveBoolean("DVDSupport")) {
        tool("dvd+rw-formatPath", "dvd+rw-format");
        tool("dvd+rw-mediainfoPath", "dvd+rw-mediainfo");
        tool("growisofsPath", "growisofs");
    }
    tool("mkisofsPath", "mkisofs");
    item("mpg123Path");
    item("ogg123Path");
    tool("readcdPath", "readcd");
    item("soxPath");
}

void ConfigText::options() {
    heading("# 7. Options");
    item("anonymousUse");
    item("cdrecordArgs");
    item("debug");
    item("defaultFilesDir");
    item("ejectOnDone");
    item("ejectOnReservation");
    // While no address is set, the name starts with "#", so the written line is a comment that
    // shows the reader the form of the entry. Removing the "#" makes it effective.
    std::string address = config_.eMailOnError();
    if (address.empty())
        line("#eMailOnError", kPlaceholderAddress);
    else
        line("eMailOnError", address);
    item("logLevel");
    item("logoURL");
    number("maxCopies", config_.maxCopies());
    item("mkisofsArgs");
    line("organization", config_.organization());
    flag("removeSessions", config_.removeSessions());
    item("showUsers");
    number("waitForCD", config_.waitForCDMinutes());
}

// The section numbers are fixed in the titles, so the calls must keep this order for the numbers
// to rise.
std::string ConfigText::writeConfigText(const Config& config, bool htmlForm) {
    ConfigText text(config, htmlForm);
    text.features();
    text.server();
    text.directories();
    text.cache();
    text.drives();
    text.programs();
    text.options();
    return text.text_;
}

void ConfigText::createConfigFile(const Config& config) {
    const char* path = config.configFile().path();
    // The text is complete before the file is opened, so an exception while reading the
    // configuration leaves no new, empty file behind.
    std::string text = kFileHead + writeConfigText(config);
    int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw new Exception("Cannot create configFile %s", path);
    // A failed write is only remembered here, so that the descriptor is closed before the
    // exception is thrown.
    bool written = FileText::writeAll(fd, text);
    // Giving the file away works only for root; otherwise it stays ours.
    if (::fchown(fd, static_cast<uid_t>(config.uid()), static_cast<gid_t>(config.gid())) != 0) {
    }
    // close stands first in the condition and so runs in either case. Its result counts too, since
    // some file systems report a write error only on closing.
    if (::close(fd) != 0 || !written) throw new Exception("Cannot create configFile %s", path);
}
