// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/Status.h"

#include <algorithm>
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

// StatusFacts keeps -1 for a figure that does not exist, so that it can be told from a real 0,
// which is shown as "0".
std::string numberOrUnknown(long long n) {
    return n < 0 ? "?" : std::to_string(n);
}

// The tools the about page names, with their version slot and the page
// that describes them.
struct AboutTool {
    const char* name;
    Config::ToolVersion version;
    // Goes into the link unescaped, as does the name, so both must be fit for HTML as written
    // here.
    const char* home;
    // True keeps the tool's row even with an empty version; toolRows() leaves out the others when
    // their version is empty.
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
    // The static is set up once even when several threads call first. The object is never deleted,
    // so threads still running while the process exits can go on using it.
    static Status* theStatus = new Status(Config::current());
    return *theStatus;
}

void Status::start() {
    // Must come before the first finished job is added: reading the log ends by moving all counts
    // so far into the totals from the log. It is read even when no port is set, as the history
    // does not depend on the status server.
    readSessionsLog();
    int port = config_.statusPortNo();
    if (port == 0) return;
    auto* server = new StatusServer(port, config_.copyActiveValue("listenAddress"));
    // A server that started is left running and is not kept track of here; one that did not start
    // is deleted, and the program goes on without it.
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
    // The two settings are handed over because the history renders each row as it stores the job,
    // not when a page is asked for.
    history_.readSessionsLog(text, config_.getActiveBoolean("showUsers"),
                             config_.getActiveBoolean("askForProjectInfo"));
}

void Status::addHistory(const std::string& date, const std::string& time, const std::string& user, long long sizeKB,
                        const std::string& result, const std::string projectInfo[4],
                        const StatusHistory::Details& details) {
    history_.add(date, time, user, sizeKB, result, projectInfo, config_.getActiveBoolean("showUsers"),
                 config_.getActiveBoolean("askForProjectInfo"), details);
}

void Status::addJob(const Server& server, const JobReport& report) {
    std::string stamp = SessionLogLines::timeStamp(::time(nullptr));
    // The stamp is cut at its first blank into the date and the time, which the history keeps
    // apart.
    size_t blank = stamp.find(' ');
    const JobOptions& o = server.options();
    // The order must be that of the labels in StatusHistory::row(): initiator, addressee, project,
    // contents.
    std::string project[4] = {o.projectFrom, o.projectTo, o.projectLabel, o.projectContents};
    StatusHistory::Details details;
    details.writer = report.writerNumber;
    details.medium = report.mediumType;
    details.volumeID = o.volumeID;
    // The duration runs from the reservation to this report, so it includes the wait for a disc.
    // Without a reservation time it is -1, which the row shows as a dash.
    details.seconds = report.reservedAt > 0 ? static_cast<long>(::time(nullptr) - report.reservedAt) : -1;
    // The history counts in KiB, rounded down: 1535 bytes count as 1.
    addHistory(stamp.substr(0, blank), stamp.substr(blank + 1), server.userName(), report.writtenBytes / 1024,
               report.result, project, details);
}

StatusFacts Status::facts() {
    return StatusFacts::gather(config_, history_, ::time(nullptr));
}

std::string Status::connects(const StatusFacts& f) {
    // Each row holds a name, the present figure and its limit. Only the projects can be unknown,
    // as they come from the spool store.
    return "<tr>\n" + C::cell("<i18n>Connections</i18n>") + C::cell(std::to_string(f.connections)) +
           C::cell(std::to_string(f.maxConnections)) + "</tr><tr>\n" + C::cell("<i18n>Projects</i18n>") +
           C::cell(numberOrUnknown(f.projects)) + C::cell(std::to_string(f.maxSessions)) + "</tr>\n";
}

