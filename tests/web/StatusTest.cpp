// SPDX-License-Identifier: GPL-2.0-or-later
// The status tables and the history: sizes, the time left of a reserved
// writer, the history ring and its counters, the sessions log, and the
// escaping of client texts.
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "WebTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/writers/WriterQueues.h"
#include "engine/writers/WriterReservation.h"
#include "engine/writers/WriterTable.h"
#include "support/EnvGuard.h"
#include "support/TextCount.h"
#include "web/status/JsonText.h"
#include "web/status/StatusJson.h"
#include "web/status/StatusMetrics.h"

using webtest::WebRoot;

namespace {

// Checks the status tables, their JSON and metrics forms and the history behind them, by searching
// the produced text for exact fragments. A test of a table sets up a configuration, feeds in jobs
// or changes a writer's entry, gathers a StatusFacts and hands it to the rendering functions.
// Facts show one moment, so a test gathers them again after a change it wants to see. WriterTable
// and WriterQueues are reached through static calls and outlive a single test, so a test that
// changes them puts the writer and the queue back before it ends.
const std::string kNoProject[4];

// The n rows differ only in the number the history gives them, so a test can tell order and count
// from the numbers. With the result "failed" they count in failedSinceStart instead of
// okSinceStart.
void addJobs(Status& status, int n, const std::string& result = "OK") {
    for (int i = 0; i < n; ++i) status.addHistory("20261221", "10:00:00", "ann", 1024, result, kNoProject);
}

}  // namespace

TEST(Status, SizesUpTo1024KiBAreKBAboveWholeMB) {
    // The cases sit on both sides of each step. 1024 KB is still shown in KB, and from 1025 KB on
    // the size is divided by 1024 and rounded down, so 2047 KB is 1 MB and 2048 KB is 2 MB.
    struct Case {
        long long kb;
        const char* text;
    } cases[] = {{0, "0 KB"}, {1024, "1024 KB"}, {1025, "1 MB"}, {2047, "1 MB"}, {2048, "2 MB"}};
    for (const Case& c : cases) EXPECT_EQ(StatusHistory::sizeText(c.kb), c.text) << c.kb;
}

TEST(Status, TheHistoryShowsTheNewestRowsUpToItsLength) {
    WebRoot web;
    addJobs(*web.status, 3);
    std::string three = Status::sessions(web.status->facts());
    // A job's row opens with a td cell while the headings are th cells, so this fragment counts
    // jobs and leaves the heading row out.
    EXPECT_EQ(count(three, "<tr><td"), 3u);
    // The job numbers serve as marks for the position of a row. The size cell cannot be taken for
    // one, since it reads "1024 KB".
    EXPECT_LT(three.find(">3</td>"), three.find(">1</td>")) << "newest first";

    // 3 + 147 = 150 jobs are more than the ring holds, so the oldest rows fall out, while the job
    // number and the two totals go on counting.
    addJobs(*web.status, 147, "failed");
    StatusFacts f = web.status->facts();
    EXPECT_EQ(count(Status::sessions(f), "<tr><td"), 10u) << "historyLength 10";
    EXPECT_EQ(web.status->history().held(), StatusHistory::kRows);
    EXPECT_EQ(f.history.front().number, 150);
    EXPECT_EQ(f.totals.okSinceStart, 3);
    EXPECT_EQ(f.totals.failedSinceStart, 147);
    // A historyLength above the size of the ring is no error: the facts then hold the 100 rows
    // there are.
    web.setItem("historyLength", "500");
    EXPECT_EQ(web.status->facts().history.size(), 100u) << "at most the ring";
}

