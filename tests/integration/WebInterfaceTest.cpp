// SPDX-License-Identifier: GPL-2.0-or-later
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <vector>

#include "integration/BurnSupport.h"
#include "integration/CommandTableSupport.h"
#include "support/FreePort.h"
#include "support/HttpAsk.h"
#include "support/SmallFileSystem.h"
#include "support/TextCount.h"

// The web side of a real daemon over HTTP: the status page and its history
// during and after a burn on the virtual writers, the machine-readable
// status, the web port, the configuration editor's posts and HTTPS on
// the command port. The pages are small test pages with the markers.

using namespace burntest;
using httptest::bodyOf;
using httptest::get;
using httptest::post;

namespace {

// SPINDRAKE_BUILD_DIR must be a string literal, since the compiler joins it to the path behind it.
const std::string kClient = SPINDRAKE_BUILD_DIR "/bin/spindrake-client";

// Paths are relative to the daemon's directory. The HTML comments and the names between @ signs
// are the places the daemon fills in, and the tests look for what stands there afterwards, so
// changing a marker or the text around it here changes what they must search for.
const std::vector<std::pair<std::string, std::string>> kPages = {
    {"http/status.html",
     "<html><head><title>Status</title></head><body>\n<table><!-- writers --></table>\n"
     "<table><!-- connects --></table>\n<table><!-- sessions --></table>\n<table><!-- statistics --></table>\n"
     "<table><!-- store --></table>\n</body></html>\n"},
    {"http/header", "<body>\n"},
    {"http/footer", "</body>\n"},
    {"http/config/server.html",
     "<html><body><form method=\"post\" action=\"/config/server.html\">\n"
     "<input name=\"portNo\" value=\"@portNo@\">\n<input type=\"password\" name=\"password\" value=\"@password@\">"
     "<!-- passwordError -->\n</form></body></html>\n"},
    {"http/config/support.html",
     "<html><body><form method=\"post\" action=\"/config/support.html\">\n"
     "<input type=\"password\" name=\"password\" value=\"@password@\"><!-- passwordError -->\n</form>\n"
     "<pre><!-- log --></pre></body></html>\n"},
    {"etc/password", "secret\n"},
};

// The exit status and the output come back as one string, so a single comparison checks both: a
// tool that prints 1 and succeeds gives "0:1\n". Callers that care only about success compare the
// first two characters with "0:".
std::string run(const std::vector<std::string>& argv, const std::string& input = "") {
    Child tool(argv);
    if (!input.empty()) tool.send(input);
    // Closing the input lets a tool that reads to the end of its input, as json.load does, go on
    // and finish. With an empty input the tool meets the end at once.
    tool.closeStdin();
    std::string out = tool.readAll(120);
    int status = tool.wait();
    return std::to_string(status) + ":" + out;
}

// A small field of a JSON text, read by the system's JSON reader.
std::string jsonField(const std::string& json, const std::string& expression) {
    // The expression is pasted into the Python program, where d is the parsed document. Several
    // expressions with commas between them become several arguments of print, so their values come
    // out separated by spaces. A text that is not JSON ends Python with an error, so the result
    // does not start with "0:".
    return run({"/usr/bin/python3", "-c", "import json,sys; d=json.load(sys.stdin); print(" + expression + ")"}, json);
}

// Asks at the command port, so it suits daemons without a statusPortNo; with one set, the command
// port answers with a redirect instead of the page.
std::string statusPage(const TestDaemon& daemon) {
    return bodyOf(get(daemon.port(), "/status.html"));
}

// A daemon with the test pages and the configuration password "secret"
// (a clear text the daemon turns into a hash at its start).
class WebDaemon : public TestDaemon {
public:
    // The directory must exist before the two pages below it are written. Nothing is started here,
    // so a test can still replace a page or add a file before it calls start().
    explicit WebDaemon(const std::string& settings = "") : TestDaemon(settings) {
        mkdir("http/config");
        for (const auto& page : kPages) write(page.first, page.second);
    }
};

}  // namespace

