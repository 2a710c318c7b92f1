// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/Status.h"

#include <memory>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/HtmlText.h"
#include "core/Log.h"
#include "engine/writers/WriterEntry.h"
#include "protocol/JobReport.h"
#include "protocol/Server.h"
#include "protocol/SessionLogLines.h"
#include "web/http/RegularFile.h"
#include "web/status/StatusCells.h"
#include "web/status/StatusServer.h"

namespace {

using C = StatusCells;

std::string numberOrUnknown(long long n) {
    return n < 0 ? "?" : std::to_string(n);
}

// The tools the about page names, with their version slot and the page
// that describes them.
struct AboutTool {
    const char* name;
    Config::ToolVersion version;
    const char* home;
    bool always;
};

const AboutTool kAboutTools[] = {
    {"cdrecord", Config::RECORDER, "https://packages.debian.org/stable/wodim", true},
    {"dvd+rw-tools", Config::DVD_WRITER, "https://packages.debian.org/stable/dvd+rw-tools", false},
    {"mpg123", Config::MP3_DECODER, "https://packages.debian.org/stable/mpg123", false},
    {"ogg123", Config::OGG_DECODER, "https://packages.debian.org/stable/vorbis-tools", false},
    {"sox", Config::SOUND_CONVERTER, "https://packages.debian.org/stable/sox", false},
    {"mkisofs", Config::IMAGE_TOOL, "https://packages.debian.org/stable/genisoimage", true},
};

}  // namespace

Status::Status(Config& config) : config_(config) {
    debug("Status", "Status::Status()");
}

Status& Status::instance() {
    static Status* theStatus = new Status(Config::current());
    return *theStatus;
}

void Status::start() {
    readSessionsLog();
    int port = config_.statusPortNo();
    if (port == 0) return;
    auto* server = new StatusServer(port, config_.copyActiveValue("listenAddress"));
    if (server->start() != 0) delete server;
}

void Status::readSessionsLog() {
    std::string path = config_.copyActiveValue("logDir") + "/sessions";
    std::string text;
    try {
        text = RegularFile(path).readAll();
    } catch (Exception* e) {
        // no sessions log yet: the history starts empty
        ExceptionPtr owned(e);
        return;
    }
    history_.readSessionsLog(text, config_.getActiveBoolean("showUsers"),
                             config_.getActiveBoolean("askForProjectInfo"));
}

void Status::addHistory(const std::string& date, const std::string& time, const std::string& user, long long sizeKB,
                        const std::string& result, const std::string projectInfo[4]) {
    history_.add(date, time, user, sizeKB, result, projectInfo, config_.getActiveBoolean("showUsers"),
                 config_.getActiveBoolean("askForProjectInfo"));
}

void Status::addJob(const Server& server, const JobReport& report) {
    std::string stamp = SessionLogLines::timeStamp(::time(nullptr));
    size_t blank = stamp.find(' ');
    const JobOptions& o = server.options();
    std::string project[4] = {o.projectFrom, o.projectTo, o.projectLabel, o.projectContents};
    addHistory(stamp.substr(0, blank), stamp.substr(blank + 1), server.userName(), report.writtenBytes / 1024,
               report.result, project);
}

StatusFacts Status::facts() {
    return StatusFacts::gather(config_, history_, ::time(nullptr));
}

std::string Status::connects(const StatusFacts& f) {
    return "<tr>\n" + C::cell("<i18n>Connections</i18n>") + C::cell(std::to_string(f.connections)) +
           C::cell(std::to_string(f.maxConnections)) + "</tr><tr>\n" + C::cell("<i18n>Projects</i18n>") +
           C::cell(numberOrUnknown(f.projects)) + C::cell(std::to_string(f.maxSessions)) + "</tr>\n";
}

std::string Status::sessions(const StatusFacts& f) {
    std::string text =
        "<tr bgcolor=\"<i18n>colorTableHeaderBackground</i18n>\">\n<th><i18n>No</i18n></th><th><i18n>Date</i18n></th>"
        "<th><i18n>Time</i18n></th><th><i18n>User</i18n></th><th><i18n>Size</i18n></th><th><i18n>Result</i18n></th>";
    if (f.askForProjectInfo)
        text +=
            "<th><i18n>Initiator</i18n></th><th><i18n>Addressee</i18n></th><th><i18n>Project</i18n></th>"
            "<th><i18n>Contents</i18n></th>";
    text += "\n</tr>\n";
    for (const StatusHistory::Job& job : f.history) text += "<tr>" + job.row + "</tr>\n";
    return text;
}

