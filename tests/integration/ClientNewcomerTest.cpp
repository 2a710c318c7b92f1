// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "JsonValue.h"
#include "integration/BurnSupport.h"

// spindrake-client as a newcomer meets it on the simulation configuration:
// what a job did in words, sessions burned later, options checked before
// the upload, refusals with their reasons, symbolic links, status in words
// and as JSON.

using namespace burntest;

namespace {

const std::string kClient = SPINDRAKE_BUILD_DIR "/bin/spindrake-client";
// "secret"
const char kAccounts[] = "alice:9unWNl20wPo:\n";

struct ClientRun {
    int status;
    std::string output;
    bool has(const std::string& text) const { return output.find(text) != std::string::npos; }
};

// The client with the simulation's environment (so it knows the virtual
// drives), standard input closed: no terminal.
ClientRun client(const TestDaemon& daemon, std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {kClient, "--port=" + std::to_string(daemon.port())});
    for (const std::string& line : daemon.environment()) env.push_back(line);
    env.push_back("SPINDRAKE_PASSWORD=secret");
    Child tool(args, env);
    tool.closeStdin();
    std::string output = tool.readAll(kJobLimit);
    return {tool.wait(), output};
}

TestDaemon::Options simulation(const std::string& config = "") {
    TestDaemon::Options options;
    options.layout = TestDaemon::Simulation;
    options.config = config;
    options.files = {{"etc/accounts", kAccounts}};
    return options;
}

void sampleTree(TempDir& local) {
    local.mkdir("tree");
    local.mkdir("tree/sub");
    local.write("tree/readme.txt", "the newcomer's disc\n");
    local.write("tree/sub/data.bin", std::string(300000, 'n'));
}

}  // namespace

// The client closes a job with what it did, where and how much, never with
// the server's reply; a DVD job names no CD stage, the server's insert
// request is not shown while the writer holds a disc, and --verbose shows
// the server's lines.
TEST(ClientNewcomer, JobsEndWithWhatWasWrittenWhereInWords) {
    TestDaemon daemon(simulation());
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("newcomer-words");
    sampleTree(local);

    ClientRun cd = client(daemon, {"burn", local / "tree", "--verify"});
    ASSERT_EQ(cd.status, 0) << cd.output;
    EXPECT_TRUE(cd.has("Wrote ")) << cd.output;
    EXPECT_TRUE(cd.has(" KB onto a CD-R in writer No. 2 (SPNDRK VIRTUAL RW 1.00). Verified: no differences.")) << cd.output;
    EXPECT_TRUE(cd.has("The virtual writer put the disc out as the disc file " + daemon.path("drives/writer2.disc.taken-1")))
        << cd.output;
    for (const char* raw : {"burnSession: OK", "cdrecord started", "Please insert", "The CD-writer No."})
        EXPECT_FALSE(cd.has(raw)) << raw << "\n" << cd.output;

    ClientRun dvd = client(daemon, {"burn", local / "tree", "--medium=DVD+RW", "--verify"});
    ASSERT_EQ(dvd.status, 0) << dvd.output;
    EXPECT_TRUE(dvd.has(" onto a DVD+RW in writer No. 4 (SPNDRK VIRTUAL DVDRW 1.00). Verified: no differences."))
        << dvd.output;
    EXPECT_TRUE(dvd.has("writing the DVD")) << dvd.output;
    for (const char* raw : {"CD detected", "cdrecord started", "growisofs started", "dvd-format started", "CD-writer"})
        EXPECT_FALSE(dvd.has(raw)) << raw << "\n" << dvd.output;

    ClientRun verbose = client(daemon, {"burn", local / "tree", "--verbose"});
    ASSERT_EQ(verbose.status, 0) << verbose.output;
    EXPECT_TRUE(verbose.has("burnSession: OK cdrecord success")) << verbose.output;
    EXPECT_TRUE(verbose.has("server: HINT writer reserved")) << verbose.output;
    EXPECT_TRUE(verbose.has("Not verified (--verify compares the disc with its source).")) << verbose.output;
}

