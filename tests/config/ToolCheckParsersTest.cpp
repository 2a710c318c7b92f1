// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "config/ToolVersionParser.h"

using Lines = std::vector<std::string>;
using P = ToolVersionParser;

// Output captured from the Debian tools (genisoimage 1.1.11, wodim 1.1.11,
// growisofs 7.1, mpg123 1.31.2, vorbis-tools 1.4.2, SoX 14.4.2), as the
// line reader splits it.
const Lines kGenisoimage = {"genisoimage 1.1.11 (Linux)"};
// the same program started as "mkisofs"
const Lines kGenisoimageAsMkisofs = {
    "mkisofs 2.01 is not what you see here. This line is only a fake for too clever",
    "GUIs and other frontend applications. In fact, this program is:", "genisoimage 1.1.11 (Linux)"};
// The first line ends with a blank, which must not become part of the version. The program's true
// name appears only on the second line, yet the checks work with the first.
const Lines kWodimVersion = {"Cdrecord-yelling-line-to-tell-frontends-to-use-it-like-version 2.01.01a03-dvd ",
                             "Wodim 1.1.11", "Copyright (C) 2006 Cdrkit suite contributors",
                             "Based on works from Joerg Schilling, Copyright (C) 1995-2006, J. Schilling"};
// Two of these lines matter to recorderFeatures: the one with "gracetime=#" and the one with
// "-tao". The neighbouring "-dao" line must not be taken for the latter.
const Lines kWodimHelp = {"Usage: wodim [options] track1...trackn",
                          "Options:",
                          "\t-version\tprint version information and exit",
                          "\tdev=target\tSCSI target to use as CD/DVD-Recorder",
                          "\tgracetime=#\tset the grace time before starting to write to #.",
                          "\t-force\t\tforce to continue on some errors to allow blanking bad disks",
                          "\t-tao\t\tWrite disk in TAO mode.",
                          "\t-dao\t\tWrite disk in SAO mode."};
const Lines kGrowisofs = {"* growisofs by <appro@fy.chalmers.se>, version 7.1,",
                          "  front-ending to genisoimage: genisoimage 1.1.11 (Linux)"};
// The version stands on the second line, behind a tab. The first line holds numbers too,
// 1.0/2.0/2.5, but they are MPEG versions and must not be returned.
const Lines kMpg123 = {"High Performance MPEG 1.0/2.0/2.5 Audio Player for Layers 1, 2 and 3",
                       "\tversion 1.31.2; written and copyright by Michael Hipp and others",
                       "\tfree software (LGPL) without any warranty but with best wishes",
                       "",
                       "usage: mpg123 [option(s)] [file(s) | URL(s) | -]",
                       "        --version          give name / version string"};
// "\r\rogg123 from vorbis-tools 1.4.2\n": each carriage return ends a line.
const Lines kOgg123 = {"", "", "ogg123 from vorbis-tools 1.4.2"};
const Lines kSox = {"sox:      SoX v14.4.2",
                    "",
                    "Usage summary: [gopts] [[fopts] infile]... [fopts] outfile [effect [effopt]]...",
                    "",
                    "SPECIAL FILENAMES (infile, outfile):",
                    "-h, --help               Display version number and usage information",
                    "--version                Display version number of SoX and exit"};

