// SPDX-License-Identifier: GPL-2.0-or-later
#include <cctype>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "ConfigTestSupport.h"
#include "config/Config.h"
#include "config/DeviceDetection.h"
#include "support/LogCapture.h"

namespace {

using configtest::thrownMessage;
using configtest::writeFile;

// A fake tool: a #!/bin/sh script that notes each argument list in the file
// "calls" and prints the answer stored for that argument list (nothing by
// default), ending with the stored result (0 by default).
class FakeTool {
public:
    explicit FakeTool(const std::string& dir) : dir_(dir) {
        ::mkdir(dir_.c_str(), 0700);
        // The script turns its arguments into a file name just as key() does: "dev=0,0,0 -prcap"
        // becomes out.dev_0_0_0_-prcap. The arguments are printed to tr without a line end, which
        // would otherwise become an extra underscore. Unknown arguments print nothing and end with
        // 0.
        writeFile(path(), "#!/bin/sh\nd='" + dir_ +
                              "'\n"
                              "printf '%s\\n' \"$*\" >> \"$d/calls\"\n"
                              "k=$(printf '%s' \"$*\" | tr -c 'A-Za-z0-9.-' '_')\n"
                              "if [ -f \"$d/out.$k\" ]; then cat \"$d/out.$k\"; fi\n"
                              "if [ -f \"$d/rc.$k\" ]; then exit $(cat \"$d/rc.$k\"); fi\n"
                              "exit 0\n");
        ::chmod(path().c_str(), 0755);
    }
    std::string path() const { return dir_ + "/tool"; }
    // arguments as the tool receives them, joined by blanks.
    void answer(const std::string& arguments, const std::string& output, int result = 0) const {
        writeFile(dir_ + "/out." + key(arguments), output);
        // The script takes a missing result file as 0, so only other results need one.
        if (result != 0) writeFile(dir_ + "/rc." + key(arguments), std::to_string(result));
    }
    // There is one line for each run, in order. The text is empty when the tool was never started,
    // because the file does not exist then.
    std::string calls() const { return configtest::readFile(dir_ + "/calls"); }

private:
    // This has to replace the same characters as the tr command in the script; otherwise stored
    // answers are not found and the tool stays silent.
    static std::string key(const std::string& arguments) {
        std::string k = arguments;
        for (char& c : k)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
        return k;
    }
    std::string dir_;
};

// A configuration in a temporary root whose recorder tool and root gate are
// fakes, with a system of its own: mount table, /proc/ide and /dev.
class DetectionRoot {
public:
    // The fake tools get their directories from the root, which is constructed before them because
    // it is declared first.
    DetectionRoot() : recorder(root.dir / "recorder"), gate(root.dir / "gate") {
        for (const char* d : {"dev", "ide"}) ::mkdir((root.dir / d).c_str(), 0700);
        files.mounts = root.dir / "mounts";
        files.procIde = root.dir / "ide";
        files.devDir = root.dir / "dev";
        // One harmless entry is enough: detection fails when the mount table cannot be opened.
        writeFile(files.mounts, "proc /proc proc rw 0 0\n");
    }
    // Reads a configuration of the fake tools plus the extra lines.
    std::unique_ptr<Config> config(const std::string& extraLines = "") const {
        // The default of this setting depends on the running kernel. It is switched off unless the
        // test names it, which keeps results equal on all machines and avoids naming it twice.
        bool atapiNamed = extraLines.find("ATAPIRawDeviceSupport") != std::string::npos;
        return root.read("cdrecordInternalPath " + recorder.path() + "\nrootGatePath " + gate.path() + "\n" +
                         (atapiNamed ? "" : "ATAPIRawDeviceSupport off\n") + extraLines);
    }
    std::unique_ptr<DeviceDetection> detection(Config& config) const {
        return std::make_unique<DeviceDetection>(config, files);
    }
    // An empty file standing for a device file below the fake /dev.
    std::string device(const std::string& name) const {
        // Detection looks for the file by name, so an empty regular file will do.
        std::string path = files.devDir + "/" + name;
        writeFile(path, "");
        return path;
    }
    void ideDrive(const std::string& name, const std::string& media) const {
        ::mkdir((files.procIde + "/" + name).c_str(), 0700);
        // The file has the form of /proc/ide/hdc/media: one word, such as cdrom or disk, and a
        // line end.
        writeFile(files.procIde + "/" + name + "/media", media + "\n");
    }

