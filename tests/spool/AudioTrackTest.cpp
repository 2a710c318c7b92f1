// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/SpoolTestSupport.h"
#include "spool/Store.h"
#include "spool/WAVInfo.h"

using spooltest::BytesStream;
using spooltest::fileSize;
using spooltest::haveTool;
using spooltest::runTool;
using spooltest::SpoolRoot;
using spooltest::thrownMessage;

namespace {

// Audio tracks uploaded into a session and converted by the real decoders,
// from fixtures the real encoders make.
class AudioTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool :
             {"/usr/bin/sox", "/usr/bin/lame", "/usr/bin/oggenc", "/usr/bin/mpg123", "/usr/bin/ogg123"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is needed";
        store = std::make_unique<Store>(*root.config);
        session.reset(store->createSession(nullptr, 1, ServiceWait(), "alice", "audio", true));
    }
    void TearDown() override { session.reset(); }

    std::string fixture(const std::string& name, const std::vector<std::string>& argv) {
        EXPECT_TRUE(runTool(argv)) << name;
        return TempDir::readFile(files / name);
    }
    std::string wav(const std::string& name, const std::string& rate, const std::string& channels, double seconds,
                    const std::string& bits = "16") {
        return fixture(name, {"/usr/bin/sox", "-n", "-r", rate, "-c", channels, "-b", bits, files / name, "synth",
                              std::to_string(seconds), "sine", "440"});
    }
    std::string mp3(double seconds) {
        wav("for.mp3.wav", "44100", "2", seconds);
        return fixture("t.mp3", {"/usr/bin/lame", "--quiet", "-b", "128", files / "for.mp3.wav", files / "t.mp3"});
    }
    std::string ogg(double seconds) {
        wav("for.ogg.wav", "44100", "2", seconds);
        return fixture("t.ogg", {"/usr/bin/oggenc", "-Q", files / "for.ogg.wav", "-o", files / "t.ogg"});
    }

    // Uploads bytes as a track of type in the given number of parts and
    // closes it; returns the track file's path. Each part is followed by a
    // command line that must be read next.
    std::string uploadTrack(const std::string& type, const std::string& bytes, int parts = 1) {
        session->newTrack(type, false);
        std::string path = session->currentTrack()->str();
        size_t step = bytes.size() / static_cast<size_t>(parts);
        for (int i = 0; i < parts; ++i) {
            size_t from = step * static_cast<size_t>(i);
            size_t length = i == parts - 1 ? bytes.size() - from : step;
            BytesStream in(bytes.substr(from, length) + "nextCommand\n");
            session->putTrackData(in.stream(), static_cast<long long>(length));
            EXPECT_EQ("nextCommand", in.nextLine());
        }
        session->closeAudioTrack();
        return path;
    }
    // Checks the CD audio header of a track file; returns its data length.
    int checkCDAudio(const std::string& path) {
        WAVInfo info;
        readWAVInfo(path.c_str(), info);
        EXPECT_TRUE(info.isCDAudio()) << path;
        EXPECT_EQ(176400, info.bytesPerSecond);
        EXPECT_EQ(44 + info.dataLength, fileSize(path)) << path;
        std::string header = TempDir::readFile(path).substr(0, 44);
        uint32_t riff;
        std::memcpy(&riff, header.data() + 4, 4);
        EXPECT_EQ(static_cast<uint32_t>(info.dataLength + 36), riff);
        return info.dataLength;
    }

    SpoolRoot root;
    TempDir files{"fixtures"};
    std::unique_ptr<Store> store;
    std::unique_ptr<Session> session;
};

TEST_F(AudioTrackTest, EveryFormatBecomesCDAudio) {
    int mp3Data = checkCDAudio(uploadTrack("mp3", mp3(2)));
    // The decoders add at most a few frames of padding.
    EXPECT_GE(mp3Data, 2 * 176400);
    EXPECT_LT(mp3Data, 2 * 176400 + 20000);
    EXPECT_EQ(2 * 176400, checkCDAudio(uploadTrack("ogg", ogg(2))));
    EXPECT_EQ(2 * 176400, checkCDAudio(uploadTrack("wav", wav("mono.wav", "22050", "1", 2))));
    EXPECT_EQ(3, session->tracks());
    EXPECT_EQ(session->dir().str() + "/track003.wav", session->currentTrack()->str());
}

