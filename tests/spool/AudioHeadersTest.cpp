// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "spool/MP3Info.h"
#include "spool/OggInfo.h"
#include "spool/SpoolTestSupport.h"
#include "spool/WAVInfo.h"

using spooltest::haveTool;
using spooltest::runTool;
using spooltest::thrownMessage;

namespace {

// Audio files made by the real encoders for the readers to look at.
class AudioHeadersTest : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so even the tests that work on plain
    // bytes are skipped where an encoder is absent.
    void SetUp() override {
        if (!haveTool("/usr/bin/sox") || !haveTool("/usr/bin/lame") || !haveTool("/usr/bin/oggenc"))
            GTEST_SKIP() << "sox, lame and oggenc are needed";
    }
    // The command in argv must itself write to dir / name, since this only runs it and returns
    // that path. A failed command is recorded but does not stop the test, so the path may name a
    // file that does not exist.
    std::string make(const std::string& name, const std::vector<std::string>& argv) {
        EXPECT_TRUE(runTool(argv)) << name;
        return dir / name;
    }
    std::string stereoWav(double seconds = 3) {
        return make("stereo.wav", {"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16", dir / "stereo.wav",
                                   "synth", std::to_string(seconds), "sine", "440"});
    }
    // The options go in front of the input and output names, so the caller passes only what
    // differs from a plain lame call.
    std::string mp3(const std::string& wav, const std::string& name, const std::vector<std::string>& options) {
        std::vector<std::string> argv{"/usr/bin/lame", "--quiet"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(wav);
        argv.push_back(dir / name);
        return make(name, argv);
    }
    std::string ogg(const std::string& wav, const std::string& name) {
        return make(name, {"/usr/bin/oggenc", "-Q", wav, "-o", dir / name});
    }

    TempDir dir{"audio"};
};

// Runs a stream parser on bytes in memory and returns its exception text, or "<no exception>". The
// stream is opened for reading only, which is why the const_cast does no harm. As thrownMessage
// catches the exception, fclose is reached after a refusal too.
template <typename Info, typename Parse>
std::string parseBytes(const std::string& bytes, Info& info, Parse parse) {
    FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    std::string message = thrownMessage([&] { parse(in, info); });
    std::fclose(in);
    return message;
}

TEST_F(AudioHeadersTest, MP3HeadersOfStereoMonoAndTaggedFiles) {
    std::string wav = stereoWav();
    MP3Info info;
    readMP3Info(mp3(wav, "s.mp3", {"-b", "128"}).c_str(), info);
    EXPECT_EQ(1, info.version);
    EXPECT_EQ(3, info.layer);
    EXPECT_EQ(128, info.bitrate);
    EXPECT_EQ(44100, info.sampleRate);
    EXPECT_EQ(2, info.channels);
    // 128 kbit/s is 128 * 1000 / 8 = 16000 bytes per second.
    EXPECT_EQ(16000, info.bytesPerSecond);
    EXPECT_EQ(0, info.skipped);

    std::string mono = make("mono.wav", {"/usr/bin/sox", "-n", "-r", "22050", "-c", "1", "-b", "16", dir / "mono.wav",
                                         "synth", "2", "sine", "300"});
    MP3Info monoInfo;
    readMP3Info(mp3(mono, "m.mp3", {"-b", "64", "-m", "m"}).c_str(), monoInfo);
    // 22050 Hz is a sample rate of MPEG-2, not of MPEG-1, so lame switches the version by itself.
    EXPECT_EQ(2, monoInfo.version);
    EXPECT_EQ(22050, monoInfo.sampleRate);
    EXPECT_EQ(1, monoInfo.channels);
    EXPECT_EQ(64, monoInfo.bitrate);

    // An ID3 tag in front is skipped up to the first frame header.
    MP3Info tagged;
    readMP3Info(mp3(wav, "t.mp3", {"-b", "128", "--id3v2-only", "--tt", "A title", "--ta", "An artist"}).c_str(),
                tagged);
    // The header of an ID3v2 tag alone takes 10 bytes, so a tag with a title and an artist must be
    // longer.
    EXPECT_GT(tagged.skipped, 10);
    EXPECT_EQ(128, tagged.bitrate);
    EXPECT_EQ(44100, tagged.sampleRate);
}

TEST_F(AudioHeadersTest, MP3PlayingTimeIsFileSizeOverByteRate) {
    std::string file = mp3(stereoWav(), "s.mp3", {"-b", "128"});
    // Here truncate makes the file longer, filling it with zero bytes. The frame header at the
    // start stays, and 4000000 bytes at 16000 per second give exactly 250 seconds.
    ASSERT_EQ(0, ::truncate(file.c_str(), 4000000));
    MP3Info info;
    readMP3Info(file.c_str(), info);
    EXPECT_EQ(4000000, info.fileSize);
    EXPECT_EQ(250, info.playingSeconds());
    // A byte rate of 0 must give a playing time of 0 instead of a division by zero.
    info.bytesPerSecond = 0;
    EXPECT_EQ(0, info.playingSeconds());
}

TEST_F(AudioHeadersTest, MP3RefusalsAndByteLevelRules) {
    dir.write("text.mp3", "This is a text file, not a sound.\n");
    MP3Info info;
    EXPECT_EQ("is not a MP3", thrownMessage([&] { readMP3Info((dir / "text.mp3").c_str(), info); }));
    EXPECT_EQ("Cannot open " + dir / "missing.mp3",
              thrownMessage([&] { readMP3Info((dir / "missing.mp3").c_str(), info); }));

    // The column skipped counts the bytes in front of the accepted header. In the first row 0xFF
    // is followed by a byte that cannot continue a header, so the search goes on and ends at
    // offset 4. A bit rate of 1 and a sample rate of -1 are what the reader reports for free
    // format and for the reserved code; neither is refused.
    struct Case {
        std::string bytes;
        std::string message;
        int skipped, version, layer, bitrate, sampleRate, channels;
    } cases[] = {
        // junk, then MPEG-1 layer III 128 kbit/s 44.1 kHz joint stereo
        {std::string("ab\xFF\x10", 4) + "\xFF\xFB\x90\x64", "<no exception>", 4, 1, 3, 128, 44100, 2},
        // bit-rate index 15 is no header; then MPEG-2 layer II 8 kbit/s mono 24 kHz
        {std::string("\xFF\xF3\xF0", 3) + "\xFF\xF5\x14\xC0", "<no exception>", 3, 2, 2, 8, 24000, 1},
        // free format and the reserved sample-rate code
        {std::string("\xFF\xFB\x0C\x00", 4), "<no exception>", 0, 1, 3, 1, -1, 2},
        // the file ends inside the header
        {"\xFF\xFB\x90", "is not a MP3", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MP3Info parsed;
        EXPECT_EQ(c.message, parseBytes(c.bytes, parsed, parseMP3Info)) << c.bytes;
        // After a refusal only the message counts, so the zeros in that row are not compared.
        if (c.message != "<no exception>") continue;
        EXPECT_EQ(c.skipped, parsed.skipped);
        EXPECT_EQ(c.version, parsed.version);
        EXPECT_EQ(c.layer, parsed.layer);
        EXPECT_EQ(c.bitrate, parsed.bitrate);
        EXPECT_EQ(c.sampleRate, parsed.sampleRate);
        EXPECT_EQ(c.channels, parsed.channels);
    }
}

TEST_F(AudioHeadersTest, OggLengthComesFromTheLastPage) {
    // 3 s: smaller than 16 KB, so the pages are scanned from the header on.
    OggInfo small;
    readOggInfo(ogg(stereoWav(3), "small.ogg").c_str(), small);
    EXPECT_LT(small.fileSize, 16384);
    EXPECT_EQ(2, small.channels);
    EXPECT_EQ(44100, small.sampleRate);
    EXPECT_EQ(0, small.vorbisVersion);
    // The granule position of the last page counts samples per channel, so stereo does not double
    // it: 3 * 44100 = 132300, and divided by the sample rate that is 3 seconds.
    EXPECT_EQ(3 * 44100, small.granulePosition);
    EXPECT_EQ(3, small.playingSeconds());

    // Noise compresses badly: 20 s give a file far beyond 16 KB.
    std::string noise = make("noise.wav", {"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                           dir / "noise.wav", "synth", "20", "whitenoise"});
    std::string big = ogg(noise, "big.ogg");
    OggInfo info;
    readOggInfo(big.c_str(), info);
    EXPECT_GT(info.fileSize, 100000);
    EXPECT_EQ(20 * 44100, info.granulePosition);
    EXPECT_EQ(20, info.playingSeconds());

    // Without its last page, the final 16 KB carry no first- or last-page flag.
    std::string bytes = TempDir::readFile(big);
    // Each Ogg page starts with "OggS", so the last match is where the final page begins, and
    // cutting there leaves whole pages.
    size_t lastPage = bytes.rfind("OggS");
    // The last page has to start within the final 16 KB, the part the reader looks at in a big
    // file.
    ASSERT_GT(lastPage, bytes.size() - 16384);
    ASSERT_EQ(0, ::truncate(big.c_str(), static_cast<off_t>(lastPage)));
    OggInfo cut;
    readOggInfo(big.c_str(), cut);
    // A missing last page is no error: the header is still read, and the length is reported as 0.
    EXPECT_EQ(0, cut.granulePosition);
    EXPECT_EQ(0, cut.playingSeconds());
}

TEST_F(AudioHeadersTest, OggRefusals) {
    // The header proper is the byte 1 followed by "vorbis". The byte in front of it makes the
    // parser search instead of expecting the header at offset 0.
    std::string header = std::string("\x1e\x01vorbis", 8);
    // After the header come the version in 4 bytes, the channel count in 1 and the sample rate in
    // 4, 9 bytes in all. The row with 7 bytes ends inside the sample rate and the one with 2
    // inside the version. The explicit lengths are needed because the zero bytes would otherwise
    // end the literals early.
    struct Case {
        std::string bytes;
        std::string message;
    } cases[] = {
        {"OggS plain text without the header", "no Vorbis identification header"},
        // "vorbis" that does not follow the byte 1 is no header
        {std::string("\x02vorbis", 7), "no Vorbis identification header"},
        {header + std::string("\x01\x00\x00\x00\x02\x44\xAC\x00\x00", 9), "unknown vorbis_version 1"},
        {header + std::string("\x00\x00\x00\x00\x02\x44\xAC", 7), "Unexpected end of input stream"},
        {header + std::string("\x00\x00", 2), "Unexpected end of input stream"},
        {header + std::string("\x00\x00\x00\x00\x01\x80\xBB\x00\x00", 9), "<no exception>"},
    };
    for (const Case& c : cases) {
        OggInfo info;
        // The parser gets only a stream and the info, so the size has to be filled in beforehand.
        info.fileSize = static_cast<int>(c.bytes.size());
        EXPECT_EQ(c.message, parseBytes(c.bytes, info, parseOggInfo)) << c.message;
    }
    OggInfo info;
    EXPECT_EQ("Cannot open " + dir / "none.ogg", thrownMessage([&] { readOggInfo((dir / "none.ogg").c_str(), info); }));
}

// Builds a 44-byte header without any samples, so dataLength is only a claim and can be as large
// as a case needs. The values are not checked against each other, which lets a case pass a byte
// rate of 0.
std::string wavHeader(int format, int channels, int rate, int byteRate, int blockAlign, int dataLength) {
    unsigned char h[44] = {};
    // WAV numbers are stored with the low byte first: 44100 is 0xAC44 and becomes 44 AC 00 00.
    auto put = [&h](int at, unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i) h[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so it is the data length plus 44 - 8 = 36.
    put(4, static_cast<unsigned>(dataLength + 36), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, static_cast<unsigned>(format), 2);
    put(22, static_cast<unsigned>(channels), 2);
    put(24, static_cast<unsigned>(rate), 4);
    put(28, static_cast<unsigned>(byteRate), 4);
    put(32, static_cast<unsigned>(blockAlign), 2);
    // The sample size is always 16 bits, whatever format and block size the caller asks for.
    put(34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    put(40, static_cast<unsigned>(dataLength), 4);
    return std::string(reinterpret_cast<char*>(h), 44);
}

TEST_F(AudioHeadersTest, WAVHeaders) {
    std::string mono = make("mono.wav", {"/usr/bin/sox", "-n", "-r", "22050", "-c", "1", "-b", "16", dir / "mono.wav",
                                         "synth", "2", "sine", "300"});
    WAVInfo info;
    readWAVInfo(mono.c_str(), info);
    EXPECT_EQ(1, info.format);
    EXPECT_EQ(1, info.channels);
    EXPECT_EQ(22050, info.sampleRate);
    // 22050 samples of one channel with 2 bytes each are 44100 bytes per second, so 2 seconds take
    // 88200 bytes.
    EXPECT_EQ(44100, info.bytesPerSecond);
    EXPECT_EQ(2, info.blockAlign);
    EXPECT_EQ(88200, info.dataLength);
    EXPECT_EQ(2, info.playingSeconds());
    EXPECT_FALSE(info.isCDAudio());

    // CD audio means 44100 Hz stereo with 16 bits, or 176400 bytes per second. The second row
    // shows that a byte rate of 0 does not change that answer and gives 0 seconds. 1000 bytes are
    // less than a second and round down to 0. The last two rows are one byte too short and have a
    // wrong first word.
    struct Case {
        std::string bytes;
        std::string message;
        bool cdAudio;
        int seconds;
    } cases[] = {
        {wavHeader(1, 2, 44100, 176400, 4, 176400 * 3), "<no exception>", true, 3},
        {wavHeader(1, 2, 44100, 0, 4, 1000), "<no exception>", true, 0},
        {wavHeader(1, 2, 48000, 192000, 4, 1000), "<no exception>", false, 0},
        {wavHeader(3, 2, 44100, 352800, 8, 1000), "has an invalid format", false, 0},
        {wavHeader(1, 2, 44100, 176400, 4, 0).substr(0, 43), "is not a WAV", false, 0},
        {"RIFX" + wavHeader(1, 2, 44100, 176400, 4, 0).substr(4), "is not a WAV", false, 0},
    };
    for (const Case& c : cases) {
        WAVInfo parsed;
        // The parser takes the bytes and their count, so a header cut to 43 bytes is refused by
        // its length.
        EXPECT_EQ(c.message, thrownMessage([&] {
                      parseWAVInfo(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), parsed);
                  }));
        if (c.message != "<no exception>") continue;
        EXPECT_EQ(c.cdAudio, parsed.isCDAudio());
        EXPECT_EQ(c.seconds, parsed.playingSeconds());
    }
}

}  // namespace