    // This member must stay in front of the two tools, whose directories are made inside it and
    // removed with it.
    configtest::ConfigRoot root;
    FakeTool recorder;
    FakeTool gate;
    DeviceDetection::SystemFiles files;
};

// A line of a bus scan as the recorder tool prints it.
inline std::string scanLine(const std::string& address, int n, const std::string& vendor, const std::string& model,
                            const std::string& revision = "1.00") {
    // Short fields are filled with blanks and longer ones are left whole: ACME with width 8 gets
    // four blanks, as in the fixed-width fields of a real scan.
    auto pad = [](std::string s, size_t width) {
        s.resize(width < s.size() ? s.size() : width, ' ');
        return s;
    };
    return "\t" + address + "\t  " + std::to_string(n) + ") '" + pad(vendor, 8) + "' '" + pad(model, 16) + "' '" +
           pad(revision, 4) + "' Removable CD-ROM\n";
}

inline std::string scanOutput(const std::string& lines) {
    // The last line is an address without a drive, marked by a star, so every scan also checks
    // that empty places are skipped.
    return "Cdrecord-Clone 2.01 (x86_64-pc-linux-gnu)\nscsibus0:\n" + lines + "\t0,7,0\t  7) *\n";
}

// A capability report of a drive writing CD-R, CD-RW and DVD-R/RW and
// reading DVD.
inline std::string capabilityReport() {
    // The line on writing DVD-RAM is negative on purpose: a search for the medium alone would
    // wrongly count it as supported.
    return "Drive capabilities, per MMC-3 page 2A:\n\n"
           "  Does read CD-R media\n"
           "  Does write CD-R media\n"
           "  Does read CD-RW media\n"
           "  Does write CD-RW media\n"
           "  Does read DVD-ROM media\n"
           "  Does read DVD-R media\n"
           "  Does write DVD-R media\n"
           "  Does read DVD-RAM media\n"
           "  Does not write DVD-RAM media\n"
           "  Does support test writing\n";
}

inline std::string inquiryOutput(const std::string& vendor, const std::string& model, const std::string& revision) {
    // Callers pass vendor and model with their padding, so the blanks inside the quotes reach the
    // code under test.
    return "Device type    : Removable CD-ROM\nVersion        : 0\nVendor_info    : '" + vendor +
           "'\nIdentifikation : '" + model + "'\nRevision       : '" + revision + "'\n";
}

// The message and hint of the Exception* that fn throws.
template <typename Fn>
std::pair<std::string, std::string> thrown(Fn fn) {
    try {
        fn();
    } catch (Exception* e) {
        // The exception was thrown as a pointer, so somebody has to free it. The owner does so on
        // return, after both texts have been copied into the result.
        ExceptionPtr owned(e);
        return {e->message(), e->hint()};
    }
    // The marker differs from any expected message, so a call that wrongly succeeds fails the
    // comparison.
    return {"<no exception>", ""};
}

// The values come in the order of the record's keys. The first is the drive number and the third
// the CD-R speed, as the expected texts in the tests show.
std::string speedsOf(Config& config, int index) {
    std::string text;
    for (int k = 0; k < DeviceRecord::kKeys; ++k) {
        if (k > 0) text += " ";
        text += std::to_string(config.device(index).speeds[k]);
    }
    return text;
}

}  // namespace