TEST(ToolCheckParsers, RealImageToolAndRecorderOutput) {
    // The result is a pointer so that "no usable line" can be told apart from a line with odd
    // content; it has to be compared with null before it is dereferenced.
    const std::string* line = P::imageToolLine(kGenisoimage);
    ASSERT_NE(line, nullptr);
    std::string name, version;
    ASSERT_TRUE(P::firstTwoWords(*line, &name, &version));
    EXPECT_EQ(name + " " + version, "genisoimage 1.1.11");
    line = P::imageToolLine(kGenisoimageAsMkisofs);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(*line, "genisoimage 1.1.11 (Linux)");
    // a disguise without the true name leaves the first line
    EXPECT_EQ(*P::imageToolLine({kGenisoimageAsMkisofs[0]}), kGenisoimageAsMkisofs[0]);

    // The words are split at white space, so the trailing blank of the captured line is dropped.
    // The name has no "dvd" in it; it is the "-dvd" ending the version that makes isDvdVariant
    // answer true.
    ASSERT_TRUE(P::firstTwoWords(kWodimVersion.front(), &name, &version));
    EXPECT_EQ(name, "Cdrecord-yelling-line-to-tell-frontends-to-use-it-like-version");
    EXPECT_EQ(version, "2.01.01a03-dvd");
    EXPECT_TRUE(P::isDvdVariant(name, version)) << "wodim names itself a DVD-capable variant";

    P::RecorderFeatures features = P::recorderFeatures(kWodimHelp);
    EXPECT_TRUE(features.gracetime);
    EXPECT_TRUE(features.tao);
}

TEST(ToolCheckParsers, ImageToolLineSkipsRcFileNotices) {
    // The first line mentions .mkisofsrc and is passed over, although it too begins with the
    // program name. When such notices are all there is, or there are no lines, the result is null.
    Lines lines = {"mkisofs: Warning: ignoring /root/.mkisofsrc", "mkisofs 2.01 (i686-pc-linux-gnu) UTF-8"};
    ASSERT_NE(P::imageToolLine(lines), nullptr);
    EXPECT_EQ(*P::imageToolLine(lines), lines[1]);
    EXPECT_EQ(P::imageToolLine({"only .mkisofsrc talk"}), nullptr);
    EXPECT_EQ(P::imageToolLine({}), nullptr);
    std::string a, b;
    // One word surrounded by white space is not enough. In the next call tabs and blanks both
    // separate words, and the third word is ignored.
    EXPECT_FALSE(P::firstTwoWords("  mkisofs\t ", &a, &b));
    EXPECT_TRUE(P::firstTwoWords(" \tmkisofs\t2.0 x", &a, &b));
    EXPECT_EQ(a + "|" + b, "mkisofs|2.0");
}

TEST(ToolCheckParsers, DvdVariantsOfTheRecorder) {
    // The name matches with "DVD" as well as "dvd", the version only with the small letters:
    // 2.01a34-dvd counts, 2.01a34-DVD does not.
    struct Case {
        const char* name;
        const char* version;
        bool dvd;
    } cases[] = {
        {"Cdrecord-Clone", "2.01", false}, {"Cdrecord-ProDVD-Clone", "2.01b31", true}, {"cdrecord-dvd", "2.0", true},
        {"Cdrecord", "2.01a34-dvd", true}, {"Cdrecord", "2.01a34-DVD", false},  // only the name counts in capitals
    };
    for (const Case& c : cases) EXPECT_EQ(P::isDvdVariant(c.name, c.version), c.dvd) << c.name << " " << c.version;
}

TEST(ToolCheckParsers, RecorderFeaturesLineByLine) {
    P::RecorderFeatures taoOnly = P::recorderFeatures({"\t-tao\t\tWrite disk in TAO mode."});
    EXPECT_FALSE(taoOnly.gracetime);
    EXPECT_TRUE(taoOnly.tao);
    // one line naming both counts for the grace time only
    P::RecorderFeatures both = P::recorderFeatures({"gracetime=# ... -tao"});
    EXPECT_TRUE(both.gracetime);
    EXPECT_FALSE(both.tao);
    // The help text is matched literally. "gracetime=10" lacks the "#" that stands for the number
    // in the help, and "-dao" differs from "-tao", so neither feature is found.
    P::RecorderFeatures none = P::recorderFeatures({"gracetime=10", "-dao"});
    EXPECT_FALSE(none.gracetime);
    EXPECT_FALSE(none.tao);
}