TEST_F(AudioTrackTest, TrackInTwoPartsIsOneContinuousStream) {
    std::string bytes = mp3(3);
    std::string whole = TempDir::readFile(uploadTrack("mp3", bytes));
    std::string parts = TempDir::readFile(uploadTrack("mp3", bytes, 2));
    EXPECT_GT(whole.size(), 3u * 176400);
    EXPECT_TRUE(whole == parts) << "one part " << whole.size() << " bytes, two parts " << parts.size();
}

// Whatever the rate and channel count of the source, the track is CD audio
// of the source's playing time (the encoders' padding aside).
TEST_F(AudioTrackTest, OtherRatesAndMonoBecomeCDAudioOfTheSameLength) {
    struct Source {
        const char* rate;
        const char* channels;
    };
    for (Source source : {Source{"48000", "2"}, Source{"44100", "1"}, Source{"48000", "1"}}) {
        std::string base = std::string(source.rate) + "-" + source.channels;
        std::string pcm = wav(base + ".wav", source.rate, source.channels, 2);
        std::string mp3 = fixture(base + ".mp3",
                                  {"/usr/bin/lame", "--quiet", files / (base + ".wav"), files / (base + ".mp3")});
        std::string ogg = fixture(base + ".ogg",
                                  {"/usr/bin/oggenc", "-Q", files / (base + ".wav"), "-o", files / (base + ".ogg")});
        for (const auto& [type, bytes] :
             {std::pair<std::string, std::string>{"wav", pcm}, {"mp3", mp3}, {"ogg", ogg}}) {
            SCOPED_TRACE(base + " " + type);
            EXPECT_NEAR(2 * 176400, checkCDAudio(uploadTrack(type, bytes)), 2 * 1764);
        }
    }
}

// What is no audio of its type never becomes a silent track: refused while
// it is uploaded when its start gives it away, else when the track is
// closed (by whatever command closes it). The command stream stays in step
// and the track is gone.
TEST_F(AudioTrackTest, TracksWithoutAudioAreRefused) {
    std::string text(100, 't');
    std::string riffJunk = std::string("RIFF\x10\0\0\0WAVE", 12) + text;
    struct Case {
        const char* type;
        std::string bytes;
        const char* refusal;
    };
    for (const Case& c :
         {Case{"wav", text, "the track is not WAV audio"}, Case{"mp3", text, "the track is not MP3 audio"},
          Case{"ogg", text, "the track is not Ogg audio"}, Case{"wav", riffJunk, "no audio in track 1"},
          Case{"wav", "", "no audio in track 1"},
          Case{"mp3", std::string("ID3\3\0\0\0\0\0\0", 10) + text, "no audio in track 1"}}) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.bytes.size()) + " bytes");
        session.reset(store->createSession(nullptr, 1, ServiceWait(), "alice", "refused", true));
        session->newTrack(c.type, false);
        std::string path = session->currentTrack()->str();
        BytesStream in(c.bytes + "nextCommand\n");
        std::string refusal = thrownMessage(
            [&] { session->putTrackData(in.stream(), static_cast<long long>(c.bytes.size())); });
        EXPECT_EQ("nextCommand", in.nextLine());
        if (refusal == "<no exception>") refusal = thrownMessage([&] { session->closeAudioTrack(); });
        EXPECT_EQ(c.refusal, refusal);
        EXPECT_FALSE(spooltest::exists(path));
        EXPECT_EQ(0, session->tracks());
        session.reset();
    }
}

TEST_F(AudioTrackTest, EightBitWAVStaysSigned) {
    // Silence of 8-bit WAV is the unsigned middle value; as CD audio it must
    // be near zero, not near the 16-bit middle.
    std::string bytes = fixture("silence.wav", {"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "8", "-e",
                                                "unsigned-integer", files / "silence.wav", "trim", "0", "0.5"});
    std::string track = TempDir::readFile(uploadTrack("wav", bytes));
    ASSERT_GT(track.size(), 1000u);
    int16_t sample;
    std::memcpy(&sample, track.data() + 500, 2);
    EXPECT_LT(sample < 0 ? -sample : sample, 300);
}

