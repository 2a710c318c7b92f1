// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "config/DeviceList.h"
#include "config/DeviceRecord.h"
#include "config/DeviceToolText.h"

// Checks with fixed strings how text from the recording tools, an IDE survey, the mount table and
// the configuration is turned into drive data. Scan lines yield an address and an identity,
// inquiry and capability lines yield a name and the speed keys, and the speed array is turned back
// into a list of media. The last test covers the configured device list, which maps addresses to
// raw devices. The tests share no state, so their order does not matter.
TEST(DeviceToolText, ScanLinesGiveAddressAndIdentity) {
    const std::string line = "\t1,2,0\t  2) 'HL-DT-ST' 'DVD=RAM GSA-4163B' 'A105' Removable CD-ROM";
    EXPECT_TRUE(DeviceToolText::isDriveLine(line));
    EXPECT_TRUE(DeviceToolText::isDriveLine("\t0,6,0\t  6) 'YAMAHA  ' 'CRW2100S        ' '1.0N' Removable WORM"));
    // A scanned slot without a drive shows "*" in place of the quoted fields and must not become a
    // device.
    EXPECT_FALSE(DeviceToolText::isDriveLine("\t0,1,0\t  1) *"));
    std::string address;
    ASSERT_TRUE(DeviceToolText::scanAddress(line, "", &address));
    EXPECT_EQ(address, "1,2,0");
    // A non-empty second argument is put before the address with a colon, so the same numbers on
    // two transports stay distinct.
    ASSERT_TRUE(DeviceToolText::scanAddress("  0,0,0  0) 'A' 'B' 'C' CD-ROM", "ATAPI", &address));
    EXPECT_EQ(address, "ATAPI:0,0,0");
    // Quoted fields and "CD-ROM" are not enough: the address needs three numbers, and the next
    // line has only two.
    EXPECT_FALSE(DeviceToolText::scanAddress("scsibus0: 'A' 'B' 'C' CD-ROM", "", &address));
    EXPECT_FALSE(DeviceToolText::scanAddress("\t0,1\t 'A' CD-ROM", "", &address));

    DeviceToolText::Identity identity = DeviceToolText::identity(line);
    ASSERT_TRUE(identity.valid);
    EXPECT_EQ(identity.identity, "HL-DT-STDVDRAMGSA-4163B") << "vendor and model only, no blanks or '='";
    // The display text keeps the '=' that the identity drops, and joins vendor and model with one
    // blank.
    EXPECT_EQ(identity.text, "HL-DT-ST DVD=RAM GSA-4163B");
    EXPECT_FALSE(DeviceToolText::identity("no quote here").valid);
    // An explicit list entry: "'" + the inquiry text.
    identity = DeviceToolText::identity("'SPNDRK VIRTUAL RW 1.00");
    // With a single quoted piece there is no separate revision to leave out, so "1.00" stays in
    // the identity.
    EXPECT_EQ(identity.identity, "SPNDRKVIRTUALRW1.00");
    EXPECT_EQ(identity.text, "SPNDRK VIRTUAL RW 1.00");

    EXPECT_TRUE(DeviceToolText::endsPlainScan("devname: 'ATA:1,0,0'"));
    EXPECT_FALSE(DeviceToolText::endsPlainScan("devname: 'scg'"));
    EXPECT_FALSE(DeviceToolText::endsPlainScan(" devname: 'ATA'"));
}

TEST(DeviceToolText, InquiryJoinsTheQuotedPieces) {
    std::vector<std::string> lines = {
        "scsidev: '/dev/sr0'",         "Device type    : Removable CD-ROM",
        "Vendor_info    : 'PLEXTOR '", "Identifikation : 'DVDR   PX-716A  '",
        "Revision       : '1.07'",     "Device seems to be: Generic mmc2 DVD-R/DVD-RW.",
    };
    // Padding at the end of a piece is cut and one blank joins the pieces, but the three blanks
    // inside the model survive. The quoted scsidev value is not part of the result.
    EXPECT_EQ(DeviceToolText::inquiryText(lines), "PLEXTOR DVDR   PX-716A 1.07");
    EXPECT_EQ(DeviceToolText::inquiryText({"cdrecord: No such file or directory."}), "");
}

TEST(DeviceToolText, CapabilityLinesCreateTheirKeys) {
    struct Case {
        const char* line;
        // When false, lines about DVD media create no key, even if the drive reports the ability.
        bool dvdSupport;
        // Expected keys as "KEY=default", joined by blanks in the order returned. One line may
        // create two: writing DVD-R gives both DVD-R and DVD-RW.
        std::string keys;
    } cases[] = {
        {"  Does write CD-R media", true, "CD-R=8"},
        {"  Does write CD-RW media", true, "CD-RW=4"},
        {"  Does not write CD-R media", true, ""},
        {"  Does read DVD-ROM media", true, "DVD=4"},
        {"  Does read DVD-ROM media", false, ""},
        {"  Does write DVD-R media", true, "DVD-R=2 DVD-RW=2"},
        {"  Does write DVD-RAM media", true, "DVD-RAM=2"},
        {"  Does write DVD+R/DVD+RW media", true, "DVD+R=2 DVD+RW=2"},
        {"  Does write DVD+R/DVD+RW media", false, ""},
        {"  Does not write DVD+R media", true, ""},
        {"  Does read CD-R media", true, ""},
        {"  Maximum write speed:  8467 kB/s (CD  48x, DVD  0x)", true, ""},
    };
    for (const Case& c : cases) {
        std::string keys;
        for (const auto& key : DeviceToolText::capabilityKeys(c.line, c.dvdSupport))
            keys += (keys.empty() ? "" : " ") + std::string(key.key) + "=" + std::to_string(key.defaultValue);
        EXPECT_EQ(keys, c.keys) << c.line;
    }
}

