// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "JobReport.h"
#include "Refusals.h"

// The client's closing sentence, from the lines a server sends, and the
// reasons it gives for refusals.

namespace {

// Feeds the lines in order and asks for the sentence once, after the last of them. The medium may
// be empty, in which case the report goes by what the lines tell.
std::string wordsOf(const std::string& kind, const std::string& medium, const std::vector<std::string>& lines) {
    JobReport report(kind, medium);
    for (const std::string& line : lines) report.take(line);
    return report.words();
}

}  // namespace

// Each case adds or leaves out one source of the sentence: the reservation gives the writer, the
// track total or the KByte hint the size, "Is not erasable" the CD-R, and the closing hint the
// last part. The sizes are 677888 bytes / 1024 = 662 KB and 20480 KB / 1024 = 20.0 MB.
TEST(ClientJobReport, SaysWhatWasWrittenOnWhichWriterAndMedium) {
    struct Case {
        std::string kind, medium;
        std::vector<std::string> lines;
        // The verify part has three outcomes: a result line gives "Verified", no verifying at all
        // gives the advice about --verify, and a verifying hint without a result, as in the case
        // with two copies, gives neither.
        std::string words;
    } cases[] = {
        {"burn", "",
         {"INFO The CD-writer No. 2 (SPNDRK VIRTUAL RW 1.00) was reserved for 10 minutes.", "CDRECORD   Is not erasable",
          "CDRECORD Track 01: Total bytes read/written: 677888/1048576 (512 sectors).", "HINT CD was closed",
          "HINT verifying", "KVXverify verify OK: no differences"},
         "Wrote 662 KB onto a CD-R in writer No. 2 (SPNDRK VIRTUAL RW 1.00). Verified: no differences. The disc is "
         "closed."},
        {"burn", "DVD+RW",
         {"INFO The CD-writer No. 4 (SPNDRK VIRTUAL DVDRW 1.00) was reserved for 10 minutes.",
          "HINT growisofs started", "HINT KByte 20480"},
         "Wrote 20.0 MB onto a DVD+RW in writer No. 4 (SPNDRK VIRTUAL DVDRW 1.00). Not verified (--verify compares "
         "the disc with its source)."},
        // two copies at once: the size of one, and both writers
        {"burn", "",
         {"W1 INFO The CD-writer No. 2 (A) was reserved for 10 minutes.",
          "W2 INFO The CD-writer No. 3 (B) was reserved for 10 minutes.",
          "W1 CDRECORD Track 01: Total bytes read/written: 2048/2048 (1 sectors).",
          "W2 CDRECORD Track 01: Total bytes read/written: 2048/2048 (1 sectors).", "HINT verifying"},
         "Wrote 2 KB each onto discs in writers No. 2 (A) and No. 3 (B)."},
        {"blank", "CD-RW", {"INFO The CD-writer No. 3 (B) was reserved for 10 minutes."},
         "Blanked the CD-RW in writer No. 3 (B)."},
        // a hostile count is no size
        {"burn", "", {"HINT KByte 99999999999999999999999"}, "Wrote a CD. Not verified (--verify compares the disc "
                                                              "with its source)."},
        // an insert request that names nothing
        {"burn", "", {"INFO Please insert a", "INFO Please insert a   "},
         "Wrote a CD. Not verified (--verify compares the disc with its source)."},
    };
    for (const Case& c : cases) EXPECT_EQ(wordsOf(c.kind, c.medium, c.lines), c.words);
    // The same server text is also turned into a sentence of its own while the job runs.
    EXPECT_EQ(JobReport::reservationInWords("The CD-writer No. 4 (X Y 1.0) was reserved for 10 minutes."),
              "writer No. 4 (X Y 1.0) is reserved for this job (for 10 minutes)");
    // A writer number that is not a number gives an empty string, so the caller can tell that the
    // line was not understood.
    EXPECT_EQ(JobReport::reservationInWords("The CD-writer No. x (X) was reserved"), "");
}

// Searches for the setting or option alone, so the wording around it may change without breaking
// the test.
TEST(ClientJobReport, RefusalsNameWhatIsOffAndWhatTurnsItOn) {
    EXPECT_NE(Refusals::explain("putTrack: ERR no MP3 decoding").find("\"MP3decoding on\""), std::string::npos);
    EXPECT_NE(Refusals::explain("readImage: ERR error in command").find("\"importImageSupport on\""), std::string::npos);
    EXPECT_NE(Refusals::explain("blank: ERR cannot write medium - incompatible format").find("--medium=CD-RW"),
              std::string::npos);
    // A refusal without a known remedy gives an empty string instead of a general phrase.
    EXPECT_EQ(Refusals::explain("putFile: ERR session to big"), "");
}
