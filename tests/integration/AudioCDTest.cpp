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
