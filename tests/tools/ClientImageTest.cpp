// SPDX-License-Identifier: GPL-2.0-or-later
// The client's image file from the sectors and placeholders a server sends,
// and its reading of the server's machine-readable status.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "../../tools/client/ClientConnection.h"
#include "../../tools/client/ImageReceiver.h"
#include "../../tools/client/StatusPage.h"

namespace {

// Rewinds first, because the receiver writes through the descriptor of the same open file and can
// leave the offset anywhere.
std::string contents(FILE* file) {
    std::string all;
    std::rewind(file);
    char block[4096];
    // The length goes to append along with the block, since the image holds zero bytes that would
    // end a C string.
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) all.append(block, n);
    return all;
}

TEST(ClientImage, KeepsTheLayoutWithZerosForPlaceholders) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ImageReceiver receiver(fileno(file));
    std::string a(ImageReceiver::kSectorSize, 'a'), b(ImageReceiver::kSectorSize, 'b');
    receiver.sector(ImageReceiver::sectorNumber("sector 1"), a.data());
    receiver.placeholder("5000 big%20file.bin");  // three sectors
    // One data sector and three zero sectors come before, so 5 is the next number and leaves no
    // gap to fill.
    receiver.sector(ImageReceiver::sectorNumber("sector 5"), b.data());
    receiver.placeholder("10 tail");  // at least one sector, also at the end
    // 1 + 3 + 1 + 1 sectors, of which the 3 + 1 from the placeholders are zeros.
    EXPECT_EQ(receiver.sectors(), 6);
    EXPECT_EQ(receiver.zeroSectors(), 4);
    // The texts are kept as received, with size and %20 undecoded.
    EXPECT_EQ(receiver.placeholders(), (std::vector<std::string>{"5000 big%20file.bin", "10 tail"}));
    std::string zeros(3 * ImageReceiver::kSectorSize, '\0');
    EXPECT_EQ(contents(file), a + zeros + b + std::string(ImageReceiver::kSectorSize, '\0'));
    std::fclose(file);
}

TEST(ClientImage, RefusesRepliesThatBreakTheLayout) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ImageReceiver receiver(fileno(file));
    // Not a number, another keyword, below the first sector number 1, no number at all, and
    // negative.
    for (const char* text : {"sector x", "sectors 1", "sector 0", "sector", "sector -3"})
        EXPECT_THROW(ImageReceiver::sectorNumber(text), ClientError) << text;
    std::string data(ImageReceiver::kSectorSize, 'x');
    // Starting at 2 leaves sector 1 as a gap, which counts as the first zero sector.
    receiver.sector(2, data.data());
    // A number already written is refused, as is a placeholder that does not begin with its size.
    EXPECT_THROW(receiver.sector(2, data.data()), ClientError);
    EXPECT_THROW(receiver.placeholder("big file"), ClientError);
    // a gap without a placeholder is kept as zeros too
    receiver.sector(4, data.data());
    // Sectors 1 and 3 are zeros, 2 and 4 data; the two refused calls added nothing to the file or
    // the count.
    EXPECT_EQ(contents(file).size(), 4u * ImageReceiver::kSectorSize);
    EXPECT_EQ(receiver.zeroSectors(), 2);
    std::fclose(file);
}

TEST(ClientImage, ReadsTheWritersOfTheServersStatus) {
    const std::string json = R"({"product":"Spindrake","writers":[
        {"number":1,"description":"SPNDRK VIRTUAL RW","media":"CD-R, CD-RW","state":"free","stateCode":0,
         "percent":0,"secondsLeft":0,"owner":null,"queueLength":0},
        {"number":2,"description":"A \"B\" \u00e4","media":"DVD+R","state":"writing","stateCode":4,
         "percent":45,"secondsLeft":0,"owner":"ann@10.0.0.5","queueLength":2},
        {"number":3,"description":"C","media":"CD-R","state":"reserved","stateCode":1,
         "percent":0,"secondsLeft":90,"owner":null,"queueLength":0}],
        "history":[]})";
    std::vector<StatusPage::Writer> writers = StatusPage::writers(json);
    ASSERT_EQ(writers.size(), 3u);
    EXPECT_EQ(writers[0].number, "1");
    EXPECT_EQ(writers[0].description, "SPNDRK VIRTUAL RW");
    EXPECT_EQ(writers[0].media, "CD-R, CD-RW");
    EXPECT_EQ(writers[0].state, "free");
    // A null owner and zero percent and seconds add no text for a free writer.
    EXPECT_EQ(writers[0].detail, "");
    // U+00E4 becomes its two UTF-8 bytes, C3 A4.
    EXPECT_EQ(writers[1].description, "A \"B\" \xC3\xA4");
    EXPECT_EQ(writers[1].detail, "45%, by ann@10.0.0.5");
    EXPECT_EQ(writers[1].queueLength, 2);
    // 90 seconds are 1 minute 30.
    EXPECT_EQ(writers[2].detail, "00:01:30 left");
    EXPECT_TRUE(StatusPage::writers(R"({"writers":[]})").empty());
    // Malformed or cut-off text must throw, so that it can't pass for a server without writers,
    // which gives an empty list.
    for (const char* broken : {"", "<html>", R"({"writers":[)", R"({"a" 1})", "[1,]"})
        EXPECT_THROW(StatusPage::writers(broken), ClientError) << broken;
}

}  // namespace