TEST(DeviceDetection, TwoDrivesOfOneModelGetNumberedPrefixesAndFullRecords) {
    DetectionRoot t;
    // The level matches the logLevel 2 in the configuration below, so the lines about the writers
    // are really captured.
    LogCapture logs(2);
    std::string scd0 = t.device("scd0"), scd1 = t.device("scd1");
    // Vendor and model are equal and only the revision differs, which must not keep the second
    // drive from getting number 2.
    t.recorder.answer("-scanbus", scanOutput(scanLine("0,0,0", 0, "ACME", "WRITER 52X") +
                                             scanLine("0,1,0", 1, "ACME", "WRITER 52X", "2.00")));
    t.recorder.answer("dev=0,0,0 -prcap", capabilityReport());
    t.recorder.answer("dev=0,1,0 -prcap", "  Does write CD-R media\n  Does not write CD-RW media\n");
    // The CD-R line names a drive before it has been detected. The value has to survive when the
    // missing items of that drive are created.
    auto config = t.config("logLevel 2\ndevice.ACMEWRITER52X-2.CD-R 40\n");
    t.detection(*config)->detectDevices();

    ASSERT_EQ(config->deviceCount(), 2);
    DeviceRecord& first = config->device(0);
    DeviceRecord& second = config->device(1);
    // The blanks are taken out of vendor and model and a counter is added: "ACME" and "WRITER 52X"
    // give ACMEWRITER52X-1.
    EXPECT_EQ(first.itemPrefix.str(), "device.ACMEWRITER52X-1");
    EXPECT_EQ(second.itemPrefix.str(), "device.ACMEWRITER52X-2");
    EXPECT_EQ(first.address.str(), "0,0,0");
    EXPECT_EQ(second.address.str(), "0,1,0");
    // The first drive of the scan goes with scd0 and the second with scd1.
    EXPECT_EQ(first.rawDevice.str(), scd0);
    EXPECT_EQ(second.rawDevice.str(), scd1);
    // The padding stays: ACME filled to 8 characters, one blank between the fields, then the model
    // filled to 16.
    EXPECT_EQ(first.description.str(), "ACME     WRITER 52X      ") << "vendor and model, the quotes taken out";
    EXPECT_EQ(first.imageFile.str(), t.root.dir / "spool/cdimage0.iso");
    EXPECT_EQ(second.imageFile.str(), t.root.dir / "spool/cdimage1.iso");
    // The report contains no speeds, so these are defaults for the supported media; an unsupported
    // medium gets 0.
    EXPECT_EQ(speedsOf(*config, 0), "1 16 8 4 4 2 2 0 0 0 0");
    EXPECT_EQ(speedsOf(*config, 1), "1 16 40 0 0 0 0 0 0 0 0") << "the configured CD-R speed wins";
    // The report has no line of its own for writing DVD-RW; the line for writing DVD-R stands for
    // both.
    EXPECT_EQ(first.mediaTypes.str(), "CD-R, CD-RW, DVD-R, DVD-RW");
    EXPECT_EQ(second.mediaTypes.str(), "CD-R");
    // The highest CD-R speed counts, here 40 of the second drive against 8 of the first.
    EXPECT_EQ(config->maxSpeed(), 40);
    EXPECT_TRUE(config->cdReaderPresent());
    // The order of the runs is fixed too: one scan, then one capability report for each drive.
    EXPECT_EQ(t.recorder.calls(), "-scanbus\ndev=0,0,0 -prcap\ndev=0,1,0 -prcap\n")
        << "no ATAPI scan without IDE drives";

    std::string text = logs.text();
    EXPECT_NE(text.find("writers = 2"), std::string::npos) << text;
    EXPECT_NE(text.find("writer = [0,0,0], writerRawDevice = [" + scd0 + "]"), std::string::npos) << text;
    EXPECT_NE(text.find("writer = [0,1,0], writerRawDevice = [" + scd1 + "]"), std::string::npos) << text;
}

