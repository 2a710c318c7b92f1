// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "integration/BurnSupport.h"

// The README as a newcomer follows it: every example of its client section
// runs on the simulation configuration, and the text says what a first
// user needs.

using namespace burntest;

namespace {

// SPINDRAKE_BUILD_DIR is a string literal from the build, joined to the path at compile time, so
// the test runs the client just built and not one installed on the machine.
const std::string kClient = SPINDRAKE_BUILD_DIR "/bin/spindrake-client";

std::string readme() {
    return TempDir::readFile(SPINDRAKE_SOURCE_DIR "/README.md");
}

// The text from the first occurrence of one heading up to the next occurrence of the other. A
// missing first heading gives "", a missing second one gives everything to the end, because the
// count then exceeds what is left and substr cuts it. The search is for plain text, so "##
// Building" is also found inside "### Building".
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    size_t start = text.find(from);
    size_t end = text.find(to, start);
    return start == std::string::npos ? "" : text.substr(start, end - start);
}

// The words of a shell line: blanks separate them, double quotes group
// them, a "#" word starts a comment.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::string word;
    // The flag any tells a word that has begun from none at all: "" in quotes is an empty word and
    // counts, while two blanks in a row add nothing.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) result.push_back(word);
            word.clear();
            any = false;
        } else if (c == '#' && !quoted && !any) {
            // Only a "#" at the start of a word gets here, so a#b stays one word. The word before
            // it was stored at its blank.
            break;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) result.push_back(word);
    return result;
}

// The client examples: the indented lines that start with the client.
std::vector<std::string> examples(const std::string& text) {
    std::vector<std::string> result;
    size_t at = 0;
    // A last line without a line end is not looked at.
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        // The prefix must match from column 0, so a line indented by more than four blanks is no
        // example. Cutting the four blanks leaves the line starting with "spindrake-client ".
        if (line.rfind("    spindrake-client ", 0) == 0) result.push_back(line.substr(4));
    }
    return result;
}

std::string replaced(std::string word, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text; otherwise a replacement that contains the
    // searched text would be replaced without end.
    for (size_t at = word.find(from); at != std::string::npos; at = word.find(from, at + to.size()))
        word.replace(at, from.size(), to);
    return word;
}

}  // namespace

// Each example is split into words, its placeholders are replaced by this test's daemon, user and
// files, and the client must then end with 0.
TEST(ClientReadme, EveryClientExampleRunsOnTheSimulation) {
    TestDaemon::Options options;
    options.layout = TestDaemon::Simulation;
    options.files = {{"etc/accounts", "alice:9unWNl20wPo:\n"}};
    TestDaemon daemon(options);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("readme");
    // The examples name these files, so they must exist before the first one runs: a directory, an
    // MP3 made from one second of a 440 Hz tone, and an ISO image of the directory.
    local.mkdir("photos");
    local.write("photos/beach.txt", "a photo\n");
    std::string wav = local / "song.wav";
    runTool({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"});
    runTool({"/usr/bin/lame", "--quiet", wav, local / "song.mp3"});
    runTool({"/usr/bin/genisoimage", "-quiet", "-o", local / "backup.iso", local / "photos"});

    std::vector<std::string> lines = examples(section(readme(), "## The command-line client", "## Web interface"));
    // Without this a renamed heading would give no examples, and the loop would pass without
    // running anything.
    ASSERT_GE(lines.size(), 12u);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::vector<std::string> argv = {kClient};
        for (std::string word : words(line.substr(std::string("spindrake-client ").size()))) {
            // One word of the README becomes two arguments, since the daemon listens on a port of
            // its own: the host is added here and the port takes the word's place.
            if (word == "--host=HOST") {
                argv.push_back("--host=127.0.0.1");
                word = "--port=" + std::to_string(daemon.port());
            }
            word = replaced(replaced(word, "--user=NAME", "--user=alice"), "$HOME", local.path());
            // A local file gets its full path, alone or behind an "=": in --x=song.mp3 only
            // song.mp3 is replaced. Without an "=" find gives npos, and npos + 1 is 0, so the
            // whole word is taken.
            if (word == "song.mp3" || word == "backup.iso" || word.find("=song.mp3") != std::string::npos)
                word = replaced(word, word.substr(word.find('=') + 1), local / word.substr(word.find('=') + 1));
            // A placeholder that the replacements above don't cover stops the test here, before
            // the client gets it literally.
            ASSERT_EQ(word.find('$'), std::string::npos) << "a word the test does not know: " << word;
            ASSERT_NE(word, "HOST");
            argv.push_back(word);
        }
        // An example that begins with --host=HOST already has its port at argv[2]. The others get
        // one in front of their arguments, except those with a single argument, which run as they
        // stand.
        if (argv.size() > 2 && argv[2].rfind("--port=", 0) != 0) argv.insert(argv.begin() + 1, "--port=" + std::to_string(daemon.port()));
        std::vector<std::string> env = daemon.environment();
        env.push_back("SPINDRAKE_PASSWORD=secret");
        Child client(argv, env);
        client.closeStdin();
        std::string output = client.readAll(kJobLimit);
        EXPECT_EQ(client.wait(), 0) << output;
    }
}

TEST(ClientReadme, SaysWhatAFirstUserNeedsAndNoDebianCommandsForOtherDistributions) {
    std::string text = readme();
    // If this heading is missing the section is empty, and each search below fails.
    std::string start = section(text, "## Quick start", "## Building");
    for (const char* needed : {"build/bin/spindrake-client", "127.0.0.1 port 12411", "KVXuseradd alice",
                               "build/bin/spindrake --fg --config=/tmp/sim/etc/config", "about 9 minutes on 15 cores",
                               "35 minutes on 2", "http://127.0.0.1:12412/", "writer2.disc.taken-1"})
        EXPECT_NE(start.find(needed), std::string::npos) << needed;
    std::string other = section(text, "### Appendix: installing by hand on other distributions", "## Configuration");
    // The searches below want nothing found, so an empty section would pass them all.
    ASSERT_FALSE(other.empty());
    for (const char* debian : {"apt", "adduser", "dpkg", "scripts/setup &&", "the Debian way"})
        EXPECT_EQ(other.find(debian), std::string::npos) << debian;
}