std::string Status::sessions(const StatusFacts& f) {
    // The headings must stay in the order of the cells that StatusHistory::row() makes, or values
    // end up under the wrong heading.
    std::string text =
        "<tr bgcolor=\"<i18n>colorTableHeaderBackground</i18n>\">\n<th><i18n>No</i18n></th><th><i18n>Date</i18n></th>"
        "<th><i18n>Time</i18n></th><th><i18n>User</i18n></th><th><i18n>Writer</i18n></th><th><i18n>Medium</i18n></th>"
        "<th><i18n>Volume ID</i18n></th><th><i18n>Size</i18n></th><th><i18n>Duration</i18n></th>"
        "<th><i18n>Result</i18n></th>";
    if (f.askForProjectInfo)
        text +=
            "<th><i18n>Initiator</i18n></th><th><i18n>Addressee</i18n></th><th><i18n>Project</i18n></th>"
            "<th><i18n>Contents</i18n></th>";
    text += "\n</tr>\n";
    // The row holds finished cells whose texts were escaped when the job was stored; escaping it
    // again would show the markup as text.
    for (const StatusHistory::Job& job : f.history) text += "<tr>" + job.row + "</tr>\n";
    return text;
}

std::string Status::statistics(const StatusFacts& f) {
    const StatusHistory::Totals& t = f.totals;
    // The first figure counts since the start, the second adds the log: 40 good jobs in the log
    // and 3 since then show 3 and 43. The KB are added before the conversion, so the sum is
    // rounded only once.
    return "<tr>" + C::cell("<i18n>Sessions</i18n>") + C::cell(std::to_string(t.okSinceStart)) +
           C::cell(std::to_string(t.okFromLog + t.okSinceStart)) + "</tr>\n<tr>" + C::cell("<i18n>GB written</i18n>") +
           C::cell(StatusHistory::gigabytes(t.okKBSinceStart)) +
           C::cell(StatusHistory::gigabytes(t.okKBFromLog + t.okKBSinceStart)) + "</tr>\n";
}

std::string Status::store(const StatusFacts& f) {
    // The first row tells the number of projects and the limit for one, the second the spool space
    // used and its maximum. "MB" and "per project" are separate phrases, so one entry for "MB"
    // serves all these cells.
    return "<tr>" + C::cell(numberOrUnknown(f.sessionsTotal) + " <i18n>projects</i18n>") +
           C::cell(std::to_string(f.maxMBytesPerSession) + " <i18n>MB</i18n> <i18n>per project</i18n>") + "</tr><tr>" +
           C::cell(numberOrUnknown(f.spoolUsedMB) + " <i18n>MB</i18n>") +
           C::cell(numberOrUnknown(f.spoolMaxMB) + " <i18n>MB</i18n>") + "</tr>\n";
}

std::string Status::holderText(const StatusFacts::Writer& w, bool showUsers, const char* word) {
    // An empty user means that nobody holds the writer; the result is then empty, so callers can
    // append it without a test. Otherwise it brings its own leading blank.
    if (!showUsers || w.user.empty()) return "";
    return std::string(" <i18n>") + word + "</i18n> " + HtmlText::escape(w.user) + "@" + HtmlText::escape(w.host);
}

std::string Status::writerState(const StatusFacts::Writer& w, bool showUsers) {
    std::string holder = holderText(w, showUsers, "for");
    switch (w.state) {
    case WriterEntry::FREE:
        // A free writer can still have jobs in its queue: with two of them the text reads "free, 2
        // waiting".
        return w.queueLength > 0 ? "<i18n>free</i18n>, " + std::to_string(w.queueLength) + " <i18n>waiting</i18n>"
                                 : "<i18n>free</i18n>";
    case WriterEntry::RESERVED:
        // A reservation is held "by" someone while the other states work "for" someone, so this
        // case does not use holder.
        return "<i18n>reserved</i18n>" + holderText(w, showUsers, "by") + ", <i18n>waiting for a disc</i18n>";
    case WriterEntry::BLANKING: return "<i18n>blanking CD-RW</i18n> (cdrecord)" + holder;
    case WriterEntry::CREATING_IMAGE: return "<i18n>creating image</i18n> (mkisofs)" + holder;
    case WriterEntry::WRITING: return "<i18n>writing</i18n> (cdrecord)" + holder;
    case WriterEntry::FIXATING: return "<i18n>fixating</i18n> (cdrecord)" + holder;
    case WriterEntry::VERIFYING: return "<i18n>verifying</i18n>" + holder;
    case WriterEntry::READING: return "<i18n>reading</i18n>" + holder;
    default: return "";
    }
}