TEST(DeviceToolText, IdeSurveyLines) {
    DeviceToolText::IdeDrive drive;
    ASSERT_TRUE(DeviceToolText::parseIdeLine("/dev/hdc\tcdrom  ide-cdrom", &drive));
    EXPECT_EQ(drive.device, "/dev/hdc");
    EXPECT_TRUE(drive.isIdeCd());
    EXPECT_EQ(drive.name(), "hdc");
    ASSERT_TRUE(DeviceToolText::parseIdeLine("/dev/hdd cdrom ide-scsi", &drive));
    EXPECT_FALSE(drive.isIdeCd());
    ASSERT_TRUE(DeviceToolText::parseIdeLine("/dev/hda disk ide-disk", &drive));
    EXPECT_FALSE(drive.isIdeCd());
    // All three fields are required; a line without the driver is refused.
    EXPECT_FALSE(DeviceToolText::parseIdeLine("/dev/hdc cdrom", &drive));
}

TEST(DeviceToolText, MountTableAndMediaTypes) {
    const std::string mounts = "/dev/sr0 /media/cdrom iso9660 ro 0 0\n/dev/sda1 / ext4 rw 0 0\n";
    EXPECT_TRUE(DeviceToolText::isMounted(mounts, "/dev/sr0"));
    EXPECT_FALSE(DeviceToolText::isMounted(mounts, "/dev/sr1"));
    EXPECT_FALSE(DeviceToolText::isMounted(mounts, "/dev/sd")) << "the name must end at a blank";

    // no CD CD-R CD-RW DVD DVD-R DVD-RW DVD+R DVD+RW DVD-RAM DVD+R_DL
    int all[DeviceRecord::kKeys] = {1, 16, 8, 4, 4, 2, 2, 2, 2, 2, 2};
    // CD (16) and DVD (4) have speeds here but are not listed, because only writable media count.
    EXPECT_EQ(DeviceToolText::mediaTypes(all), "CD-R, CD-RW, DVD-R, DVD-RW, DVD+R, DVD+RW, DVD-RAM, DVD+R DL");
    int reader[DeviceRecord::kKeys] = {1, 16, 0, 0, 4, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(DeviceToolText::mediaTypes(reader), "-");
    // CD-R has speed 8, yet the 0 in the first slot alone turns the result into "-".
    int off[DeviceRecord::kKeys] = {0, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(DeviceToolText::mediaTypes(off), "-");
}

TEST(DeviceList, EntriesAndTheAutomaticWord) {
    struct Case {
        const char* value;
        // Expected entries as "address=rawDevice", joined by blanks. Commas occur inside addresses
        // as well as between entries, so "0,0,0(/dev/sr0),0,1,0(/dev/sr1)" must split after the
        // closing parenthesis. An address without parentheses has an empty raw device.
        std::string entries;
    } cases[] = {
        {"0,0,0(/dev/sr0)", "0,0,0=/dev/sr0"},
        {"0,0,0(/dev/sr0), 0,1,0(/dev/sr1)", "0,0,0=/dev/sr0 0,1,0=/dev/sr1"},
        {"0,0,0(/dev/sr0),0,1,0(/dev/sr1);ATAPI:0,0,0 (/dev/hdc)",
         "0,0,0=/dev/sr0 0,1,0=/dev/sr1 ATAPI:0,0,0=/dev/hdc"},
        {"\t/v/a.disc(/v/a.disc)\n/v/b.disc(/v/b.disc)\n", "/v/a.disc=/v/a.disc /v/b.disc=/v/b.disc"},
        {"0,0,0", "0,0,0="},
        {"", ""},
        {" ; , ", ""},
    };
    for (const Case& c : cases) {
        std::string entries;
        for (const DeviceList::Entry& e : DeviceList::parse(c.value))
            entries += (entries.empty() ? "" : " ") + e.address + "=" + e.rawDevice;
        EXPECT_EQ(entries, c.entries) << c.value;
    }
    EXPECT_TRUE(DeviceList::isAutomatic("auto"));
    EXPECT_TRUE(DeviceList::isAutomatic(" auto\n"));
    // The word may stand beside explicit entries, but it must be a whole word: "autofs" within a
    // path does not count.
    EXPECT_TRUE(DeviceList::isAutomatic("0,0,0(/dev/sr0) auto"));
    EXPECT_FALSE(DeviceList::isAutomatic("/media/autofs/a.disc(/media/autofs/a.disc)"));
    EXPECT_FALSE(DeviceList::isAutomatic(""));
}