// One job writes two copies on both writers while a second job has to queue. Snapshots of the
// status are taken during the burn and checked after the threads have ended; then the history is
// checked, both in the running daemon and after a kill and a new start.
TEST(WebInterface, TheStatusShowsTwoWritersWritingAndKeepsTheHistory) {
    WebDaemon daemon("maxCopies 5\n");
    // Slowed writers keep the burn going long enough for the polls below to catch both of them at
    // work.
    for (const std::string& disc : daemon.discs()) vdrive({"set", disc, "slowWriteMs=150"});
    ASSERT_TRUE(daemon.start()) << daemon.log();

    // The second job's data is in before the first writes, as uploads
    // pause while a disc is written; it then waits for a writer.
    std::atomic<bool> bothWriting{false};
    // Each vector is filled by one thread and read only after that thread is joined, so no lock is
    // needed.
    std::vector<std::string> lines, waitedLines;
    // The job runs in a thread of its own with its own connection, so that this thread is free to
    // ask for the status meanwhile.
    std::thread burn([&] {
        Connection c(daemon.port());
        openSession(c);
        put(c, "big.bin", std::string(8 << 20, 'x'));
        c.final("setCopies 2");
        c.final("setVolumeID HOLIDAY");
        lines = job(c, "burnSession");
    });
    // This connection is opened and filled here and then used only by the second thread, never by
    // two threads at once.
    Connection waiter(daemon.port());
    openSession(waiter);
    put(waiter, "small.bin", std::string(4096, 'y'));
    // Matches one writer's row in the writing state together with its progress bar. Two matches in
    // the same page mean that both writers were busy at the same moment.
    std::regex writing("writing \\(cdrecord\\)[^<]*</td><td[^>]*><progress max=\"100\" value=\"[0-9]+\"");
    std::string during;
    // The result is kept and checked only after the joins. An ASSERT that failed here would leave
    // the function while a thread is still joinable, and destroying such a std::thread ends the
    // whole test program.
    bool both = daemontest::eventually(
        [&] {
            during = statusPage(daemon);
            auto rows = std::sregex_iterator(during.begin(), during.end(), writing);
            return std::distance(rows, std::sregex_iterator()) == 2;
        },
        kJobLimit);
    std::string json = bodyOf(get(daemon.port(), "/status.json"));
    bothWriting = true;
    // Started only after the wait for both writers to be busy, so the job finds none free and has
    // to queue.
    std::thread second([&] { waitedLines = job(waiter, "burnSession"); });
    std::string queued;
    bool waits = daemontest::eventually(
        [&] {
            queued = bodyOf(get(daemon.port(), "/status.json"));
            // Exit status 0 and a list of length 1: exactly one job is waiting.
            return jsonField(queued, "len(d['waiting'])") == "0:1\n";
        },
        kJobLimit);
    // Both threads must have ended before the first ASSERT below and before their result lines are
    // read.
    burn.join();
    second.join();
    EXPECT_TRUE(both) << during;
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
    ASSERT_EQ(waitedLines.back(), "OK cdrecord success") << joined(waitedLines);
    EXPECT_NE(jsonField(json, "d['writers'][0]['description']"), "") << json;
    // The file of 8 MiB is 8192 KB, and the image can only be larger, so the total is compared
    // with "at least". This is the snapshot taken while both writers were busy, hence the paused
    // uploads.
    EXPECT_EQ(jsonField(json, "[(w['totalKB'] >= 8192, 0 <= w['writtenKB'] <= w['totalKB'], w['owner'] is not None) "
                              "for w in d['writers']], d['uploadsPaused']"),
              "0:[(True, True, True), (True, True, True)] True\n")
        << json;
    EXPECT_TRUE(waits) << queued;
    // Positions in the queue count from 1, so the only waiting job has position 1.
    EXPECT_EQ(jsonField(queued, "d['waiting'][0]['position'], d['waiting'][0]['medium'], d['waiting'][0]['writers'], "
                                "d['waiting'][0]['owner'] is not None"),
              "0:1 CD-R 2 True\n")
        << queued;

    std::string after = statusPage(daemon);
    EXPECT_EQ(count(after, ">free</td>"), 2u) << after;
    // The two copies of the large file give one row each. The third disc holds a file of only 4 KB
    // and does not match.
    EXPECT_EQ(count(after, "nowrap=\"nowrap\">8 MB</td>"), 2u) << "a row for each disc: " << after;
    std::string status = bodyOf(get(daemon.port(), "/status.json"));
    // The history has an entry for each disc, not for each command: two copies and the waiting
    // job's single disc make 3.
    EXPECT_EQ(jsonField(status, "[w['state'] for w in d['writers']], len(d['history']), d['history'][0]['result']"),
              "0:['free', 'free'] 3 OK\n")
        << status;
    // The newest entry comes first. The job that had to wait set no volume ID, which is null in
    // the JSON and None in Python; the two HOLIDAY copies follow.
    EXPECT_EQ(jsonField(status, "all(j['writer'] in [w['number'] for w in d['writers']] for j in d['history']), "
                                "[(j['medium'], j['volumeID'], j['seconds'] >= 0) for j in d['history']]"),
              "0:True [('CD-R', None, True), ('CD-R', 'HOLIDAY', True), ('CD-R', 'HOLIDAY', True)]\n")
        << status;
    EXPECT_EQ(jsonField(status, "d['totals']['writtenKBSinceStart'] >= 2 * 8192, d['uploadsPaused'], d['waiting']"),
              "0:True False []\n")
        << status;
    // Two discs of 8 MiB are 16 MiB, about 0.016 GB, which shows as 0.02 with two decimals.
    EXPECT_NE(after.find(">0.02</td>"), std::string::npos) << "GB written of two 8 MB discs: " << after;
    std::string metrics = bodyOf(get(daemon.port(), "/metrics"));
    // promtool reads the metrics from its standard input and ends with status 0 only if it can
    // parse them. The counter checked next counts discs as the history does, so two burn commands
    // give 3.
    EXPECT_EQ(run({"/usr/bin/promtool", "check", "metrics"}, metrics).substr(0, 2), "0:") << metrics;
    EXPECT_NE(metrics.find("spindrake_jobs_total{result=\"ok\"} 3\n"), std::string::npos) << metrics;

    std::string client = run({kClient, "--port=" + std::to_string(daemon.port()), "status"});
    EXPECT_EQ(client.substr(0, 2), "0:") << client;
    EXPECT_EQ(count(client, "SPNDRK VIRTUAL RW 1.00: writes "), 2u) << client;
    EXPECT_NE(client.find("; free\n"), std::string::npos) << client;

    // A killed daemon has no orderly end in which to save anything, so the rows shown after the
    // new start must have been on disk already.
    daemon.kill();
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string restarted = statusPage(daemon);
    EXPECT_EQ(count(restarted, "nowrap=\"nowrap\">8 MB</td>"), 2u) << "from the sessions log: " << restarted;
}

