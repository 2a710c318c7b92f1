// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "integration/BurnSupport.h"

// Audio CDs burned by a client of a real daemon: tracks uploaded as WAV,
// MP3 and Ogg, converted by the real decoders and written by the virtual
// recorder; and what is no audio never becomes a track.

using namespace burntest;

namespace {

const char* const kTools[] = {"/usr/bin/sox", "/usr/bin/lame", "/usr/bin/oggenc", "/usr/bin/mpg123", "/usr/bin/ogg123"};

// What a decoder writes into the file out (its messages stay apart).
std::string decoded(const std::vector<std::string>& argv, const std::string& out) {
    Child tool(argv);
    tool.closeStdin();
    std::string said = tool.readAll(120);
    EXPECT_EQ(tool.wait(), 0) << argv[0] << ": " << said;
    return TempDir::readFile(out);
}

struct Source {
    std::string type;
    std::string bytes;
    std::string pcm;  // what the decoder makes of it
};

// One second of a tone as CD audio, in each format, with its decoding.
std::vector<Source> sources(const TempDir& dir) {
    std::string wav = dir / "tone.wav", mp3 = dir / "tone.mp3", ogg = dir / "tone.ogg";
    runTool({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"});
    runTool({"/usr/bin/lame", "--quiet", wav, mp3});
    runTool({"/usr/bin/oggenc", "-Q", wav, "-o", ogg});
    std::string pcm = dir / "decoded.raw";
    return {{"wav", TempDir::readFile(wav),
             decoded({"/usr/bin/sox", "-t", ".wav", wav, "-t", ".raw", "-b", "16", "-e", "signed-integer", pcm}, pcm)},
            {"mp3", TempDir::readFile(mp3),
             decoded({"/usr/bin/mpg123", "-q", "-r", "44100", "--stereo", "-O", pcm, mp3}, pcm)},
            {"ogg", TempDir::readFile(ogg), decoded({"/usr/bin/ogg123", "-d", "raw", "-f", pcm, "-q", ogg}, pcm)}};
}

// START+SIZE of each audio track in a disc's track list.
std::vector<std::pair<long, long>> audioTracks(const std::string& tracks) {
    std::vector<std::pair<long, long>> found;
    size_t pos = 0;
    while ((pos = tracks.find(":audio:", pos)) != std::string::npos) {
        pos += 7;
        size_t plus = tracks.find('+', pos);
        found.emplace_back(std::stol(tracks.substr(pos, plus - pos)), std::stol(tracks.substr(plus + 1)));
    }
    return found;
}

}  // namespace

// A WAV, an MP3 and an Ogg track make an audio CD (job word "A", written
// with -pad); the disc's tracks are the decodings of the sources.
TEST(AudioCD, WavMp3AndOggTracksBecomeTheDiscsTracks) {
    for (const char* tool : kTools)
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    TempDir dir("audio");
    std::vector<Source> tracks = sources(dir);
    TestDaemon daemon("MP3decoding on\noggDecoding on\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    openSession(c);
    ASSERT_EQ(c.final("setShowCdrecord"), "OK ");
    for (const Source& s : tracks) ASSERT_EQ(putTrack(c, s.type, s.bytes), "OK file stored") << s.type;
    std::vector<std::string> lines = job(c, "burnSession");
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
    EXPECT_NE(TempDir::readFile(daemon.path("log/sessions")).find(" A OK"), std::string::npos);

    std::vector<std::string> discs = takenDiscs(daemon.discs()[0]);
    ASSERT_EQ(discs.size(), 1u);
    std::vector<std::pair<long, long>> onDisc = audioTracks(driveState(discs[0], "tracks"));
    ASSERT_EQ(onDisc.size(), tracks.size()) << driveState(discs[0], "tracks");
    std::string disc = TempDir::readFile(discs[0]);
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(tracks[i].type);
        const std::string& pcm = tracks[i].pcm;
        ASSERT_NEAR(static_cast<double>(pcm.size()), 176400.0, 4000.0);
        size_t start = static_cast<size_t>(onDisc[i].first) * 2048;
        ASSERT_LE(start + pcm.size(), disc.size());
        EXPECT_TRUE(disc.compare(start, pcm.size(), pcm) == 0) << "the track differs from its source";
        EXPECT_EQ(onDisc[i].second, static_cast<long>((pcm.size() + 2047) / 2048));
    }
}

// Text sent or linked as a track is refused with a clear error, nothing of
// it stays, and the command stream stays in step; a session that is left
// without tracks cannot be burned.
TEST(AudioCD, WhatIsNoAudioIsRefused) {
    for (const char* tool : kTools)
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    TestDaemon daemon("MP3decoding on\noggDecoding on\n");
    std::string text(100, 't');
    daemon.write("export/notes.wav", text);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    openSession(c);
    EXPECT_EQ(putTrack(c, "wav", text), "ERR the track is not WAV audio");
    EXPECT_EQ(c.final("noop"), "OK ");
    EXPECT_EQ(putTrack(c, "mp3", text), "ERR the track is not MP3 audio");
    EXPECT_EQ(putTrack(c, "ogg", text), "ERR the track is not Ogg audio");
    EXPECT_EQ(c.final("linkTrack notes.wav wav"), "ERR the track is not WAV audio");
    EXPECT_EQ(c.final("noop"), "OK ");
    EXPECT_EQ(job(c, "burnSession").back(), "ERR empty session");
}

namespace {

// A WAV header of CD audio announcing no samples: a file that can be sent
// whole and still holds no audio.
const std::string kHeaderOnly = std::string(
    "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xAC\x00\x00"
    "\x10\xB1\x02\x00\x04\x00\x10\x00"
    "data\x00\x00\x00\x00",
    44);

std::string tone(const TempDir& dir, const std::string& name, const std::string& rate, const std::string& channels) {
    std::string path = dir / name;
    runTool({"/usr/bin/sox", "-n", "-r", rate, "-c", channels, "-b", "16", path, "synth", "1", "sine", "440"});
    return TempDir::readFile(path);
}

// The one file of that name below the spool ("" when there is none).
std::string spoolFile(const TestDaemon& daemon, const std::string& name) {
    std::string found = runTool({"/usr/bin/find", daemon.path("spool"), "-name", name});
    return found.empty() ? "" : found.substr(0, found.find('\n'));
}

// The track count a reopened session gives (the session is closed again).
std::string reopenedTracks(Connection& c) {
    std::string count = "?";
    for (const std::string& line : c.command("openSession"))
        if (line.rfind("HINT tracks ", 0) == 0) count = line.substr(12);
    EXPECT_EQ(c.final("closeSession"), "OK ");
    return count;
}

}  // namespace

// A track announced with no bytes is refused at its upload; one whose
// bytes hold no audio is refused by the command that closes it, whichever
// that is: the track is gone, the session says so in its counts, and
// nothing of the closing command was done (its bytes are read away).
TEST(AudioCD, EmptyTracksAreRefusedNeverDropped) {
    if (::access("/usr/bin/sox", X_OK) != 0) GTEST_SKIP() << "sox is not installed";
    TempDir dir("audio");
    std::string good = tone(dir, "tone.wav", "44100", "2");
    TestDaemon daemon("MP3decoding on\noggDecoding on\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    openSession(c);
    for (const char* type : {"wav", "mp3", "ogg", "WAV"}) {
        EXPECT_EQ(putTrack(c, type, ""), "ERR no audio in track 1") << type;
        EXPECT_EQ(c.final("noop"), "OK ");
    }
    ASSERT_EQ(c.final("closeSession"), "OK ");
    EXPECT_EQ(reopenedTracks(c), "0");

    struct Closer {
        std::string line;  // the command that closes the track
        std::string data;  // the bytes it sends
    };
    for (const Closer& closer : {Closer{"closeSession", ""}, Closer{"newSession", ""},
                                 Closer{"putTrack wav " + std::to_string(good.size()), good},
                                 Closer{"putFile a.txt 3 644 1000000000", "abc"}, Closer{"burnSession", ""}}) {
        SCOPED_TRACE(closer.line);
        ASSERT_EQ(c.final("newSession"), "OK ");
        ASSERT_EQ(putTrack(c, "wav", good), "OK file stored");
        ASSERT_EQ(putTrack(c, "wav", kHeaderOnly), "OK file stored");
        c.client().send(closer.line + "\n" + closer.data);
        EXPECT_EQ(c.client().readUntilFinal(kJobLimit).back(), "ERR no audio in track 2");
        EXPECT_EQ(c.final("noop"), "OK ") << "the command stream is in step";
        EXPECT_NE(spoolFile(daemon, "track001.wav"), "");
        EXPECT_EQ(spoolFile(daemon, "track002.wav"), "");
        EXPECT_EQ(spoolFile(daemon, "a.txt"), "");
        // the session stayed open; the refusal is given once
        EXPECT_EQ(c.final("closeSession"), "OK ");
        EXPECT_EQ(reopenedTracks(c), "1");
    }
}

// "putTrack continue" adds to the track being uploaded only: once a track
// was converted and closed (ended by a refused track, by a burn that
// failed, or linked from the server) it is refused and its bytes are read
// away; the finished track keeps the length its header gives.
TEST(AudioCD, ContinueAddsOnlyToTheTrackBeingUploaded) {
    if (::access("/usr/bin/sox", X_OK) != 0) GTEST_SKIP() << "sox is not installed";
    TempDir dir("audio");
    std::string good = tone(dir, "tone.wav", "44100", "2");
    TestDaemon daemon("");
    daemon.write("export/mono.wav", tone(dir, "mono.wav", "22050", "1"));
    for (const std::string& writer : daemon.discs()) vdrive({"set", writer, "failWriteSense=1"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    openSession(c);
    const std::string more(40000, 'x');
    auto expectWhole = [&](const std::string& track) {
        std::string wav = TempDir::readFile(spoolFile(daemon, track));
        ASSERT_GE(wav.size(), 44u);
        uint32_t dataLength = 0;
        for (int i = 3; i >= 0; --i) dataLength = dataLength * 256 + static_cast<unsigned char>(wav[40 + i]);
        EXPECT_EQ(wav.size(), 44u + dataLength);
        EXPECT_EQ(dataLength, 176400u);
    };

    // a track in two parts is one track; a refused track ends it
    size_t half = good.size() / 2;
    ASSERT_EQ(putTrack(c, "wav", good.substr(0, half)), "OK file stored");
    ASSERT_EQ(putTrack(c, "continue", good.substr(half)), "OK file stored");
    EXPECT_EQ(putTrack(c, "wav", ""), "ERR no audio in track 2");
    EXPECT_EQ(putTrack(c, "continue", more), "ERR no open track");
    expectWhole("track001.wav");
    // closed by a burn that failed
    EXPECT_EQ(job(c, "burnSession").back().rfind("ERR ", 0), 0u);
    EXPECT_EQ(putTrack(c, "continue", more), "ERR no open track");
    EXPECT_EQ(c.final("noop"), "OK ");
    expectWhole("track001.wav");
    // converted from the server's file and closed at once
    EXPECT_EQ(c.final("linkTrack mono.wav wav"), "OK track linked");
    EXPECT_EQ(putTrack(c, "continue", more), "ERR no open track");
    EXPECT_EQ(c.final("noop"), "OK ");
    expectWhole("track002.wav");
}