// A named session of an account is burned by a later client without a
// directory; an anonymous named session is warned about, and resuming a
// session that is not there says so.
TEST(ClientNewcomer, ASessionIsBurnedLater) {
    TestDaemon daemon(simulation());
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("newcomer-resume");
    sampleTree(local);

    ClientRun upload = client(daemon, {"--user=alice", "--session=photos", "--upload=" + local / "tree=photos"});
    ASSERT_EQ(upload.status, 0) << upload.output;
    ClientRun burn = client(daemon, {"--user=alice", "--resume=photos", "burn"});
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_TRUE(burn.has("resumed the session \"photos\"")) << burn.output;
    std::vector<std::string> discs = takenDiscs(daemon.path("drives/writer2.disc"));
    ASSERT_EQ(discs.size(), 1u) << daemon.log();
    EXPECT_EQ(isoFile(discs[0], "/photos/readme.txt"), "the newcomer's disc\n");

    ClientRun missing = client(daemon, {"--user=alice", "--resume=nosuch", "burn"});
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_TRUE(missing.has("the session \"nosuch\" of alice holds nothing on the server")) << missing.output;
    EXPECT_FALSE(missing.has("HINT files")) << missing.output;

    ClientRun anonymous = client(daemon, {"--session=party", "--upload=" + local / "tree"});
    EXPECT_EQ(anonymous.status, 0) << anonymous.output;
    EXPECT_TRUE(anonymous.has("without --user the session \"party\" ends with this connection")) << anonymous.output;
    ClientRun resumeAnonymous = client(daemon, {"--resume=party", "burn"});
    EXPECT_EQ(resumeAnonymous.status, 1) << resumeAnonymous.output;
    EXPECT_TRUE(resumeAnonymous.has("--resume=party needs --user")) << resumeAnonymous.output;
}

// The job's options are set before the tree goes: a medium no writer
// writes is refused with its reason and nothing is uploaded.
TEST(ClientNewcomer, AJobsOptionsAreCheckedBeforeTheUpload) {
    TestDaemon daemon(simulation());
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("newcomer-options");
    sampleTree(local);
    ClientRun refused = client(daemon, {"burn", local / "tree", "--medium=CD-X"});
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_TRUE(refused.has("error: setMedium: ERR No CD-X writer available!")) << refused.output;
    EXPECT_TRUE(refused.has("none of the server's writers writes that medium")) << refused.output;
    EXPECT_FALSE(refused.has(" files, ")) << "no upload progress\n" << refused.output;
}

