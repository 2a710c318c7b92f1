// The client's image file from the sectors and placeholders a server sends,
// and its reading of the status page's writer table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../../tools/client/ClientConnection.h"
#include "../../tools/client/ImageReceiver.h"
#include "../../tools/client/StatusPage.h"

namespace {

std::string contents(FILE* file) {
    std::string all;
    std::rewind(file);
    char block[4096];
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
    receiver.sector(ImageReceiver::sectorNumber("sector 5"), b.data());
    receiver.placeholder("10 tail");  // at least one sector, also at the end
    EXPECT_EQ(receiver.sectors(), 6);
    EXPECT_EQ(receiver.zeroSectors(), 4);
    EXPECT_EQ(receiver.placeholders(), (std::vector<std::string>{"5000 big%20file.bin", "10 tail"}));
    std::string zeros(3 * ImageReceiver::kSectorSize, '\0');
    EXPECT_EQ(contents(file), a + zeros + b + std::string(ImageReceiver::kSectorSize, '\0'));
    std::fclose(file);
}

TEST(ClientImage, RefusesRepliesThatBreakTheLayout) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ImageReceiver receiver(fileno(file));
    for (const char* text : {"sector x", "sectors 1", "sector 0", "sector", "sector -3"})
        EXPECT_THROW(ImageReceiver::sectorNumber(text), ClientError) << text;
    std::string data(ImageReceiver::kSectorSize, 'x');
    receiver.sector(2, data.data());
    EXPECT_THROW(receiver.sector(2, data.data()), ClientError);
    EXPECT_THROW(receiver.placeholder("big file"), ClientError);
    // a gap without a placeholder is kept as zeros too
    receiver.sector(4, data.data());
    EXPECT_EQ(contents(file).size(), 4u * ImageReceiver::kSectorSize);
    EXPECT_EQ(receiver.zeroSectors(), 2);
    std::fclose(file);
}

TEST(ClientImage, ReadsTheWritersOfTheStatusPage) {
    const std::string cell = "<td bgcolor=\"#e0e0e0\">";
    const std::string page =
        "<html><table>\n<tr>\n" + cell + "Connections</td>" + cell + "1</td>" + cell + "10</td></tr>\n" +
        "<tr>" + cell + "1</td>" + cell + "SPNDRK VIRTUAL RW</td>" + cell + "CD-R, CD-RW</td>" + cell +
        "free</td>" + cell + "&nbsp;</td></tr>" + "<TR>" + cell + "2</td>" + cell + "A &amp; B</td>" + cell +
        "DVD+R</td>" + cell + "<b>writing</b> (cdrecord)</td>" + cell + "&nbsp;45%</td></TR>\n" +
        "<tr>" + cell + "7</td>" + cell + "20240101</td>" + cell + "10:00:00</td>" + cell + "anonymous</td>" + cell +
        "12 KB</td>" + cell + "OK</td></tr></table></html>";
    std::vector<StatusPage::Writer> writers = StatusPage::writers(page);
    ASSERT_EQ(writers.size(), 2u);
    EXPECT_EQ(writers[0].number, "1");
    EXPECT_EQ(writers[0].description, "SPNDRK VIRTUAL RW");
    EXPECT_EQ(writers[0].media, "CD-R, CD-RW");
    EXPECT_EQ(writers[0].state, "free");
    EXPECT_EQ(writers[0].detail, "");
    EXPECT_EQ(writers[1].description, "A & B");
    EXPECT_EQ(writers[1].state, "writing (cdrecord)");
    EXPECT_EQ(writers[1].detail, "45%");
    EXPECT_TRUE(StatusPage::writers("<html>no table</html>").empty());
}

}  // namespace