TEST(DeviceDetection, ADriveOnThePlainAndTheAtapiScanIsListedOnceUnderItsPlainAddress) {
    for (bool atapiRawDevices : {false, true}) {
        SCOPED_TRACE(atapiRawDevices ? "ATAPI raw devices" : "no ATAPI raw devices");
        // Each pass gets a fresh root, so no items or recorded calls carry over from the other
        // mode.
        DetectionRoot t;
        std::string scd0 = t.device("scd0");
        t.ideDrive("hda", "disk");
        t.ideDrive("hdc", "cdrom");
        // The hard disk is listed as well and must not be taken for a CD drive.
        t.gate.answer("-listIDEDevices", "/dev/hda disk ide-disk\n/dev/hdc cdrom ide-cdrom\n");
        t.recorder.answer("-scanbus", scanOutput(scanLine("0,0,0", 0, "ACME", "WRITER")));
        // The second scan repeats the ACME drive and adds another. Three lines from two scans must
        // give two devices.
        t.recorder.answer("dev=ATAPI -scanbus",
                          scanOutput(scanLine("0,0,0", 0, "ACME", "WRITER") + scanLine("0,1,0", 1, "OTHER", "READER")));
        auto config = t.config(atapiRawDevices ? "ATAPIRawDeviceSupport on\n" : "");
        t.detection(*config)->detectDevices();

        ASSERT_EQ(config->deviceCount(), 2);
        EXPECT_EQ(config->device(0).address.str(), "0,0,0");
        EXPECT_EQ(config->device(0).itemPrefix.str(), "device.ACMEWRITER-1");
        EXPECT_EQ(config->device(0).rawDevice.str(), scd0);
        EXPECT_EQ(config->device(1).itemPrefix.str(), "device.OTHERREADER-1");
        if (atapiRawDevices) {
            // In this mode the address is the device file itself, taken as the root gate lists it
            // and not from the fake device directory.
            EXPECT_EQ(config->device(1).address.str(), "/dev/hdc");
            EXPECT_EQ(config->device(1).rawDevice.str(), "/dev/hdc");
        } else {
            // The prefix keeps this address apart from plain ones, since 0,1,0 could occur in both
            // scans.
            EXPECT_EQ(config->device(1).address.str(), "ATAPI:0,1,0");
            EXPECT_EQ(config->device(1).rawDevice.str(), t.files.devDir + "/hdc") << "the first IDE CD drive";
        }
        // The repeated drive must be dropped before the items are created, or it would leave
        // settings for a second ACME drive behind.
        EXPECT_FALSE(config->hasItem("device.ACMEWRITER-2.no"));
    }
}