// What the server has off is named with the item that turns it on, before
// anything is sent; blanking a write-once disc says why it fails. On the
// simulation the same commands work.
TEST(ClientNewcomer, RefusalsSayWhatIsOffAndWhatTurnsItOn) {
    TempDir local("newcomer-refusals");
    std::string wav = local / "tone.wav", mp3 = local / "tone.mp3", ogg = local / "tone.ogg";
    runTool({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"});
    runTool({"/usr/bin/lame", "--quiet", wav, mp3});
    runTool({"/usr/bin/oggenc", "-Q", "-o", ogg, wav});
    {
        TestDaemon plain("", {{"etc/accounts", kAccounts}});
        ASSERT_TRUE(plain.start()) << plain.log();
        struct Case {
            std::vector<std::string> args;
            std::string reason;
        } cases[] = {
            {{"--user=alice", "read-image", local / "disc.iso"}, "its configuration item importImageSupport is off"},
            {{"--track=" + mp3}, "its configuration item MP3decoding is off"},
            {{"--track=" + ogg}, "its configuration item oggDecoding is off"},
            {{"blank"}, "a CD-R, DVD-R or DVD+R is written once and cannot be blanked"},
        };
        for (const Case& c : cases) {
            ClientRun run = client(plain, c.args);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_TRUE(run.has(c.reason)) << run.output;
            EXPECT_TRUE(run.has("\"" + c.reason.substr(c.reason.find("item ") + 5, c.reason.find(" is off") -
                                                       c.reason.find("item ") - 5) + " on\"") ||
                        c.args[0] == "blank")
                << "what turns it on\n" << run.output;
        }
    }
    TestDaemon daemon(simulation());
    ASSERT_TRUE(daemon.start()) << daemon.log();
    ClientRun tracks = client(daemon, {"--user=alice", "--session=songs", "--track=" + mp3, "--track=" + ogg});
    EXPECT_EQ(tracks.status, 0) << tracks.output;
    ClientRun blank = client(daemon, {"--medium=CD-RW", "blank", "all"});
    EXPECT_EQ(blank.status, 0) << blank.output;
    EXPECT_TRUE(blank.has("Blanked the CD-RW in writer No. 3")) << blank.output;
}

// A link into the tree is kept as a link on a Rock Ridge disc (an absolute
// one, or one whose way leaves the tree, as the way inside it); one out of
// the tree, and every link without Rock Ridge, is left out with a warning.
// --follow-links burns what links inside the tree point to,
// --follow-links=all also those out of it.
TEST(ClientNewcomer, SymbolicLinksAreKeptOrFollowedAsAsked) {
    TestDaemon daemon(simulation());
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("newcomer-links");
    sampleTree(local);
    local.write("outside.txt", "from outside\n");
    ASSERT_EQ(::symlink("readme.txt", (local / "tree/inner").c_str()), 0);
    ASSERT_EQ(::symlink("sub", (local / "tree/subdir").c_str()), 0);
    ASSERT_EQ(::symlink((local / "outside.txt").c_str(), (local / "tree/outer").c_str()), 0);
    ASSERT_EQ(::symlink("..", (local / "tree/sub/loop").c_str()), 0);
    ASSERT_EQ(::symlink((local / "tree/readme.txt").c_str(), (local / "tree/sub/absolute").c_str()), 0);
    ASSERT_EQ(::symlink("../../tree/sub/data.bin", (local / "tree/sub/around").c_str()), 0);

    ClientRun kept = client(daemon, {"image", local / "tree", local / "kept.iso"});
    ASSERT_EQ(kept.status, 0) << kept.output;
    std::string listing = runTool({"/usr/bin/isoinfo", "-i", local / "kept.iso", "-R", "-l"});
    for (const char* link :
         {" inner -> readme.txt", " subdir -> sub", " loop -> ..", " absolute -> ../readme.txt", " around -> data.bin"})
        EXPECT_NE(listing.find(link), std::string::npos) << link << "\n" << listing;
    EXPECT_EQ(listing.find("outer"), std::string::npos) << listing;
    EXPECT_TRUE(kept.has("left out (a symbolic link out of the tree; --follow-links=all burns what it points to): " +
                         local / "tree/outer"))
        << kept.output;
    EXPECT_FALSE(kept.has("tree/inner")) << kept.output;
    // links of the tree and files linked on the server never share a session
    ClientRun mixed = client(daemon, {"image", local / "tree", local / "mixed.iso", "--link=data.bin"});
    EXPECT_NE(mixed.status, 0) << mixed.output;
    EXPECT_TRUE(mixed.has("cannot go with files linked on the server (--link); --follow-links burns what it points "
                          "to: " + local / "tree/"))
        << mixed.output;

    ClientRun plain = client(daemon, {"image", local / "tree", local / "plain.iso", "--no-rock-ridge"});
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_TRUE(
        plain.has("left out (a symbolic link; a disc without Rock Ridge holds no links, --follow-links burns "
                  "what it points to): " +
                  local / "tree/inner"))
        << plain.output;
    std::string files = runTool({"/usr/bin/isoinfo", "-i", local / "plain.iso", "-J", "-f"});
    EXPECT_EQ(files.find("inner"), std::string::npos) << files;

    ClientRun inside = client(daemon, {"image", local / "tree", local / "inside.iso", "--follow-links"});
    ASSERT_EQ(inside.status, 0) << inside.output;
    EXPECT_EQ(isoFile(local / "inside.iso", "/inner"), "the newcomer's disc\n");
    EXPECT_EQ(isoFile(local / "inside.iso", "/subdir/data.bin"), std::string(300000, 'n'));
    EXPECT_TRUE(inside.has("--follow-links=all burns what it points to): " + local / "tree/outer")) << inside.output;
    EXPECT_EQ(isoFiles(local / "inside.iso").find("outer"), std::string::npos);

    ClientRun all = client(daemon, {"image", local / "tree", local / "all.iso", "--follow-links=all"});
    ASSERT_EQ(all.status, 0) << all.output;
    EXPECT_EQ(isoFile(local / "all.iso", "/outer"), "from outside\n");
    EXPECT_TRUE(all.has("a directory reached a second time through a link")) << all.output;
}

// status tells writers from readers, in words, and as one JSON object.
TEST(ClientNewcomer, StatusShowsWritersAndReadersInWordsAndAsJson) {
    TestDaemon daemon(simulation());
    ASSERT_TRUE(daemon.start()) << daemon.log();
    ClientRun words = client(daemon, {"status"});
    ASSERT_EQ(words.status, 0) << words.output;
    size_t writers = words.output.find("Writers (from "), readers = words.output.find("Readers");
    ASSERT_NE(writers, std::string::npos) << words.output;
    ASSERT_NE(readers, std::string::npos) << words.output;
    EXPECT_LT(writers, readers);
    EXPECT_GT(words.output.find("No. 1  SPNDRK VIRTUAL DVD-ROM"), readers) << words.output;
    EXPECT_TRUE(words.has("No. 3  SPNDRK VIRTUAL RW 1.00: writes CD-R, CD-RW; free")) << words.output;
    EXPECT_TRUE(words.has("MP3 tracks (--track=FILE.mp3)")) << words.output;
    EXPECT_TRUE(words.has("write speeds up to ")) << words.output;
    for (const char* raw : {"offers: ", "OK connected", "defaultSpeed "})
        EXPECT_FALSE(words.has(raw)) << raw << "\n" << words.output;

    ClientRun json = client(daemon, {"status", "--json"});
    ASSERT_EQ(json.status, 0) << json.output;
    JsonValue status = JsonValue::parse(json.output);
    EXPECT_EQ(status["writers"].items().size(), 3u) << json.output;
    ASSERT_EQ(status["readers"].items().size(), 1u) << json.output;
    EXPECT_EQ(status["readers"].items()[0]["number"].integerText(), "1");
    EXPECT_EQ(status["writers"].items()[2]["media"].text(), "DVD-R, DVD-RW, DVD+R, DVD+RW, DVD-RAM, DVD+R DL");
}

// --json: every line of standard output is one JSON object, with the
// stages, the progress and the result.
TEST(ClientNewcomer, JsonEventStreamOfAJob) {
    TestDaemon daemon(simulation());
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("newcomer-json");
    sampleTree(local);
    std::vector<std::string> args = {kClient, "--port=" + std::to_string(daemon.port()), "burn", local / "tree",
                                     "--verify", "--json"};
    Child tool(args, daemon.environment());
    tool.closeStdin();
    std::string output = tool.readAll(kJobLimit);
    ASSERT_EQ(tool.wait(), 0) << output;
    std::istringstream lines(output);
    std::vector<std::string> events;
    JsonValue last;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(!line.empty() && line.front() == '{') << "only JSON on standard output and error: " << line;
        JsonValue event = JsonValue::parse(line);
        events.push_back(event["event"].text());
        last = event;
    }
    for (const char* kind : {"stage", "progress", "note", "result"})
        EXPECT_NE(std::find(events.begin(), events.end(), kind), events.end()) << kind << "\n" << output;
    EXPECT_EQ(last["event"].text(), "result");
    EXPECT_TRUE(last["ok"].truth()) << output;
    EXPECT_TRUE(last["verified"].truth()) << output;
    EXPECT_EQ(last["medium"].text(), "CD-R") << output;
    EXPECT_EQ(last["writers"].items()[0]["number"].integerText(), "2") << output;

    ClientRun refused = client(daemon, {"burn", local / "tree", "--medium=CD-X", "--json"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.has("{\"event\":\"result\",\"ok\":false,\"error\":\"setMedium: ERR No CD-X writer available!\""))
        << refused.output;
}

// --help ends with the exit codes, and the bash completion completes the
// commands, the options and their values.
TEST(ClientNewcomer, HelpListsTheExitStatusAndBashCompletesCommandsAndOptions) {
    Child help({kClient, "--help"});
    std::string text = help.readAll();
    EXPECT_EQ(help.wait(), 0);
    size_t block = text.find("\nExit status:\n");
    ASSERT_NE(block, std::string::npos) << text;
    for (const char* code : {"  0  ", "  1  ", "  2  "}) EXPECT_NE(text.find(code, block), std::string::npos) << code;
    for (const char* option : {"--verbose", "--json", "--follow-links[=all]", "--resume=ID burn"})
        EXPECT_NE(text.find(option), std::string::npos) << option;

    const std::string script =
        ". " SPINDRAKE_SOURCE_DIR "/tools/client/spindrake-client.bash\n"
        "t() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _spindrake_client;"
        " echo \"${COMPREPLY[*]}\"; }\n"
        "t spindrake-client b\nt spindrake-client --fol\nt spindrake-client --medium=DVD+\n"
        "t spindrake-client --verify blank f\ncomplete -p spindrake-client\n";
    Child bash({"/bin/bash", "--norc", "-c", script});
    std::string completed = bash.readAll();
    EXPECT_EQ(bash.wait(), 0) << completed;
    EXPECT_EQ(completed,
              "burn blank\n--follow-links --follow-links=all\nDVD+R DVD+RW DVD+R DL\nfast\n"
              "complete -F _spindrake_client spindrake-client\n");
}