TEST_F(AudioTrackTest, CorruptMP3KeepsTheCommandStreamInStep) {
    std::string junk;
    junk.reserve(1000000);
    uint32_t x = 12345;
    while (junk.size() < 1000000) {
        x = x * 1103515245u + 12345u;
        junk.push_back(static_cast<char>(x >> 24));
    }
    session->newTrack("mp3", false);
    BytesStream in(junk + "nextCommand\n");
    EXPECT_EQ("unexpected end of converter",
              thrownMessage([&] { session->putTrackData(in.stream(), static_cast<long long>(junk.size())); }));
    EXPECT_EQ("nextCommand", in.nextLine());
    // what arrived is no track
    EXPECT_EQ(nullptr, session->currentTrack());
    EXPECT_EQ(0, session->tracks());
}

TEST_F(AudioTrackTest, UploadThatEndsEarlyFails) {
    std::string bytes = mp3(1);
    session->newTrack("mp3", false);
    std::string path = session->currentTrack()->str();
    BytesStream in(bytes);
    EXPECT_EQ("unexpected end of inStream",
              thrownMessage([&] { session->putTrackData(in.stream(), static_cast<long long>(bytes.size()) + 5000); }));
    EXPECT_FALSE(spooltest::exists(path));
}

TEST_F(AudioTrackTest, ServerTracksAreConvertedWhenNeeded) {
    mp3(1);
    session->addServerTrack(files / "t.mp3", "mp3");
    // a WAV that is not CD audio is converted as well
    wav("mono.wav", "22050", "1", 1);
    session->addServerTrack(files / "mono.wav", "wav");
    const File* track = session->firstTrack();
    ASSERT_NE(nullptr, track);
    EXPECT_GE(checkCDAudio(track->str()), 176400);
    track = session->nextTrack();
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(176400, checkCDAudio(track->str()));
    EXPECT_EQ(nullptr, session->nextTrack());

    // a file that gives no audio is refused at once
    files.write("text.wav", std::string(5000, 't'));
    EXPECT_EQ("the track is not WAV audio", thrownMessage([&] { session->addServerTrack(files / "text.wav", "wav"); }));
    files.write("junk.wav", std::string("RIFF\x10\0\0\0WAVE", 12) + std::string(5000, 'j'));
    EXPECT_EQ("no audio in track 3", thrownMessage([&] { session->addServerTrack(files / "junk.wav", "wav"); }));
    EXPECT_EQ(2, session->tracks());
    EXPECT_NE(nullptr, session->firstTrack());
}

// A decoder that says a lot on its standard error before it starts: the
// converter reads that away, so the decoder never stalls on a full pipe.
class TalkativeDecoderTest : public ::testing::Test {
protected:
    TalkativeDecoderTest() : root(settings()) {}
    std::string settings() {
        scripts.write("decoder", "#!/bin/sh\nhead -c 300000 /dev/zero >&2\nexec cat\n");
        ::chmod((scripts / "decoder").c_str(), 0700);
        return "mpg123Path=" + scripts / "decoder" + "\n";
    }

    TempDir scripts{"decoder"};
    SpoolRoot root;
};

TEST_F(TalkativeDecoderTest, ErrorOutputNeverStallsTheDecoder) {
    Store store(*root.config);
    std::unique_ptr<Session> session(store.createSession(nullptr, 1, ServiceWait(), "alice", "t", true));
    // starts like an MP3 with a tag, as the decoder's input must
    std::string pcm = "ID3";
    for (int i = 3; i < 100000; ++i) pcm += static_cast<char>(i * 7);
    session->newTrack("mp3", false);
    BytesStream in(pcm + "nextCommand\n");
    session->putTrackData(in.stream(), static_cast<long long>(pcm.size()));
    EXPECT_EQ("nextCommand", in.nextLine());
    session->closeAudioTrack();
    std::string track = TempDir::readFile(session->currentTrack()->str());
    ASSERT_EQ(44 + pcm.size(), track.size());
    EXPECT_TRUE(track.substr(44) == pcm);
    WAVInfo info;
    readWAVInfo(session->currentTrack()->path(), info);
    EXPECT_EQ(static_cast<int>(pcm.size()), info.dataLength);
}

}  // namespace
