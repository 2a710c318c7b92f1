// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// Reads versions and features from what the external tools print when the
// configuration checks them. Plain functions over output lines, so that
// they can be tried on captured output of the real tools:
//
//   image tool -version      "genisoimage 1.1.11 (Linux)"; started as mkisofs:
//                            "mkisofs 2.01 is not what you see here. This line is only a fake for too clever",
//                            "GUIs and other frontend applications. In fact, this program is:",
//                            "genisoimage 1.1.11 (Linux)"
//   recorder -version        "Cdrecord-yelling-line-to-tell-frontends-to-use-it-like-version 2.01.01a03-dvd "
//   growisofs -version       "* growisofs by <appro@fy.chalmers.se>, version 7.1,"
//   mpg123 --longhelp        "\tversion 1.31.2; written and copyright by Michael Hipp and others"
//                            (older ones: "Version 0.59r (1999/Jun/15)")
//   ogg123 --version         "ogg123 from vorbis-tools 1.4.2"
//   sox -h                   "sox:      SoX v14.4.2" (older ones: "sox: Version 12.17.4")
class ToolVersionParser {
public:
    // The first two words of line, split at blanks and tabs; false when it
    // has fewer than two.
    static bool firstTwoWords(const std::string& line, std::string* first, std::string* second);
    // The image tool's version line: the first line that does not mention
    // ".mkisofsrc"; null when there is none. When that line is the disguise
    // of genisoimage started as "mkisofs" ("mkisofs 2.01 is not what you see
    // here. ..."), the line after the one ending "this program is:".
    static const std::string* imageToolLine(const std::vector<std::string>& lines);
    // A recorder that names itself as a DVD-capable variant.
    static bool isDvdVariant(const std::string& name, const std::string& version);

    struct RecorderFeatures {
        bool gracetime = false;  // knows "gracetime=#"
        bool tao = false;        // knows "-tao"
    };
    // From the recorder's "-help": a line with "gracetime=#" counts for the
    // grace time, any other line with "-tao" for the write mode.
    static RecorderFeatures recorderFeatures(const std::vector<std::string>& lines);

    // The version text of the first line of "growisofs -version": the rest
    // after "growisofs ", the text after "version " on a "growisofs by" line,
    // or else the whole line.
    static std::string growisofsVersionText(const std::string& line);
    // Major and minor number at the start of text ("%d.%d"); false when the
    // minor number cannot be read.
    static bool majorMinor(const std::string& text, int* major, int* minor);
    // text up to its first ",".
    static std::string beforeComma(const std::string& text);

    // The version word of one line of each audio tool; false when the line
    // does not carry it.
    static bool mpg123Version(const std::string& line, std::string* version);
    // The second field of "name rest": everything after the first word up
    // to a ":".
    static bool ogg123Version(const std::string& line, std::string* version);
    static bool soxVersion(const std::string& line, std::string* version);
    // The version from the first line that parser accepts; "" when none does.
    static std::string firstMatch(const std::vector<std::string>& lines,
                                  bool (*parser)(const std::string&, std::string*));
};