// The web port (statusPortNo) serves the pages itself, each connection on
// its own, so silent peers hold nobody else; the command port sends pages
// there, at the address the peer reached, whatever Host it names; a page's
// refresh stays on the port it came from.
TEST(WebInterface, TheWebPortServesThePages) {
    int webPort = freeLoopbackPort();
    WebDaemon daemon("statusPortNo " + std::to_string(webPort) + "\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string answer;
    // Polled, so that the test does not depend on the web port answering the moment start()
    // returns.
    ASSERT_TRUE(daemontest::eventually(
        [&] {
            answer = get(webPort, "/status.html", "Host: evil.example\r\n");
            // rfind with position 0 can match only at the very start, so this tests for a prefix;
            // the same form is used throughout the tests.
            return answer.rfind("HTTP/1.0 200 OK\r\n", 0) == 0;
        },
        60))
        << answer << daemon.log();
    EXPECT_EQ(answer.find("<!-- writers -->"), std::string::npos) << "filled in: " << answer;
    EXPECT_NE(answer.find("<title>Status</title>"), std::string::npos) << answer;
    std::string here = "Location: http://127.0.0.1:" + std::to_string(webPort) + "/status.html\r\n";
    std::string sent = get(daemon.port(), "/status.html", "Host: evil.example\r\n");
    EXPECT_EQ(sent.rfind("HTTP/1.0 302 Found\r\n" + here, 0), 0u) << sent;
    EXPECT_EQ(sent.find("evil"), std::string::npos) << sent;

    // These peers connect and send nothing. The vector keeps their connections open until clear(),
    // so the request below is made while all six are still waiting.
    std::vector<std::unique_ptr<daemontest::Client>> silent;
    for (int i = 0; i < 6; ++i) silent.emplace_back(new daemontest::Client(webPort));
    EXPECT_EQ(get(webPort, "/status.html").rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << "not held by six silent peers";
    silent.clear();

    EXPECT_EQ(httptest::ask(webPort, "GET /a,b HTTP/1.0\r\n\r\n"), "") << "garbage gets no answer";
    // The 200 lines come to only about 2.5 KB, and the blank line added below ends the head
    // properly, so the 431 answers a complete request and not one that broke off.
    std::string endless = "GET / HTTP/1.0\r\n";
    for (int n = 0; n < 200; ++n) endless += "X-Line: " + std::to_string(n) + "\r\n";
    EXPECT_EQ(httptest::ask(webPort, endless + "\r\n").rfind("HTTP/1.0 431", 0), 0u) << "a head past the limits";
    EXPECT_EQ(get(webPort, "/status.html").rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << "and the next request is served";

    // The refresh address has no host or port, so the browser stays on the port it used, even
    // though the request names another Host.
    std::string page = bodyOf(get(webPort, "/status.html?interval=10", "Host: burner\r\n"));
    EXPECT_NE(page.find("<head>\n<meta http-equiv=\"Refresh\" content=\"10; url=/status.html?interval=10\">"),
              std::string::npos)
        << page;
    EXPECT_EQ(bodyOf(get(webPort, "/status.html")).find("Refresh"), std::string::npos);
}

// Each refused post is followed by a comparison of the whole file with the text read before the
// start, so any stray change shows. Only two posts here carry a wrong password; the daemon refuses
// an address after five failures, so further wrong guesses added to this test could make its later
// posts fail.
TEST(WebInterface, ConfigurationPostsNeedThePassword) {
    WebDaemon daemon;
    std::string config = daemon.read("etc/config");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string port = std::to_string(daemon.port());
    int other = freeLoopbackPort();

    std::string refused = bodyOf(
        post(daemon.port(), "/config/server.html", "portNo=" + std::to_string(other) + "&password=wrong"));
    EXPECT_NE(refused.find("<font color=\"#B00000\">Invalid password</font>"), std::string::npos) << refused;
    // The field stays empty: neither the stored password nor the one just typed is sent back.
    EXPECT_NE(refused.find("name=\"password\" value=\"\""), std::string::npos) << "no password shown";
    EXPECT_EQ(daemon.read("etc/config"), config);

    // The body is short and has the right password; the header alone claims 2,000,000 bytes. So it
    // is not the password that keeps this post from being saved.
    std::string tooLarge = httptest::ask(daemon.port(),
                                         "POST /config/server.html HTTP/1.0\r\nContent-Length: 2000000\r\n\r\n"
                                         "portNo=" +
                                             std::to_string(other) + "&password=secret");
    // This colour marks the OK note in the answers, so its absence means that the page reports no
    // success.
    EXPECT_EQ(bodyOf(tooLarge).find("#008000"), std::string::npos) << tooLarge;
    EXPECT_EQ(daemon.read("etc/config"), config) << "nothing of a too large post is committed";
    std::string overlong = bodyOf(
        post(daemon.port(), "/config/server.html", "mkisofsArgs=" + std::string(1100, 'v') + "&password=secret"));
    EXPECT_EQ(overlong.find("#008000"), std::string::npos) << overlong;
    EXPECT_EQ(daemon.read("etc/config"), config) << "nor a value that the next reading would split";

    // Counted before the post, because the log may already hold reloads; only a higher count
    // afterwards shows that this post caused one.
    int reloads = static_cast<int>(count(daemon.log(), "Config::reload() started"));
    std::string done = bodyOf(
        post(daemon.port(), "/config/server.html", "portNo=" + std::to_string(other) + "&password=secret"));
    EXPECT_NE(done.find("<font color=\"#008000\">OK</font>"), std::string::npos) << done;
    EXPECT_NE(done.find("name=\"password\" value=\"\""), std::string::npos);
    std::string changed = config;
    // The 7 covers "portNo" and the space behind it, so with port 40123 twelve characters are
    // replaced. The editor writes the item with an equals sign where the file had a space. If the
    // line were not found, replace would throw.
    changed.replace(changed.find("portNo " + port), 7 + port.size(), "portNo=" + std::to_string(other));
    EXPECT_EQ(daemon.read("etc/config"), changed) << "only the portNo line is rewritten";
    // The log is read once without waiting, so the reload must be logged by the time the answer to
    // the post has arrived.
    EXPECT_GT(count(daemon.log(), "Config::reload() started"), static_cast<size_t>(reloads)) << "the reload follows";

    // In a form body a plus sign stands for a space, so the new password is "n3w passw0rd" with 12
    // characters, above the minimum of ten.
    std::string renewed = bodyOf(
        post(daemon.port(), "/config/server.html", "password=secret&newPassword=n3w+passw0rd&newPassword2=n3w+passw0rd"));
    EXPECT_NE(renewed.find("#008000"), std::string::npos) << renewed;
    // The prefix $6$ marks a SHA-512 hash in the format of crypt.
    EXPECT_EQ(daemon.read("etc/password").rfind("$6$", 0), 0u) << "stored as a hash";
    EXPECT_NE(bodyOf(post(daemon.port(), "/config/server.html", "password=secret")).find("Invalid password"),
              std::string::npos)
        << "the old password is refused";
    EXPECT_NE(bodyOf(post(daemon.port(), "/config/server.html", "password=n3w+passw0rd")).find("#008000"),
              std::string::npos);
    // The search is for "n3w" alone because that part is the same in the encoded and the decoded
    // form of the new password.
    std::string log = daemon.log();
    for (const char* secret : {"secret", "n3w"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
}

// A value the item does not take is never dropped without a word: the
// page answering the post says at its top that nothing was saved, each
// refused field has its note, and the file stays as it was.
TEST(WebInterface, AConfigurationPostWithRefusedValuesSavesNothing) {
    WebDaemon daemon;
    // This page replaces the standard one before the start, as that one has no places for the
    // notes of single fields.
    daemon.write("http/config/server.html",
                 "<html><body><form method=\"post\" action=\"/config/server.html\">\n"
                 "<input name=\"portNo\" value=\"@portNo@\"> <!-- portNoError -->\n"
                 "<input name=\"maxOpenConnections\" value=\"@maxOpenConnections@\"> <!-- maxOpenConnectionsError -->\n"
                 "<input name=\"historyLength\" value=\"@historyLength@\"> <!-- historyLengthError -->\n"
                 "<input type=\"password\" name=\"password\" value=\"\"><!-- passwordError -->\n</form></body></html>\n");
    std::string config = daemon.read("etc/config");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // Each value fails in its own way: 70000 is above the highest port, "twelve" is no number, and
    // 4294967306 is 2^32 + 10, which cut to 32 bits would be 10 and pass as a valid length.
    std::string page = bodyOf(post(daemon.port(), "/config/server.html",
                                   "portNo=70000&maxOpenConnections=twelve&historyLength=4294967306&password=secret"));
    size_t top = page.find("<b>Nothing was saved</b>: 3 values refused");
    EXPECT_NE(top, std::string::npos) << page;
    // The message must come before the form. A message that is missing fails here as well, since
    // npos is larger than any position.
    EXPECT_LT(top, page.find("<form")) << page;
    // The refused values are shown with their angle brackets escaped, so the search texts need
    // &lt; and &gt; too.
    for (const char* note : {"<font color=\"#B00000\">out of range &lt;70000&gt; (1 to 65535)</font>",
                             // the field shows what was typed, not the value kept
                             "name=\"maxOpenConnections\" value=\"twelve\"> <font color=\"#B00000\">invalid integer "
                             "&lt;twelve&gt;</font>",
                             "name=\"historyLength\" value=\"4294967306\"> <font color=\"#B00000\">out of range "
                             "&lt;4294967306&gt; (0 to 1000)</font>"})
        EXPECT_NE(page.find(note), std::string::npos) << note << "\n" << page;
    EXPECT_EQ(page.find("#008000"), std::string::npos) << "no OK\n" << page;
    EXPECT_EQ(daemon.read("etc/config"), config);
    // Nothing was saved, so no reload may be waiting either.
    std::string status = statusPage(daemon);
    EXPECT_EQ(status.find("Reload config pending"), std::string::npos) << status;
}

// The configuration file was rewritten in place: on a full disk a post
// cut it at 4,096 bytes. Now a post that finds no room saves nothing and
// leaves the file whole; with room again it saves, and the file keeps its
// mode.
TEST(WebInterface, APostOnAFullDiskLeavesTheConfigurationFileWhole) {
    WebDaemon daemon;
    // The files are read into memory first because the mount over etc hides the originals; they
    // are then written into the new file system.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(daemon.path("etc")))
        files[entry.path().filename().string()] = daemon.read("etc/" + entry.path().filename().string());
    SmallFileSystem fs("64k", daemon.path("etc"));
    // Mounting needs rights that the test may not have. The skip comes before the daemon is
    // started.
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.why();
    for (const auto& file : files) daemon.write("etc/" + file.first, file.second);
    // Just below one page, so that the longer text of the post needs a second.
    std::string config = files["config"];
    // The three bytes taken off are "# " and the newline, so the file has exactly 4000 bytes; a
    // file of 500 bytes gets 3497 times x. The file must not be longer than 3997 bytes before
    // this, or the unsigned subtraction wraps around.
    config += "# " + std::string(4000 - config.size() - 3, 'x') + "\n";
    daemon.write("etc/config", config);
    // An unusual mode, so that a save that leaves the file with default permissions shows up at
    // the end.
    ASSERT_EQ(::chmod(daemon.path("etc/config").c_str(), 0640), 0);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // Filled only after the start, because the daemon turns the clear password in etc into a hash
    // when it starts and needs room for that.
    ASSERT_TRUE(fs.fill());

    // The address has 320 characters, so the new line is 338 bytes long and the file would grow
    // from 4000 to 4338 bytes, past the page of 4096.
    std::string url = "http://docs.example/" + std::string(300, 'a');
    std::string full = bodyOf(post(daemon.port(), "/config/server.html", "documentationURL=" + url + "&password=secret"));
    EXPECT_EQ(full.find("#008000"), std::string::npos) << full;
    EXPECT_NE(full.find("Cannot write " + daemon.path("etc/config")), std::string::npos) << full;
    EXPECT_EQ(daemon.read("etc/config"), config) << "the file stays whole";

    // Removing the file that fill() left gives the space back, and the same post can now succeed.
    ASSERT_EQ(::unlink((fs.path() + "/filler").c_str()), 0);
    std::string saved = bodyOf(post(daemon.port(), "/config/server.html", "documentationURL=" + url + "&password=secret"));
    EXPECT_NE(saved.find("#008000"), std::string::npos) << saved;
    // An item that has no line in the file yet is added at the end; the rest stays byte for byte.
    EXPECT_EQ(daemon.read("etc/config"), config + "documentationURL=" + url + "\n");
    struct stat st;
    ASSERT_EQ(::stat(daemon.path("etc/config").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A post while a command session is open leaves the reload pending, a
// warning that the support page clears; the page shows the log only to a
// post with the password.
// Password guesses from one address are slowed down together, whether they
// come as logins of the command protocol or as posts of the editor: after
// five failures even the right password is refused, with a text that says
// to wait; another address is not touched. New passwords need ten
// characters.
TEST(WebInterface, GuessesFromOneAddressAreSlowedAcrossLoginsAndPosts) {
    WebDaemon daemon("anonymousUse off\n");
    daemon.write("etc/accounts", "alice:9unWNl20wPo:\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string config = daemon.read("etc/config");
    {
        commandtest::Connection c(daemon.port());
        ASSERT_EQ(c.final("setProtocol 3"), "OK ");
        // Three failed logins here and two failed posts below make five, all from 127.0.0.1.
        // Neither kind reaches the limit alone, so the refusal that follows shows that they are
        // counted together.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.final("login alice wrong" + std::to_string(i)), "ERR Invalid password.");
        for (int i = 0; i < 2; ++i)
            EXPECT_NE(bodyOf(post(daemon.port(), "/config/server.html", "portNo=1&password=wrong")).find("Invalid password"),
                      std::string::npos);
        std::string refused = c.final("login alice secret");
        // Only the start is compared, as the time left to wait varies.
        EXPECT_EQ(refused.rfind("ERR Too many failed logins from your address; wait ", 0), 0u) << refused;
        std::string page = bodyOf(post(daemon.port(), "/config/server.html", "portNo=1&password=secret"));
        EXPECT_NE(page.find("Too many failed logins from your address; wait "), std::string::npos) << page;
        EXPECT_EQ(page.find("#008000"), std::string::npos) << page;
        EXPECT_EQ(daemon.read("etc/config"), config) << "nothing is changed";
    }
    commandtest::Connection other(daemon.port(), "127.0.0.2");
    ASSERT_TRUE(other.connected());
    ASSERT_EQ(other.final("setProtocol 3"), "OK ");
    EXPECT_EQ(other.final("login alice secret"), "OK LOGIN completed");
    // This password has 9 characters, one too few; the next one has 11.
    EXPECT_EQ(other.final("changePassword short1234"), "ERR A new password needs at least 10 characters");
    EXPECT_EQ(other.final("changePassword long-enough"), "OK ");
    // Exactly one line: the attempts with the right password that were refused afterwards add no
    // further one.
    EXPECT_EQ(count(daemon.log(), "GuessBackOff: 5 failed logins from 127.0.0.1"), 1u) << daemon.log();
}

// The command session stays open through the whole block, which is what keeps the reload pending.
// The warning must go while the session is still there, so it is the support page that clears it
// and not the end of the session.
TEST(WebInterface, TheSupportPageClearsAWarningAndShowsTheLogWithThePassword) {
    WebDaemon daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Connection session(daemon.port());
        // Reading the greeting first makes sure that the daemon has taken the session on before
        // the post arrives.
        ASSERT_EQ(session.greeting().back(), "OK connected");
        std::string done = bodyOf(post(daemon.port(), "/config/server.html", "logLevel=2&password=secret"));
        ASSERT_NE(done.find("#008000"), std::string::npos) << done;
        EXPECT_NE(statusPage(daemon).find("Reload config pending"), std::string::npos);

        std::string refused = bodyOf(post(daemon.port(), "/config/support.html", "password=wrong"));
        EXPECT_NE(refused.find("Invalid password"), std::string::npos) << refused;
        // The marker is still there unfilled, so no part of the log was put into the page.
        EXPECT_NE(refused.find("<pre><!-- log --></pre>"), std::string::npos) << "no log without the password";
        std::string shown = bodyOf(post(daemon.port(), "/config/support.html", "password=secret"));
        EXPECT_NE(shown.find("*** Spindrake Pro"), std::string::npos) << shown;
        EXPECT_EQ(statusPage(daemon).find("Reload config pending"), std::string::npos) << "the warning is cleared";
    }
}

// One port serves TLS, plain HTTP and the command protocol, and each is tried in turn against the
// same running daemon.
TEST(WebInterface, HttpsOnTheCommandPort) {
    WebDaemon daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string url = "https://127.0.0.1:" + std::to_string(daemon.port()) + "/status.json";
    // The option k makes curl accept a certificate it cannot verify. The option --tlsv1.2 sets a
    // lowest version, not an exact one.
    std::string tls = run({"/usr/bin/curl", "-sk", "--tlsv1.2", url});
    EXPECT_EQ(tls.substr(0, 2), "0:") << tls;
    EXPECT_NE(tls.find("\"product\":\"Spindrake\""), std::string::npos) << tls;
    std::string base = "https://127.0.0.1:" + std::to_string(daemon.port());
    std::string posted = run(
        {"/usr/bin/curl", "-sk", "--data", "logLevel=2&password=secret", base + "/config/server.html"});
    EXPECT_NE(posted.find("<font color=\"#008000\">OK</font>"), std::string::npos) << "the editor over TLS: " << posted;
    // The two options together leave TLS 1.0 as the only choice, so curl must end with an error.
    std::string old = run({"/usr/bin/curl", "-sk", "--tlsv1.0", "--tls-max", "1.0", url});
    EXPECT_NE(old.substr(0, 2), "0:") << "TLS 1.0 is refused: " << old;
    EXPECT_EQ(get(daemon.port(), "/status.json").rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << "plain HTTP as before";
    // Nothing is sent here: a client that stays silent gets the greeting of the command protocol.
    Connection c(daemon.port());
    EXPECT_EQ(c.greeting().back(), "OK connected") << "and the command protocol";
}

// A post body that comes a byte at a time holds only its own connection:
// another post is answered meanwhile, and the slow one is cut once its time
// is up although bytes still come.
TEST(WebInterface, ASlowPostBodyHoldsNoOtherPost) {
    WebDaemon daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    daemontest::Client slow(daemon.port());
    // The body starts with 25 bytes and grows by at most 900, far from the promised 5000. It can
    // never be complete, so only a time limit can end it.
    ASSERT_TRUE(slow.send("POST /config/server.html HTTP/1.0\r\nContent-Length: 5000\r\n\r\npassword=secret&logLevel="));
    // The second post must not be sent before the daemon has begun with the slow one, or it would
    // prove nothing.
    ASSERT_TRUE(daemon.waitForLog("POST /config/server.html")) << daemon.log();
    // a byte every 100 ms until told to stop, for at most 90 seconds
    std::atomic<bool> stop{false};
    // The counter also serves as a clock: it reaches 900 only after about 90 seconds of sending. A
    // value below that, read right after an answer, means that the answer came before the bytes
    // ran out.
    std::atomic<int> sent{0};
    std::thread dribble([&] {
        for (; !stop && sent < 900 && slow.send("1"); ++sent) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });

    std::string other = bodyOf(post(daemon.port(), "/config/server.html", "logLevel=2&password=secret"));
    bool otherWhileDribbling = sent < 900;
    // The limit of 120 is longer than the sending can last, so a late refusal is still read and
    // then fails the check on the counter.
    std::string cut = slow.readLine(120);
    bool cutWhileDribbling = sent < 900;
    // The flag must be set before the join, or the join would wait until the sending ends by
    // itself.
    stop = true;
    dribble.join();
    EXPECT_NE(other.find("#008000"), std::string::npos) << other;
    EXPECT_TRUE(otherWhileDribbling) << "the other post waited for the slow one";
    // The line is returned without its newline but with the carriage return in front of it.
    EXPECT_EQ(cut, "HTTP/1.0 400 Bad Request\r") << "the slow body is refused";
    EXPECT_TRUE(cutWhileDribbling) << "the slow body was read for as long as bytes came";
    EXPECT_TRUE(daemon.waitForLog("did not arrive whole in time")) << daemon.log();
    // The slow bytes would have made the value a row of ones, while the other post saved
    // logLevel=2, so this text could come only from the slow body.
    EXPECT_EQ(daemon.read("etc/config").find("logLevel=11"), std::string::npos) << "nothing of it is committed";
}

// A page of another site may not post, even with the right password; a
// page of this server may, and so may a tool that names no page. Every
// answer forbids framing and content from elsewhere.
TEST(WebInterface, PostsFromPagesOfAnotherSiteAreRefusedAndNoPageMayBeFramed) {
    WebDaemon daemon;
    std::string config = daemon.read("etc/config");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string site = "127.0.0.1:" + std::to_string(daemon.port());
    // The request is put together by hand so that the Origin and Referer headers can be chosen.
    // The body has the right password and the Host is the daemon's own, so only those headers can
    // cause a refusal.
    auto postFrom = [&](const std::string& uri, const std::string& headers) {
        std::string body = "logLevel=2&password=secret";
        return httptest::ask(daemon.port(), "POST " + uri + " HTTP/1.0\r\nHost: " + site + "\r\n" + headers +
                                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    // Browsers send "null" when a page has no origin they can name. The third case has the right
    // address but another port, which counts as another site too.
    for (const char* from : {"Origin: http://evil.example\r\n", "Origin: null\r\n", "Origin: http://127.0.0.1:1\r\n",
                             "Referer: http://evil.example/page.html\r\n"}) {
        std::string refused = postFrom("/config/server.html", from);
        EXPECT_EQ(refused.rfind("HTTP/1.0 403 Forbidden\r\n", 0), 0u) << from << refused;
        EXPECT_EQ(daemon.read("etc/config"), config) << from;
    }
    // The rule holds for a post to any path, not just for the pages of the editor.
    EXPECT_EQ(postFrom("/cgi-bin/anything", "Origin: http://evil.example\r\n").rfind("HTTP/1.0 403", 0), 0u);
    EXPECT_TRUE(daemon.logHas("from a page of another site is refused")) << daemon.log();

    std::string own = bodyOf(postFrom("/config/server.html", "Origin: http://" + site + "\r\n"));
    EXPECT_NE(own.find("#008000"), std::string::npos) << own;
    // A Referer has a path behind the site, so it is accepted for the site it begins with.
    std::string referred =
        bodyOf(postFrom("/config/server.html", "Referer: http://" + site + "/config/server.html\r\n"));
    EXPECT_NE(referred.find("#008000"), std::string::npos) << referred;

    // Status page, editor, a path that climbs out of the pages and a post without Origin or
    // Referer: the headers must be there whichever way the answer is made.
    for (const std::string& answer : {get(daemon.port(), "/status.html"), get(daemon.port(), "/config/server.html"),
                                      get(daemon.port(), "/../x"), postFrom("/config/server.html", "")}) {
        std::string header = httptest::headerOf(answer);
        EXPECT_NE(header.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos) << header;
        EXPECT_NE(header.find("\r\nContent-Security-Policy: default-src 'self'; frame-ancestors 'none'\r\n"),
                  std::string::npos)
            << header;
    }
}