std::string Status::writerDetail(const StatusFacts::Writer& w) {
    if (w.state == WriterEntry::FREE) return "&nbsp;";
    // No write has begun yet, so the time left for putting in a disc takes the place of a
    // percentage.
    if (w.state == WriterEntry::RESERVED)
        return StatusFacts::clock(w.secondsLeft) + " <i18n>until the reservation ends</i18n>";
    // Kept within 0 to 100 because the progress element has 100 as its maximum; 120 is shown as
    // 100.
    std::string percent = std::to_string(std::max(0, std::min(100, w.percent)));
    std::string text = "<progress max=\"100\" value=\"" + percent + "\" aria-label=\"<i18n>Progress</i18n>\">" +
                       percent + "%</progress> " + percent + "%";
    // A total of 0 means unknown and is left out. With 716800 KB in all and 358400 written the
    // text is "350 of 700 MB".
    if (w.totalKB > 0)
        text += ", " + std::to_string(w.writtenKB / 1024) + " <i18n>of</i18n> " + std::to_string(w.totalKB / 1024) +
                " <i18n>MB</i18n>";
    // A speed of 900 gives "900 KB/s", one of 2400 gives "2 MB/s", as sizeText() rounds down.
    if (w.speedKBs > 0) text += ", " + StatusHistory::sizeText(w.speedKBs) + "/s";
    // Zero is a real value here and shows 00:00:00; only -1 stands for unknown.
    if (w.secondsToGo >= 0) text += ", " + StatusFacts::clock(w.secondsToGo) + " <i18n>left</i18n>";
    return text;
}

std::string Status::writers(const StatusFacts& f) {
    std::string text;
    for (const StatusFacts::Writer& w : f.writers)
        text += "<tr>" + C::labelled("No", std::to_string(w.number)) +
                C::labelled("Writer", HtmlText::escape(w.description)) +
                C::labelled("Media", HtmlText::escape(w.mediaTypes)) +
                C::labelled("State", writerState(w, f.showUsers)) + C::labelled("Progress", writerDetail(w)) + "</tr>";
    return text;
}

std::string Status::waiting(const StatusFacts& f) {
    // One cell and one that spans three make the four columns of the other rows.
    if (f.waiting.empty()) return "<tr>" + C::cell("&ndash;") + "<td colspan=\"3\"><i18n>No job waits.</i18n></td></tr>\n";
    std::string text;
    // The first in a queue waits for a writer, the others for the jobs before them: position 3
    // shows "2 jobs ahead".
    for (const StatusFacts::Waiting& w : f.waiting)
        text += "<tr>" + C::cell(std::to_string(w.position)) +
                C::cell(f.showUsers ? HtmlText::escape(w.user + "@" + w.host) : "<i18n>anonymous</i18n>") +
                C::cell(HtmlText::escape(w.medium)) +
                C::cell(w.position == 1 ? std::string("<i18n>a writer to become free</i18n>")
                                        : std::to_string(w.position - 1) + " <i18n>jobs ahead</i18n>") +
                "</tr>\n";
    return text;
}

std::string Status::paused(const StatusFacts& f) {
    // The note is always part of the page and merely hidden when uploads do not pause, so an
    // element with this id is there in both cases.
    return std::string("<p id=\"paused\" class=\"paused\"") + (f.uploadsPaused ? "" : " hidden") +
           "><i18n>Uploads pause while a disc is written.</i18n></p>";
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
    // Both tables of the page start with these two texts. The colours are phrases too, so they
    // depend on the message files.
    const std::string table =
        "<table border=\"0\" cellpadding=\"4\" cellspacing=\"1\" "
        "bgcolor=\"<i18n>colorTableGrid</i18n>\">\n";
    const std::string head = "<tr bgcolor=\"<i18n>colorTableHeaderBackground</i18n>\">";
    // The phrase tags and the markers such as @VERSION@ are still in the returned text; nothing
    // here fills them in. The program's name stands between two phrases, so it is not translated.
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