std::string Status::statistics(const StatusFacts& f) {
    const StatusHistory::Totals& t = f.totals;
    return "<tr>" + C::cell("<i18n>Sessions</i18n>") + C::cell(std::to_string(t.okSinceStart)) +
           C::cell(std::to_string(t.okFromLog + t.okSinceStart)) + "</tr>\n<tr>" + C::cell("<i18n>GB written</i18n>") +
           C::cell(std::to_string(t.mbSinceStart / 1024)) +
           C::cell(std::to_string((t.mbFromLog + t.mbSinceStart) / 1024)) + "</tr>\n";
}

std::string Status::store(const StatusFacts& f) {
    return "<tr>" + C::cell(numberOrUnknown(f.sessionsTotal) + " <i18n>projects</i18n>") +
           C::cell(std::to_string(f.maxMBytesPerSession) + " <i18n>MB</i18n> <i18n>per project</i18n>") + "</tr><tr>" +
           C::cell(numberOrUnknown(f.spoolUsedMB) + " <i18n>MB</i18n>") +
           C::cell(numberOrUnknown(f.spoolMaxMB) + " <i18n>MB</i18n>") + "</tr>\n";
}

std::string Status::writerState(const StatusFacts::Writer& w, bool showUsers) {
    switch (w.state) {
    case WriterEntry::FREE: return "<i18n>free</i18n>";
    case WriterEntry::RESERVED:
        return std::string("<i18n>reserved</i18n>") +
               (showUsers && !w.user.empty()
                    ? " <i18n>by</i18n> " + HtmlText::escape(w.user) + "@" + HtmlText::escape(w.host)
                    : "");
    case WriterEntry::BLANKING: return "<i18n>blanking CD-RW</i18n> (cdrecord)";
    case WriterEntry::CREATING_IMAGE: return "<i18n>creating image</i18n> (mkisofs)";
    case WriterEntry::WRITING: return "<i18n>writing</i18n> (cdrecord)";
    case WriterEntry::FIXATING: return "<i18n>fixating</i18n> (cdrecord)";
    case WriterEntry::VERIFYING: return "<i18n>verifying</i18n>";
    case WriterEntry::READING: return "<i18n>reading</i18n>";
    default: return "";
    }
}

std::string Status::writerDetail(const StatusFacts::Writer& w) {
    if (w.state == WriterEntry::FREE) return "&nbsp;";
    if (w.state == WriterEntry::RESERVED) return StatusFacts::clock(w.secondsLeft);
    return "&nbsp;" + std::to_string(w.percent) + "%";
}

std::string Status::writers(const StatusFacts& f) {
    std::string text;
    for (const StatusFacts::Writer& w : f.writers)
        text += "<tr>" + C::cell(std::to_string(w.number)) + C::cell(HtmlText::escape(w.description)) +
                C::cell(HtmlText::escape(w.mediaTypes)) + C::cell(writerState(w, f.showUsers)) +
                C::cell(writerDetail(w)) + "</tr>";
    return text;
}

std::string Status::toolRows() const {
    std::string rows;
    for (const AboutTool& tool : kAboutTools) {
        std::string version = config_.toolVersion(tool.version);
        if (version.empty() && !tool.always) continue;
        rows += "<tr>" + C::cell(std::string("<a href=\"") + tool.home + "\">" + tool.name + "</a>") +
                C::cell(HtmlText::escape(version)) + "</tr>\n";
    }
    return rows;
}

std::string Status::about() const {
    const std::string table =
        "<table border=\"0\" cellpadding=\"4\" cellspacing=\"1\" "
        "bgcolor=\"<i18n>colorTableGrid</i18n>\">\n";
    const std::string head = "<tr bgcolor=\"<i18n>colorTableHeaderBackground</i18n>\">";
    return std::string(
               "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
               "\"http://www.w3.org/TR/html4/loose.dtd\">\n<html>\n<head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
               "<title>Spindrake - <i18n>About</i18n></title>\n"
               "<link rel=\"stylesheet\" type=\"text/css\" href=\"/default.css\">\n</head>\n<body>\n"
               "<center>\n<h1>Spindrake @VERSION@</h1>\n<p><a href=\"@AUTHORHOME@\">@AUTHOR@</a></p>\n"
               "</center>\n<p>This product includes software developed by the OpenSSL Project for use in "
               "the OpenSSL Toolkit (http://www.openssl.org/). This product includes cryptographic "
               "software written by Eric Young (eay@cryptsoft.com).</p>\n") +
           table + head + "<th colspan=\"2\"><i18n>The local</i18n> Spindrake <i18n>uses</i18n></th></tr>\n" +
           toolRows() + "</table>\n<br>\n" + table + head + "<th><i18n>Translation</i18n></th></tr>\n<tr>" +
           C::cell("<i18n>Translator(s)</i18n>") + "</tr>\n</table>\n</body>\n</html>\n";
}
