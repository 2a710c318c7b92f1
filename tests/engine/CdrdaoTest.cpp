// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/Config.h"
#include "config/ToolPath.h"
#include "engine/steps/Cdrdao.h"
#include "engine/steps/CdrdaoParser.h"
#include "engine/steps/MediumInfo.h"
#include "support/TempDir.h"

namespace {

// One parser takes all rows in turn, so each row's figures are the state left by the rows before
// it. A DATA line for track 2 leaves firstTrackIsData at 0, and only the one for track 1 sets it.
// A progress line without a buffer figure counts as 100, and of two figures the first, 61, is
// taken.
TEST(CdrdaoParserTest, RecognisesTrackAndProgressLines) {
    struct Case {
        const char* line;
        bool progress;
        int written, total, buffer;  // after the line
        int firstTrackIsData;
    } cases[] = {
        {"Track   Mode    Flags  Start                Length", false, 0, 0, 0, 0},
        {" 2      DATA    4      10:00:00( 45000)     50:00:00(225000)", false, 0, 0, 0, 0},
        {" 1      AUDIO   0      00:00:00(     0)     04:30:00( 20250)", false, 0, 0, 0, 0},
        {" 1      DATA    4      00:00:00(     0)     60:00:00(270000)", false, 0, 0, 0, 1},
        {"Wrote 35 of 700 MB (Buffer  98%).", true, 35, 700, 98, 1},
        {"Wrote 36 of 700 MB.", true, 36, 700, 100, 1},
        {"Wrote 40 of 700 MB (Buffers  61%  100%).", true, 40, 700, 61, 1},
        {"Wrote 700 of 0 MB (Buffer 100%).", true, 700, 0, 100, 1},
        {"Wrote 342000 blocks. Buffer fill min 50%/max 100%.", false, 700, 0, 100, 1},
        {"Writing track 01 (mode MODE1/MODE1 )...", false, 700, 0, 100, 1},
    };
    MediumInfo medium;
    CdrdaoParser parser(&medium);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        parser.parseLine(c.line);
        EXPECT_EQ(parser.progressLine(), c.progress);
        EXPECT_EQ(parser.writtenMB(), c.written);
        EXPECT_EQ(parser.totalMB(), c.total);
        EXPECT_EQ(parser.bufferPercent(), c.buffer);
        EXPECT_EQ(medium.firstTrackIsData, c.firstTrackIsData);
    }
    // the closing count of blocks is what was written: data blocks of
    // 2,048 bytes, audio blocks of 2,352
    EXPECT_EQ(medium.writtenBytes, 342000LL * 2048);
    // A fresh record has firstTrackIsData at 0, so the same closing line is counted in audio
    // blocks: 20250 * 2352 = 47,628,000 bytes.
    MediumInfo audio;
    CdrdaoParser audioParser(&audio);
    audioParser.parseLine("Wrote 20250 blocks. Buffer fill min 50%/max 100%.");
    EXPECT_EQ(audio.writtenBytes, 20250LL * 2352);
    // Multiplying this count by the block size would overflow a 64-bit integer, so the earlier
    // total has to stay.
    audioParser.parseLine("Wrote 9223372036854775807 blocks.");
    EXPECT_EQ(audio.writtenBytes, 20250LL * 2352) << "a count no disc holds (it overflowed)";

    // Without a medium record the track line is still taken, nothing stored.
    CdrdaoParser alone(nullptr);
    alone.parseLine(" 1      DATA    4      00:00:00(     0)");
    EXPECT_FALSE(alone.progressLine());
    alone.parseLine("Wrote 1 of 2 MB (Buffer 50%).");
    EXPECT_TRUE(alone.progressLine());
}

TEST(CdrdaoProcessTest, ReadLineParsesTheToolsOutput) {
    TempDir dir("cdrdao");
    std::string path = dir / "cdrdao";
    // The script echoes its first two arguments, then ends its progress lines with a carriage
    // return as a terminal tool does. The doubled percent signs are printf escapes and come out
    // single.
    dir.write("cdrdao",
              "#!/bin/sh\n"
              "echo \"$1 $2\"\n"
              "printf ' 1      DATA    4      00:00:00(     0)     60:00:00(270000)\\n'\n"
              "printf 'Wrote 35 of 700 MB (Buffer  98%%).\\rWrote 70 of 700 MB (Buffer  97%%).\\r'\n"
              "printf '\\nCopying finished successfully.\\n'\n");
    ::chmod(path.c_str(), 0700);

    MediumInfo medium;
    Cdrdao copier(path.c_str(), &medium);
    copier.addPlainArg("copy");
    copier.addPlainArg("--eject");
    copier.start(nullptr, false);
    std::vector<std::string> lines;
    std::vector<bool> progress;
    // progressLine() speaks of the line just read, so it must be asked before the next readLine().
    while (const char* line = copier.readLine(30)) {
        lines.emplace_back(line);
        progress.push_back(copier.progressLine());
    }
    EXPECT_EQ(copier.getResult(), 0);
    // The newline that follows the last carriage return must not yield an empty sixth line. ASSERT
    // stops the test here, before the indexing below could run past the end.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "copy --eject");
    EXPECT_EQ(lines[3], "Wrote 70 of 700 MB (Buffer  97%).");
    EXPECT_EQ(progress, (std::vector<bool>{false, false, true, true, false}));
    EXPECT_EQ(medium.firstTrackIsData, 1);
    EXPECT_EQ(copier.writtenMB(), 70);
    EXPECT_EQ(copier.totalMB(), 700);
    EXPECT_EQ(copier.bufferPercent(), 97);
}

TEST(CdrdaoConfigTest, RunsTheConfiguredTool) {
    Config config;
    MediumInfo medium;
    Cdrdao copier(config, &medium);
    // The constructor that takes a Config sets only the program path; any options are left to the
    // caller to add, hence an argument count of 1.
    EXPECT_EQ(std::string(copier.getArg(0)), ToolPath::programPath(config, "cdrdao").str());
    EXPECT_EQ(copier.getArgc(), 1);
    EXPECT_EQ(copier.medium(), &medium);
}

}  // namespace