TEST(Status, ClientTextsAreEscapedAndUsersHiddenOnRequest) {
    WebRoot web;
    web.setItem("askForProjectInfo", "on");
    const std::string project[4] = {"<script>alert(1)</script>", "b&c", "\"q\"", "d"};
    web.status->addHistory("20261221", "10:00:00", "<i>ann</i>", 5, "OK <b>", project);
    std::string rows = Status::sessions(web.status->facts());
    // The raw tag must be missing and its escaped form present. The first check alone would also
    // pass if the text were dropped from the row.
    EXPECT_EQ(rows.find("<script>"), std::string::npos);
    EXPECT_NE(rows.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(rows.find("&lt;i&gt;ann&lt;/i&gt;"), std::string::npos);
    // The i18n tags are still in the text, because the tables carry marks for the words to
    // translate and the test looks at them before any translation.
    EXPECT_NE(rows.find("<th><i18n>Initiator</i18n></th>"), std::string::npos);
    web.setItem("showUsers", "off");
    // This job is added after showUsers went off, and its user must be replaced by a word of its
    // own rather than by an empty cell.
    web.status->addHistory("20261221", "10:00:01", "bob", 5, "OK", project);
    EXPECT_NE(Status::sessions(web.status->facts()).find("<i18n>anonymous</i18n>"), std::string::npos);
}

TEST(Status, TheSessionsLogFillsTheHistoryAndTheTotals) {
    WebRoot web;
    // The four lines are a good burn, a burn whose size is no number, a failed blank and a line
    // that is too short. Only the first and the third become rows, so one bad line does not stop
    // the reading of those after it.
    web.root.dir.write("log/sessions",
                       "20261220 09:00:00 ann                  00:01:00 00:00:30 2097152 burnSession OK\n"
                       "20261220 09:10:00 bob                  00:01:00 00:00:30 notanumber burnSession OK\n"
                       "20261220 09:20:00 cid                  00:01:00 00:00:30 1024 blank Medium_not_blank\n"
                       "short line\n");
    web.status->readSessionsLog();
    StatusFacts f = web.status->facts();
    ASSERT_EQ(f.history.size(), 2u);
    EXPECT_EQ(f.history[0].user, "cid");
    // The log writes a result as one word, Medium_not_blank, and the reader turns the underscores
    // back into blanks.
    EXPECT_EQ(f.history[0].result, "Medium not blank");
    // The log counts bytes and the history KB: 2097152 / 1024 = 2048 KB, which is also the 2 MB of
    // mbFromLog.
    EXPECT_EQ(f.history[1].sizeKB, 2048);
    EXPECT_EQ(f.totals.okFromLog, 1);
    EXPECT_EQ(f.totals.mbFromLog, 2);
    // Jobs read from the log and jobs added since the start are counted apart, so reading the log
    // leaves this total at 0.
    EXPECT_EQ(f.totals.okSinceStart, 0);
    addJobs(*web.status, 1);
    EXPECT_EQ(web.status->facts().history[0].number, 3) << "the job number counts the log's rows";
    EXPECT_NE(Status::statistics(web.status->facts())
                  .find(">1</td><td bgcolor=\"<i18n>colorTableCellBackground</i18n>\">2</td>"),
              std::string::npos);
}

TEST(Status, AReservedWriterShowsItsTimeLeftInAnyTimeZone) {
    // The time left is a span and not a time of day. The last two zones are off UTC by hours and a
    // part of an hour, so a span formatted as local time would come out shifted in its hours and
    // its minutes.
    for (const char* zone : {"UTC", "Pacific/Chatham", "America/St_Johns"}) {
        EnvGuard env;
        env.set("TZ", zone);
        tzset();
        WebRoot web;
        web.config->setDeviceCount(1);
        web.config->device(0).description = "Writer <1>";
        WriterEntry& entry = WriterTable::entry(0);
        entry.state = WriterEntry::RESERVED;
        // The same now sets the deadline and goes into gather, so the 90 seconds stay exactly
        // 00:01:30 however slowly the test runs.
        time_t now = ::time(nullptr);
        entry.deadline = now + 90;
        StatusFacts f = StatusFacts::gather(*web.config, web.status->history(), now);
        std::string row = Status::writers(f);
        EXPECT_NE(row.find(">00:01:30 <i18n>until the reservation ends</i18n></td>"), std::string::npos)
            << zone << " " << row;
        EXPECT_NE(row.find("Writer &lt;1&gt;"), std::string::npos);
        // The entry is a reference into the table, so this moves the writer itself on; the facts
        // gathered before still say reserved.
        entry.state = WriterEntry::WRITING;
        entry.percent = 42;
        f = StatusFacts::gather(*web.config, web.status->history(), now);
        EXPECT_NE(Status::writers(f).find("<i18n>writing</i18n> (cdrecord)</td><td "
                                          "bgcolor=\"<i18n>colorTableCellBackground</i18n>\" data-label=\"<i18n>Progress</i18n>\">"
                                          "<progress max=\"100\" "
                                          "value=\"42\""),
                  std::string::npos);
        EXPECT_NE(StatusJson::text(f).find("\"state\":\"writing\",\"stateCode\":4,\"percent\":42"), std::string::npos);
        EXPECT_NE(StatusMetrics::text(f).find("spindrake_writer_state{writer=\"1\",state=\"writing\"} 1\n"),
                  std::string::npos);
        // The table outlives this round's WebRoot, so the entry is put back by hand, or the next
        // round would find the values of this one.
        entry.state = WriterEntry::FREE;
        entry.deadline = 0;
        entry.percent = 0;
    }
    // The C library keeps the zone it last read until tzset reads TZ again. The call stands after
    // the loop, where the last round's env is gone.
    tzset();
}

// A write under way: a progress bar with MB written of total, speed, time
// left and the holder; waiting jobs in their order, owners only where
// showUsers allows; the pause of uploads while a disc is written.
TEST(Status, AWriteShowsItsProgressTheQueueAndThePause) {
    WebRoot web;
    web.config->setDeviceCount(1);
    // With a speed in every slot the device can write each medium, CD-R among them. This comes
    // before initQueues, which takes the configuration.
    for (int& speed : web.config->device(0).speeds) speed = 4;
    WriterQueues::initQueues(*web.config);
    WriterEntry& entry = WriterTable::entry(0);
    time_t now = ::time(nullptr);
    WriterHolder holder;
    holder.user = "ann";
    holder.host = "10.0.0.7";
    holder.connection = 3;
    WriterTable::setHolder(0, holder);
    entry.state = WriterEntry::WRITING;
    // Half of 300 MB in 30 seconds makes the figures below easy to follow: 153600 KB written,
    // 153600 / 30 = 5120 KB/s or 5 MB/s, and the other 153600 KB need 30 seconds more.
    entry.percent = 50;
    entry.totalKB = 300 * 1024;
    entry.writeStarted = now - 30;
    std::shared_ptr<WriterQueues> queues = WriterQueues::instance();
    queues->enqueue(401, "CD-R", 1);
    queues->enqueue(501, "CD-R", 1);
    WriterQueues::Waiter waiter;
    waiter.user = "bob";
    waiter.host = "<h>";
    waiter.medium = "CD-R";
    // The waiters are described in the reverse order of their enqueue calls. The table must still
    // show 401 before 501, so the place in the queue comes from enqueue and not from describe.
    queues->describe(501, waiter);
    waiter.user = "cid";
    queues->describe(401, waiter);

    StatusFacts f = StatusFacts::gather(*web.config, web.status->history(), now);
    std::string row = Status::writers(f);
    EXPECT_NE(row.find("<i18n>writing</i18n> (cdrecord) <i18n>for</i18n> ann@10.0.0.7</td>"), std::string::npos)
        << row;
    EXPECT_NE(row.find("aria-label=\"<i18n>Progress</i18n>\">50%</progress> 50%, 150 <i18n>of</i18n> 300 "
                       "<i18n>MB</i18n>, 5 MB/s, 00:00:30 <i18n>left</i18n>"),
              std::string::npos)
        << row;
    std::string waiting = Status::waiting(f);
    EXPECT_LT(waiting.find("cid@&lt;h&gt;"), waiting.find("bob@&lt;h&gt;")) << waiting;
    EXPECT_NE(waiting.find("<i18n>a writer to become free</i18n>"), std::string::npos);
    EXPECT_NE(waiting.find("1 <i18n>jobs ahead</i18n>"), std::string::npos);
    // The notice is switched by a hidden attribute, which must be missing while the writer writes
    // and be there again after the release below.
    EXPECT_EQ(Status::paused(f).find("hidden"), std::string::npos);
    std::string json = StatusJson::text(f);
    EXPECT_NE(json.find("\"totalKB\":307200,\"writtenKB\":153600,\"speedKBs\":5120,\"secondsToGo\":30"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"uploadsPaused\":true"), std::string::npos);
    // Positions count from 1, so bob is second with one job ahead. JSON carries the host as it is,
    // since angle brackets need escaping in HTML but not in a JSON string.
    EXPECT_NE(json.find("{\"position\":2,\"owner\":\"bob@<h>\",\"medium\":\"CD-R\",\"writers\":1}"),
              std::string::npos)
        << json;

    web.setItem("showUsers", "off");
    // f was gathered while users were shown, so it is gathered anew. The names must then be gone
    // from the tables and from the JSON alike.
    f = StatusFacts::gather(*web.config, web.status->history(), now);
    EXPECT_EQ(Status::waiting(f).find("bob"), std::string::npos);
    EXPECT_EQ(Status::writers(f).find("ann"), std::string::npos);
    EXPECT_EQ(StatusJson::text(f).find("bob"), std::string::npos);
    queues->remove(401);
    queues->remove(501);
    WriterTable::release(0);
    f = StatusFacts::gather(*web.config, web.status->history(), now);
    EXPECT_NE(Status::waiting(f).find("<i18n>No job waits.</i18n>"), std::string::npos);
    EXPECT_NE(Status::paused(f).find(" hidden"), std::string::npos);
    // The figures of the write are reset by hand, so that a later test finds the shared entry
    // without them.
    entry.percent = 0;
    entry.writeStarted = 0;
}

// The history's facts of a finished job, a failure marked in words and
// class, the date as an ISO date the page's script words for the locale,
// and GB written with decimals: a 300 MB job is no 0.
TEST(Status, TheHistoryShowsTheJobsFactsAndTheGigabytesWritten) {
    WebRoot web;
    StatusHistory::Details details;
    details.writer = 2;
    details.medium = "DVD+R";
    details.volumeID = "PHOTOS_<2026>";
    // 125 seconds are 2 minutes and 5 seconds, shown as 00:02:05 in the table and as the plain
    // number in the JSON.
    details.seconds = 125;
    // 300 * 1024 = 307200 KB, and 307200 / 1048576 = 0.293, which the statistics show as 0.29.
    web.status->addHistory("20270103", "10:00:00", "ann", 300 * 1024, "OK", kNoProject, details);
    web.status->addHistory("20270103", "10:05:00", "ann", 0, "Medium not blank", kNoProject);
    StatusFacts f = web.status->facts();
    std::string rows = Status::sessions(f);
    EXPECT_NE(rows.find("<time datetime=\"2027-01-03\">2027-01-03</time>"), std::string::npos) << rows;
    EXPECT_NE(rows.find(">2</td>"), std::string::npos);
    EXPECT_NE(rows.find(">DVD+R</td>"), std::string::npos);
    EXPECT_NE(rows.find(">PHOTOS_&lt;2026&gt;</td>"), std::string::npos);
    EXPECT_NE(rows.find(">00:02:05</td>"), std::string::npos);
    EXPECT_NE(rows.find("<td class=\"result ok\" data-label=\"<i18n>Result</i18n>\"><i18n>OK</i18n></td>"), std::string::npos) << rows;
    EXPECT_NE(rows.find("<td class=\"result failed\" data-label=\"<i18n>Result</i18n>\"><strong><i18n>failed</i18n>:</strong> "), std::string::npos);
    EXPECT_NE(Status::statistics(f).find("<i18n>GB written</i18n></td><td bgcolor=\"<i18n>colorTableCellBackground"
                                         "</i18n>\">0.29</td>"),
              std::string::npos)
        << Status::statistics(f);
    std::string json = StatusJson::text(f);
    EXPECT_NE(json.find("\"isoDate\":\"2027-01-03\",\"writer\":2,\"medium\":\"DVD+R\",\"volumeID\":"
                        "\"PHOTOS_<2026>\",\"seconds\":125"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"writtenKBSinceStart\":307200"), std::string::npos);
    // The second job was added without Details, and what is not known must be null in the JSON,
    // not 0 or an empty text that a reader could take for a value.
    EXPECT_NE(json.find("\"writer\":null,\"medium\":null,\"volumeID\":null,\"seconds\":null"),
              std::string::npos);
}

// The status reads a reserved writer's holder while its connection may end
// at any moment: the holder's facts are the table's own copies, readable
// after the connection is gone, and gone themselves with the release.
TEST(Status, AWriterHolderIsReadByValueUntilTheRelease) {
    configtest::ConfigRoot root;
    // The user name is looked for in the writers table below, so the configuration has to allow
    // showing it.
    configtest::writeFile(root.configFile(), "showUsers true\n");
    Config* config = Config::load(root.configFile());
    config->setDeviceCount(1);
    config->device(0).speeds[2] = 8;  // CD-R
    WriterQueues::initQueues(*config);
    Status status(*config);
    int index = -1, connection = -1;
    {
        // served ends with this block, so the name found afterwards can only come from what the
        // table itself holds.
        enginetest::ServerOnSocketPair served;
        served.server().setUserName("alice");
        connection = served.server().connectionNumber();
        WriterQueues::instance()->enqueue(connection, "CD-R", 1);
        index = WriterReservation::reserveDevice(served.server(), connection);
    }  // the connection ends between the status's look at the state and at the holder
    // The configuration has one device, so a reservation that worked gives index 0. The checks
    // below read writer 0 and would mean nothing without it, so the test stops here if it failed.
    ASSERT_EQ(index, 0);
    StatusFacts f = StatusFacts::gather(*config, status.history(), ::time(nullptr));
    ASSERT_EQ(f.writers.size(), 1u);
    EXPECT_EQ(f.writers[0].user, "alice");
    EXPECT_EQ(WriterTable::holder(0).connection, connection);
    EXPECT_NE(Status::writers(f).find("<i18n>reserved</i18n> <i18n>by</i18n> alice@"), std::string::npos);
    WriterTable::release(index);
    WriterQueues::instance()->remove(connection);
    EXPECT_TRUE(WriterTable::holder(0).empty());
    WriterTable::entry(0).state = WriterEntry::RESERVED;  // a reader that saw the state before the release
    f = StatusFacts::gather(*config, status.history(), ::time(nullptr));
    // A reserved state with an empty holder has to be borne by gather: the user and the host are
    // then empty texts.
    EXPECT_EQ(f.writers[0].user, "");
    EXPECT_EQ(f.writers[0].host, "");
    WriterTable::release(0);
}

TEST(Status, JsonAndLabelTextsStayValidForAnyBytes) {
    struct Case {
        std::string in, json;
    } cases[] = {
        {"plain", "\"plain\""},       {"a\"b\\c", "\"a\\\"b\\\\c\""},          {"tab\tnl\n", "\"tab\\u0009nl\\u000a\""},
        {"\xC3\xA4", "\"\xC3\xA4\""}, {"latin \xE4 x", "\"latin \\u00e4 x\""}, {"cut \xC3", "\"cut \\u00c3\""},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonText::quoted(c.in), c.json) << c.in;
    EXPECT_EQ(StatusMetrics::labelValue("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
}

TEST(Status, TheAboutPageNamesTheToolsWithKnownVersions) {
    WebRoot web;
    web.config->setToolVersion(Config::IMAGE_TOOL, "genisoimage 1.1.11 <x>");
    web.config->setToolVersion(Config::SOUND_CONVERTER, "sox v14.4.2");
    std::string about = web.status->about();
    // rfind with position 0 can match only at the very start, so this asks that the page begins
    // with the document type.
    EXPECT_EQ(about.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"", 0), 0u);
    EXPECT_NE(about.find("<title>Spindrake - <i18n>About</i18n></title>"), std::string::npos);
    for (const char* shown : {">cdrecord</a>", ">mkisofs</a>", "genisoimage 1.1.11 &lt;x&gt;", ">sox</a>",
                              "<i18n>Translator(s)</i18n>", "OpenSSL Toolkit"})
        EXPECT_NE(about.find(shown), std::string::npos) << shown;
    // None of these three was given a version above, so the page must leave them out.
    for (const char* left : {">mpg123</a>", ">ogg123</a>", ">dvd+rw-tools</a>"})
        EXPECT_EQ(about.find(left), std::string::npos) << left << ": no version known";
}