TEST(ToolCheckParsers, GrowisofsVersionTexts) {
    // The text is what follows "version ", else what follows a leading "growisofs ", else the
    // whole line, as for "5.9". It is readable only with digits on both sides of the dot, so "5"
    // and "5." fail. Anything behind the minor number is ignored: "6.1, a dummy" gives 6 and 1. A
    // number too large for an int is held at 2147483647 instead of overflowing.
    struct Case {
        std::string line, text;
        bool readable;
        int major, minor;
    } cases[] = {
        {kGrowisofs.front(), "7.1,", true, 7, 1},
        {"* growisofs by <appro@fy.chalmers.se>, version 5.21,", "5.21,", true, 5, 21},
        {"growisofs 6.1, a dummy", "6.1, a dummy", true, 6, 1},
        {"5.9", "5.9", true, 5, 9},
        {"growisofs 5", "5", false, 0, 0},
        {"growisofs 5.", "5.", false, 0, 0},
        {"growisofs by someone", "by someone", false, 0, 0},
        {"* growisofs by someone", "* growisofs by someone", false, 0, 0},
        {"growisofs 99999999999.1", "99999999999.1", true, 2147483647, 1},
    };
    for (const Case& c : cases) {
        std::string text = P::growisofsVersionText(c.line);
        EXPECT_EQ(text, c.text) << c.line;
        int major = 0, minor = 0;
        EXPECT_EQ(P::majorMinor(text, &major, &minor), c.readable) << c.line;
        // For unreadable text only the false result counts; what majorMinor leaves in the two
        // numbers is not tested, and callers should not rely on it.
        if (c.readable) {
            EXPECT_EQ(major, c.major) << c.line;
            EXPECT_EQ(minor, c.minor) << c.line;
        }
    }
    // The text taken from a real growisofs line still carries the comma, "7.1,". Text without a
    // comma comes back unchanged.
    EXPECT_EQ(P::beforeComma("7.1,"), "7.1");
    EXPECT_EQ(P::beforeComma("6.1"), "6.1");
}

TEST(ToolCheckParsers, AudioToolVersions) {
    // firstMatch hands the lines in order to the given parser and returns the first version found,
    // or an empty string if no line has one. The parser is a parameter because each tool words its
    // line differently.
    EXPECT_EQ(P::firstMatch(kMpg123, P::mpg123Version), "1.31.2");
    // The two empty lines in front are skipped. Unlike the other two parsers, this one keeps the
    // words "from vorbis-tools" in the result.
    EXPECT_EQ(P::firstMatch(kOgg123, P::ogg123Version), "from vorbis-tools 1.4.2");
    EXPECT_EQ(P::firstMatch(kSox, P::soxVersion), "14.4.2");
    // the older wording of the same tools
    EXPECT_EQ(P::firstMatch({"Version 0.59r (1999/Jun/15). Written and copyrights by Michael Hipp."}, P::mpg123Version),
              "0.59r");
    // The version ends before the colon, while the letters of a release candidate stay: "1.0rc3:
    // usage" gives 1.0rc3.
    EXPECT_EQ(P::firstMatch({"ogg123 from vorbis-tools 1.0rc3: usage"}, P::ogg123Version), "from vorbis-tools 1.0rc3");
    EXPECT_EQ(P::firstMatch({"sox: Version 12.17.4"}, P::soxVersion), "12.17.4");
    EXPECT_EQ(P::firstMatch({"sox: SoX Version 14.0.1"}, P::soxVersion), "14.0.1");
    // lines that carry no version
    EXPECT_EQ(P::firstMatch({"usage: mpg123", "--version  give name", "Versioned"}, P::mpg123Version), "");
    EXPECT_EQ(P::firstMatch({"", "ogg123"}, P::ogg123Version), "");
    // None of these lines has both a name before the colon and a number behind "v" or "Version":
    // the first has no number, the second no name, and in "vx" no digit follows the v.
    EXPECT_EQ(P::firstMatch({"Usage summary: [gopts]", ": Version 1", "sox: vx"}, P::soxVersion), "");
}