TEST(DeviceDetection, AMountedDriveGetsNoCapabilityItemsAndReadsAllSpeedsAsZero) {
    DetectionRoot t;
    std::string scd0 = t.device("scd0");
    // The entry names the device file of the drive, which is how detection learns that the drive
    // is in use.
    writeFile(t.files.mounts, "proc /proc proc rw 0 0\n" + scd0 + " /media/cdrom iso9660 ro 0 0\n");
    t.recorder.answer("-scanbus", scanOutput(scanLine("0,0,0", 0, "ACME", "WRITER")));
    // The report is available, so the zeros below come from the mounted state and not from a
    // silent tool.
    t.recorder.answer("dev=0,0,0 -prcap", capabilityReport());
    auto config = t.config();
    t.detection(*config)->detectDevices();

    ASSERT_EQ(config->deviceCount(), 1);
    EXPECT_EQ(speedsOf(*config, 0), "1 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(config->device(0).mediaTypes.str(), "-");
    // getActiveInt() throws for unknown names, so by now the item exists, with value 0.
    EXPECT_EQ(config->getActiveInt("device.ACMEWRITER-1.CD-R"), 0);
    EXPECT_FALSE(config->cdReaderPresent());
    // No drive has a writing speed, and the maximum then stays at 1 instead of falling to 0.
    EXPECT_EQ(config->maxSpeed(), 1);
}

TEST(DeviceDetection, DrivesSortByTheirNumberWithZeroLastAndReadingAllSpeedsAsZero) {
    DetectionRoot t;
    for (const char* d : {"scd0", "scd1", "scd2"}) t.device(d);
    // The scan order is OFF, TWO, ONE, so neither keeping nor reversing it would give the expected
    // result.
    t.recorder.answer("-scanbus", scanOutput(scanLine("0,0,0", 0, "ACME", "OFF") + scanLine("0,1,0", 1, "ACME", "TWO") +
                                             scanLine("0,2,0", 2, "ACME", "ONE")));
    for (const char* a : {"0,0,0", "0,1,0", "0,2,0"})
        t.recorder.answer(std::string("dev=") + a + " -prcap", capabilityReport());
    // ONE has no number in the file and gets 1 by default. The numbers 0, 2 and 1 therefore sort
    // to ONE, TWO and OFF, with 0 at the end instead of in front.
    auto config = t.config("device.ACMEOFF-1.no 0\ndevice.ACMEOFF-1.CD-R 48\ndevice.ACMETWO-1.no 2\n");
    t.detection(*config)->detectDevices();

    ASSERT_EQ(config->deviceCount(), 3);
    EXPECT_EQ(config->device(0).itemPrefix.str(), "device.ACMEONE-1");
    EXPECT_EQ(config->device(1).itemPrefix.str(), "device.ACMETWO-1");
    EXPECT_EQ(config->device(2).itemPrefix.str(), "device.ACMEOFF-1");
    // The whole record moves with the drive when sorting, address included.
    EXPECT_EQ(config->device(2).address.str(), "0,0,0");
    // The file sets CD-R to 48 for this drive, but the number 0 makes all its speeds read as 0.
    EXPECT_EQ(speedsOf(*config, 2), "0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(config->device(2).mediaTypes.str(), "-");
    EXPECT_EQ(config->deviceInt(2, "CD-R"), 0);
    EXPECT_EQ(config->maxSpeed(), 8) << "the drive switched off does not count";
    // The image file follows the sorted position: the first drive of the scan ends up with
    // cdimage2.iso.
    EXPECT_EQ(config->device(2).imageFile.str(), t.root.dir / "spool/cdimage2.iso");
}

TEST(DeviceDetection, FailuresGiveTheirTextsAndHints) {
    // Hints are compared character by character, markup included.
    const std::string installHint =
        "Install a CD- or DVD-writer or try the <a href=\"/config/general.html\">simulation mode</h3></a>!";
    struct Case {
        const char* name;
        std::function<void(DetectionRoot&)> arrange;
        std::string message, hint;
    } cases[] = {
        {"no drive, an ide-cd drive hdc",
         [](DetectionRoot& t) {
             // The fields are separated by tabs here and by blanks in the next case; both must be
             // understood.
             t.gate.answer("-listIDEDevices", "/dev/hda\tdisk\tide-disk\n/dev/hdc\tcdrom\tide-cdrom\n");
             t.recorder.answer("-scanbus", scanOutput(""));
         },
         "Cannot autodetect a writer.", "Add \"hdc=ide-scsi\" to your kernel boot parameters!"},
        {"no drive, two ide-cd drives",
         [](DetectionRoot& t) {
             // Of the three drives only those with the drivers ide-cdrom and ide-cd are named in
             // the hint. hdb already uses ide-scsi and needs no boot parameter.
             t.gate.answer("-listIDEDevices",
                           "/dev/hdc cdrom ide-cdrom\n/dev/hdd cdrom ide-cd\n/dev/hdb cdrom ide-scsi\n");
         },
         "Cannot autodetect a writer.", "Add \"hdc=ide-scsi hdd=ide-scsi\" to your kernel boot parameters!"},
        {"no drive at all", [](DetectionRoot& t) { t.recorder.answer("-scanbus", scanOutput("")); },
         "Cannot autodetect a writer.", installHint},
        {"the scan fails",
         [](DetectionRoot& t) {
             t.device("scd0");
             // The output lists a usable drive, but the result 1 makes the scan an error all the
             // same.
             t.recorder.answer("-scanbus", scanOutput(scanLine("0,0,0", 0, "ACME", "WRITER")), 1);
         },
         "Error running \"cdrecord -scanbus\"", installHint},
        {"no device file",
         [](DetectionRoot& t) { t.recorder.answer("-scanbus", scanOutput(scanLine("0,3,0", 0, "ACME", "WRITER"))); },
         "Cannot find writer 0,3,0", ""},
        {"no mount table",
         [](DetectionRoot& t) {
             // No device file is created either. The expected message still names the mount table,
             // so that is opened before the device file is looked for.
             t.recorder.answer("-scanbus", scanOutput(scanLine("0,0,0", 0, "ACME", "WRITER")));
             ::unlink(t.files.mounts.c_str());
         },
         "", ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectionRoot t;
        c.arrange(t);
        // The path of the mount table is known only once the root exists, so the table leaves this
        // message empty and it is filled in here.
        if (c.message.empty()) c.message = "Cannot open " + t.files.mounts;
        auto config = t.config();
        auto result = thrown([&] { t.detection(*config)->detectDevices(); });
        EXPECT_EQ(result.first, c.message);
        EXPECT_EQ(result.second, c.hint);
    }
}

TEST(DeviceDetection, MoreThanTwentyDrivesKeepTheFirstTwenty) {
    DetectionRoot t;
    std::string lines;
    for (int i = 0; i < 22; ++i) {
        // No scd file exists, so the search has to fall back to the sr names.
        t.device("sr" + std::to_string(i));
        lines += scanLine("1," + std::to_string(i) + ",0", i, "ACME", "WRITER");
    }
    t.recorder.answer("-scanbus", scanOutput(lines));
    auto config = t.config();
    t.detection(*config)->detectDevices();

    // The scan lists 22 drives with indexes 0 to 21, and the last two are dropped.
    ASSERT_EQ(config->deviceCount(), 20);
    EXPECT_EQ(config->device(19).itemPrefix.str(), "device.ACMEWRITER-20");
    EXPECT_EQ(config->device(19).address.str(), "1,19,0");
    EXPECT_EQ(config->device(19).rawDevice.str(), t.files.devDir + "/sr19") << "sr when there is no scd";
    // The limit applies before items are created, so the dropped drives do not use up places in
    // the settings table.
    EXPECT_FALSE(config->hasItem("device.ACMEWRITER-21.no"));
    EXPECT_EQ(t.recorder.calls().find("dev=1,20,0"), std::string::npos) << "no capability run for a drive left out";
}

TEST(DeviceDetection, AnExplicitListRunsNoScanAndTakesTheIdentityFromTheInquiry) {
    DetectionRoot t;
    std::string first = t.device("first.disc"), second = t.device("second.disc");
    for (const std::string& d : {first, second}) {
        // Both files report the same identity, so the prefixes can differ only in the counter at
        // the end.
        t.recorder.answer("dev=" + d + " -inq", inquiryOutput("SPNDRK  ", "VIRTUAL RW      ", "1.00"));
        t.recorder.answer("dev=" + d + " -prcap", capabilityReport() + "  Does write DVD+R/DVD+RW media\n");
    }
    // Each entry is an address followed by its raw device in brackets, and commas separate the
    // entries.
    auto config = t.config("devices " + first + "(" + first + "), " + second + "(" + second + ")\n");
    auto detection = t.detection(*config);
    detection->detectDevices();

    ASSERT_EQ(config->deviceCount(), 2);
    // With an explicit list the revision becomes part of the prefix, unlike after a scan, where
    // only vendor and model are used.
    EXPECT_EQ(config->device(0).itemPrefix.str(), "device.SPNDRKVIRTUALRW1.00-1");
    EXPECT_EQ(config->device(1).itemPrefix.str(), "device.SPNDRKVIRTUALRW1.00-2");
    EXPECT_EQ(config->device(1).address.str(), second);
    EXPECT_EQ(config->device(1).rawDevice.str(), second);
    // The inquiry fields are trimmed and joined with single blanks, while a scan keeps their
    // padding.
    EXPECT_EQ(config->device(0).description.str(), "SPNDRK VIRTUAL RW 1.00");
    EXPECT_EQ(config->device(0).mediaTypes.str(), "CD-R, CD-RW, DVD-R, DVD-RW, DVD+R, DVD+RW");
    EXPECT_EQ(t.recorder.calls().find("-scanbus"), std::string::npos) << t.recorder.calls();

    // The same detection object runs again; now the inquiry of the second drive ends with 2, and
    // that alone makes the whole detection fail.
    t.recorder.answer("dev=" + second + " -inq", "", 2);
    EXPECT_EQ(thrownMessage([&] { detection->detectDevices(); }), "Error running cdrecord dev=" + second + " -inq");
}

TEST(DeviceDetection, DvdSupportOffCreatesNoDvdItems) {
    DetectionRoot t;
    t.device("scd0");
    t.recorder.answer("-scanbus", scanOutput(scanLine("0,0,0", 0, "ACME", "WRITER")));
    // The report claims DVD writing, even for DVD-RAM, so the zeros can only come from the switch.
    t.recorder.answer("dev=0,0,0 -prcap", capabilityReport() + "  Does write DVD-RAM media\n");
    auto config = t.config("DVDSupport off\n");
    t.detection(*config)->detectDevices();
    // The first four values are the same as with DVD support; only those behind them drop to 0.
    EXPECT_EQ(speedsOf(*config, 0), "1 16 8 4 0 0 0 0 0 0 0");
}

TEST(DeviceDetection, InquiryReplacesTheDescriptions) {
    DetectionRoot t;
    t.device("scd0");
    t.recorder.answer("-scanbus", scanOutput(scanLine("0,0,0", 0, "ACME", "WRITER")));
    t.recorder.answer("dev=0,0,0 -inq", inquiryOutput("ACME    ", "WRITER 52X      ", "2.10"));
    auto config = t.config();
    auto detection = t.detection(*config);
    detection->detectDevices();
    // Detection has to come first, because the inquiry works on the device records it has filled.
    detection->inquireDevices();
    // The text now has single blanks and the revision 2.10 from the inquiry, not the 1.00 of the
    // scan.
    EXPECT_EQ(config->device(0).description.str(), "ACME WRITER 52X 2.10");
}

TEST(DeviceDetection, PreparationHandsEveryRawDeviceToTheRootGate) {
    DetectionRoot t;
    std::string scd0 = t.device("scd0");
    t.recorder.answer("-scanbus", scanOutput(scanLine("0,0,0", 0, "ACME", "WRITER")));
    auto config = t.config();
    auto detection = t.detection(*config);
    detection->detectDevices();
    detection->prepareDevices();
    // The first call belongs to detection. Preparation adds one call for the drive, with its raw
    // device and the user id that is to get access.
    EXPECT_EQ(t.gate.calls(),
              "-listIDEDevices\n-prepareDevice dev=" + scd0 + " uid=" + std::to_string(config->uid()) + "\n");

    // A raw device that is gone, and one that cannot be opened for reading
    // and writing (a directory, which even root cannot open so).
    ::unlink(scd0.c_str());
    auto gone = thrown([&] { detection->prepareDevices(); });
    // A missing device file has its own message, tested before the one for missing access.
    EXPECT_EQ(gone.first, "The raw device " + scd0 + " does not exist!");
    ::mkdir(scd0.c_str(), 0700);
    auto closed = thrown([&] { detection->prepareDevices(); });
    EXPECT_EQ(closed.first, "Cannot read and/or write the raw device " + scd0 + "!");
    // The hint fills the configured user and the device path into both commands, so they can be
    // copied as they stand.
    EXPECT_EQ(closed.second, "Try\n<table bgcolor=\"#FFFFF0\" cellpadding=\"10\" width=\"100%\"><tr><td><pre>$ chown " +
                                 config->user() + " " + scd0 + "\n$ chmod u+rw " + scd0 + "</pre></td></tr></table>");
}

TEST(DeviceDetection, SimulationPreparesNothing) {
    DetectionRoot t;
    t.device("scd0");
    t.recorder.answer("-scanbus", scanOutput(scanLine("0,0,0", 0, "ACME", "WRITER")));
    // In simulation the recorder is looked up under another setting, so the fake tool has to be
    // entered there too; otherwise the scan would not reach it.
    auto config = t.config("simulation on\ncdrecordSimulationPath " + t.recorder.path() + "\n");
    auto detection = t.detection(*config);
    // The scan still runs in simulation; only the preparation is left out.
    detection->detectDevices();
    ::unlink((t.files.devDir + "/scd0").c_str());
    // The device file is gone by now, which would raise an error outside simulation. Returning
    // quietly shows that the raw device is not even looked at.
    detection->prepareDevices();
    EXPECT_EQ(t.gate.calls(), "-listIDEDevices\n");
}
