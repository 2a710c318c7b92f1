// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/Config.h"
#include "config/ConfigTestSupport.h"
#include "core/Exception.h"
#include "core/Process.h"
#include "engine/EngineTestSupport.h"
#include "engine/steps/IsoImage.h"
#include "engine/commands/ServerPro.h"
#include "engine/writers/WriterTable.h"
#include "protocol/Mailer.h"
#include "spool/Session.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"

namespace {

using Args = std::vector<std::string>;
using enginetest::ServerOnSocketPair;
using enginetest::WriterEntryGuard;

// This path goes into the configuration and is also what the tests that need real images look for;
// without the program they are skipped.
const char* const kImageTool = "/usr/bin/genisoimage";
// The product text that ends the preparer field. The expected values are built from it, so a new
// version number needs no change in the tests.
const std::string kPreparer = "Spindrake Pro " SPINDRAKE_VERSION;

bool haveImageTool() {
    return ::access(kImageTool, X_OK) == 0;
}

// ---------------------------------------------------------------- texts

TEST(IsoImageTextTest, VolumeId) {
    // Years count from 1900 and months from 0, so this is 6 May 2004. mktime reads it as local
    // time, with -1 leaving summer time for it to work out, and the expected texts therefore hold
    // in every time zone.
    struct tm t = {};
    t.tm_year = 104, t.tm_mon = 4, t.tm_mday = 6, t.tm_hour = 7, t.tm_min = 8, t.tm_isdst = -1;
    time_t when = ::mktime(&t);
    // An empty option gives the date. With HFS a colon becomes an underscore, in the date as well
    // as in a client's text. The limit is 32 bytes: in the last case the two-byte character would
    // begin at byte 32, so it is dropped whole and 31 remain.
    struct Case {
        std::string option;
        bool hfs;
        std::string expected;
    } cases[] = {
        {"", false, "2004-05-06 07:08"},
        {"", true, "2004-05-06 07_08"},
        {"My Disc", false, "My Disc"},
        {"a:b", true, "a_b"},
        {std::string(40, 'V'), false, std::string(32, 'V')},
        // a cut never leaves half a character behind
        {std::string(31, 'x') + "\xc3\xa4" + "yz", false, std::string(31, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(IsoImage::volumeId(c.option, when, c.hfs), c.expected) << c.option;
}

// The three floppy sizes of 1,200, 1,440 and 2,880 KB need no option, since floppy emulation is
// what the image tool does by itself. From 10 MB (10,485,760 bytes) on, the image counts as a hard
// disk; anything else, a missing file included, is booted without emulation.
TEST(IsoImageTextTest, BootEmulationBySize) {
    struct Case {
        long long size;
        const char* expected;
    } cases[] = {
        {1228800, ""},
        {1474560, ""},
        {2949120, ""},
        {2 * 1048576, "-no-emul-boot"},
        {-1, "-no-emul-boot"},  // missing
        {10485759, "-no-emul-boot"},
        {10485760, "-hard-disk-boot"},
        {20 * 1048576, "-hard-disk-boot"},
    };
    for (const Case& c : cases) EXPECT_EQ(IsoImage::bootEmulation(c.size), c.expected) << c.size;
}

// The catalog goes into the directory of the boot image, under a fixed name. An image at the top,
// with or without a leading slash, gives the bare name.
TEST(IsoImageTextTest, BootCatalogBesideTheBootImage) {
    struct Case {
        const char* image;
        const char* expected;
    } cases[] = {
        {"boot/floppy.img", "boot/boot.cat"},
        {"a/b/c.img", "a/b/boot.cat"},
        // the image tool refuses an absolute catalog name
        {"floppy.img", "boot.cat"},
        {"/floppy.img", "boot.cat"},
    };
    for (const Case& c : cases) EXPECT_EQ(IsoImage::bootCatalog(c.image), c.expected) << c.image;
}

// Both texts end up in fields of the volume descriptor that hold 128 characters, so a long key or
// organization is cut there. Without a key the preparer is the product text alone.
TEST(IsoImageTextTest, PreparerAndPublisher) {
    EXPECT_EQ(IsoImage::preparerText(""), kPreparer);
    EXPECT_EQ(IsoImage::preparerText("k1: alice"), "Key: k1: alice, " + kPreparer);
    EXPECT_EQ(IsoImage::preparerText(std::string(200, 'k')).size(), 128u);

    struct tm t = {};
    t.tm_year = 104, t.tm_mon = 4, t.tm_mday = 6, t.tm_hour = 7, t.tm_min = 8, t.tm_sec = 9, t.tm_isdst = -1;
    time_t when = ::mktime(&t);
    EXPECT_EQ(IsoImage::publisherText(when, "alice", "ACME"), "20040506 07:08:09, User: alice, Org: ACME");
    EXPECT_EQ(IsoImage::publisherText(when, "alice", std::string(200, 'o')).size(), 128u);
}

// The accepted form is strict: the marker, one blank, a size, one blank, a word without control
// characters, at most one more blank, and the star. What follows the star is ignored. A size
// beyond 64 bits, as in the one of twenty digits, makes it an ordinary sector.
TEST(IsoImageTextTest, PlaceholderSector) {
    struct Case {
        std::string head;
        bool placeholder;
        std::string text;
        long long size;
    } cases[] = {
        {"///... 5000 abc%20def *", true, "5000 abc%20def", 5000},
        {"///... 2048 x *trailing", true, "2048 x", 2048},
        {"///... 5000 abc", false, "", 0},  // no final "*"
        {"///... 5000 abc *", true, "5000 abc", 5000},
        {"///... 5000 abc  *", false, "", 0},  // two blanks
        {"///... 5000  *", false, "", 0},      // no word
        {"///... x5000 abc *", false, "", 0},  // no size
        {"///...5000 abc *", false, "", 0},
        {"//... 5000 abc *", false, "", 0},
        {"///... 5000 a\nb *", false, "", 0},  // a control character is no word
        {"///... 12345678901234567890 abc *", false, "", 0},
        {"an ordinary file", false, "", 0},
    };
    for (const Case& c : cases) {
        // The sector is filled with zeros first, so a head that lacks its star is followed by zero
        // bytes, as the padded end of a file would be.
        char sector[2048] = {};
        std::memcpy(sector, c.head.data(), c.head.size());
        std::string text;
        long long size = 0;
        EXPECT_EQ(IsoImage::placeholderSector(sector, text, size), c.placeholder) << c.head;
        // For a sector that is refused, nothing is demanded of text and size, so callers may use
        // them only after a true result.
        if (!c.placeholder) continue;
        EXPECT_EQ(text, c.text) << c.head;
        EXPECT_EQ(size, c.size) << c.head;
    }
    // a marker that runs to the end of the sector without its "*"
    char full[2048];
    // Twelve characters are copied without the closing zero, so the sector holds neither a star
    // nor a zero byte. The search has to stop at byte 2,048 by count.
    std::memset(full, 'w', sizeof full);
    std::memcpy(full, "///... 5000 ", 12);
    std::string text;
    long long size = 0;
    EXPECT_FALSE(IsoImage::placeholderSector(full, text, size));
}

// Lines as genisoimage 1.1.11 writes them with -gui -verbose.
TEST(IsoImageTextTest, ToolLines) {
    // A field that does not apply keeps its neutral value, which is -1 for totalExtents. A line is
    // numbered only if it begins with a number: the total at the end of the first line does not
    // count, and 30.77 gives the number 30 besides the exact percentage.
    struct Case {
        const char* line;
        int totalExtents;
        bool numbered;
        long number;
        bool extentsWritten, kbyte, percent;
        double percentDone;
    } cases[] = {
        {"Total extents scheduled to be written = 1641", 1641, false, 0, false, false, false, 0},
        {"1641 extents written (3 MB)", -1, true, 1641, true, true, false, 0},
        {" 30.77% done, estimate finish Mon Dec 21 01:35:25 2026", -1, true, 30, false, false, true, 30.77},
        {"100.00% done, estimate finish Mon Dec 21 01:35:25 2026", -1, true, 100, false, false, true, 100.0},
        {"1641", -1, true, 1641, false, false, false, 0},  // the -print-size answer
        // a number no image tool prints is no progress (doubling it overflowed)
        {"99999999999999999999 extents written", -1, false, 0, false, false, false, 0},
        {"Scanning ./sub", -1, false, 0, false, false, false, 0},
        {"Done with: The File(s)                             Block(s)    1466", -1, false, 0, false, false, false, 0},
        {"Max brk space used 0", -1, false, 0, false, false, false, 0},
        {"genisoimage 1.1.11 (Linux)", -1, false, 0, false, false, false, 0},
        {"", -1, false, 0, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        IsoImage::ToolLine facts = IsoImage::parseToolLine(c.line);
        EXPECT_EQ(facts.totalExtents, c.totalExtents);
        EXPECT_EQ(facts.numbered, c.numbered);
        // The number has a meaning only when numbered is set, so it is left alone otherwise; the
        // same goes for the percentage below.
        if (c.numbered) {
            EXPECT_EQ(facts.number, c.number);
        }
        EXPECT_EQ(facts.extentsWritten, c.extentsWritten);
        EXPECT_EQ(facts.kbyte, c.kbyte);
        EXPECT_EQ(facts.percent, c.percent);
        if (c.percent) {
            EXPECT_DOUBLE_EQ(facts.percentDone, c.percentDone);
        }
    }
}

// ---------------------------------------------------------------- operations

// What the client received: lines, and after each "701" line its sector.
struct Received {
    std::vector<std::string> lines;
    std::vector<std::string> sectors;
    bool whole = true;  // every 701 line was followed by 2,048 bytes

    // Splits the stream by position, not by line, because a sector is raw data and may hold line
    // breaks of its own. After a line starting with "701 " exactly 2,048 bytes are taken as the
    // sector, and the next line begins right behind them.
    explicit Received(const std::string& bytes) {
        size_t p = 0;
        while (p < bytes.size()) {
            size_t end = bytes.find('\n', p);
            if (end == std::string::npos) end = bytes.size();
            lines.push_back(bytes.substr(p, end - p));
            p = end + 1;
            if (lines.back().compare(0, 4, "701 ") != 0) continue;
            // A stream that ends within a sector is noted and the part that came is kept. The
            // start is held to the length of the stream because substr throws on a position beyond
            // its end, which p is when the 701 line itself was cut off.
            if (p + 2048 > bytes.size()) whole = false;
            sectors.push_back(bytes.substr(std::min(p, bytes.size()), 2048));
            p += 2048;
        }
    }
    // Asks for the whole line, while count takes only the beginning, for lines whose figures vary.
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    int count(const std::string& head) const {
        auto starts = [&](const std::string& l) { return l.compare(0, head.size(), head) == 0; };
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), starts));
    }
};

// A command session over a local connection with the process's
// configuration in a temporary root, the data directory of a session and,
// unless asked otherwise, writer 0 held by the test's thread.
class IsoImageTest : public ::testing::Test {
protected:
    // Only the directories are made here. Each test calls start() with its own settings before it
    // uses the server, the medium or the log.
    void SetUp() override {
        root_.dir.mkdir("data");
        root_.dir.mkdir("defaults");
    }

    // settings: further configuration lines.
    void start(const std::string& settings, bool holdWriter = true) {
        // start() may be called again within a test, so the old pieces go first. The writer entry
        // is freed before the server, or the session ending with it could wait for a writer still
        // marked as busy.
        writer_.reset();
        served_.reset();
        configtest::writeFile(root_.configFile(), "logLevel 5\nmkisofsInternalPath " + std::string(kImageTool) +
                                                      "\ndefaultFilesDir " + (root_.dir / "defaults") + "\n" +
                                                      settings);
        log_.reset();  // a capture puts back the log it found
        Config* config = Config::load(root_.configFile());
        log_ = std::make_unique<LogCapture>(5);
        // The address is what a further session hands to -M. The image file lies in the temporary
        // root, outside the data directory, so that an image never takes in itself.
        DeviceRecord& device = config->device(0);
        device.address = "1,0,0";
        device.imageFile = (root_.dir / "writer1.iso").c_str();
        // A test without a writer still gets its entry cleared, so nothing of an earlier test is
        // left in it.
        writer_.emplace(holdWriter ? WriterEntryGuard::RESERVE : WriterEntryGuard::LEAVE_FREE);
        // An image is larger than a socket pair buffers. Without a thread reading along, the
        // server would block in its write while the test waits for it to return.
        served_.emplace(ServerOnSocketPair::ALONG);
        server().setUserName("alice");
        server().job().setTracks({root_.dir / "data"});
    }
    // Ends the connection; everything the client got.
    Received finish() { return Received(served_->finish()); }
    ServerPro& server() const { return served_->server(); }
    MediumInfo& medium() { return writer_->medium(); }
    std::string data(const std::string& name) const { return root_.dir / ("data/" + name); }

    // The arguments buildImageArgs gives the image tool (the process does
    // not run: the program is /bin/true).
    Args argsOf() {
        Process process("/bin/true");
        IsoImage image(server());
        // Building the arguments also works on the data directory: an isolinux.bin is put in place
        // or given its mode here. Some tests call argsOf() for that effect alone.
        image.buildImageArgs(process);
        Args args;
        for (int i = 1; i < process.getArgc(); ++i) args.push_back(process.getArg(i));
        EXPECT_EQ(process.getResult(), 0);
        return args;
    }

    // The order matters at the end of a test: the writer entry is freed first, then the server
    // ends, then the log is put back, and the directory goes last.
    configtest::ConfigRoot root_;
    std::unique_ptr<LogCapture> log_;
    std::optional<ServerOnSocketPair> served_;
    std::optional<WriterEntryGuard> writer_;
};

TEST_F(IsoImageTest, CommandLineOfASessionAndItsContinuation) {
    start("imageOnTheFly off\norganization ACME\n");
    // A fixed start time makes the publisher text predictable. The expected text is formatted by
    // the same function, so the time zone of the machine plays no part.
    server().job().sessionStart = 1000000000;
    server().options().volumeID = "VOL";
    server().options().joliet = 1;
    server().options().rockRidge = 1;
    medium().blank = 0;
    std::string publisher = IsoImage::publisherText(1000000000, "alice", "ACME");
    Args head = {"-disable-deep-relocation",
                 "-joliet",
                 "-follow-links",
                 "-full-iso9660-filenames",
                 "-rational-rock",
                 "-verbose",
                 "-gui",
                 "-o",
                 root_.dir / "writer1.iso",
                 "-volid=VOL",
                 "-preparer=" + kPreparer,
                 "-publisher=" + publisher};
    // The directory of default files comes before the session's data, and both stand after all
    // options, so the continuation of a session has to be put in between.
    Args tail = {root_.dir / "defaults", "."};
    // A next writable address of 0 means there is nothing to continue. Otherwise -C carries the
    // last session's start and the new one's, while -M, which would merge the old contents, is
    // left out when the TOC was blanked or the contents are to be hidden.
    struct Case {
        const char* name;
        int sessionStart, nextWritable;
        int blankTOC, hideContents;
        Args continuation;
    } cases[] = {
        {"first session", 0, 0, 0, 0, {}},
        {"second session", 0, 11400, 0, 0, {"-C", "0,11400", "-M", "1,0,0"}},
        {"second session, blank TOC", 0, 11400, 1, 0, {"-C", "0,11400"}},
        {"second session, contents hidden", 0, 11400, 0, 1, {"-C", "0,11400"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        medium().sessionStart = c.sessionStart;
        medium().nextWritable = c.nextWritable;
        server().options().blankTOC = c.blankTOC;
        server().options().hideContents = c.hideContents;
        Args expected = head;
        expected.insert(expected.end(), c.continuation.begin(), c.continuation.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(argsOf(), expected);
    }
    // on the fly the image goes to the recorder, not into the image file
    medium().typeName = "DVD+R";
    // The record still holds the next writable address 11,400 of the last case, which gave a -C
    // there. That it is missing now is due to the DVD type alone, and the type also overrides the
    // "imageOnTheFly off" of this test.
    Args args = argsOf();
    EXPECT_EQ(std::count(args.begin(), args.end(), "-o"), 0);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-C"), 0);
}

TEST_F(IsoImageTest, BootImageOptions) {
    start("");
    // Two megabytes are no floppy size and less than 10 MB, so the image is booted without
    // emulation.
    std::string image(2 * 1048576, '\0');
    root_.dir.mkdir("data/boot");
    root_.dir.write("data/boot/disk.img", image);
    server().options().bootImage = "boot/disk.img";
    server().options().hfs = 1;
    medium().blank = 1;
    Args args = argsOf();
    Args expected = {"-disable-deep-relocation", "-eltorito-boot=boot/disk.img", "-eltorito-catalog=boot/boot.cat",
                     "-no-emul-boot", "-hfs"};
    // Must stop the test when it fails, as the range compared next would run past the end of a
    // shorter list. Only the beginning is compared; the options behind it are the subject of the
    // command line test.
    ASSERT_GE(args.size(), expected.size());
    EXPECT_EQ(Args(args.begin(), args.begin() + static_cast<long>(expected.size())), expected);
}

// A client's text beginning with "-" never reaches a tool where it could be
// read as an option: the image tool's (and the DVD writer tool's, which
// reads the image tool's options too) get it as option=value in one
// argument; a mail address is refused.
TEST_F(IsoImageTest, ClientTextsBeginningWithADashAreNeverOptions) {
    start("");
    medium().blank = 1;
    root_.dir.mkdir("data/-Zboot");
    // The name of the directory and that of the file both begin with a dash, and the boot catalog,
    // placed beside the image, takes over the directory's name.
    root_.dir.write("data/-Zboot/-M.img", std::string(4096, '\0'));
    struct Case {
        const char* what;
        std::string text;
        std::function<void(ServerPro&, const std::string&)> set;
    } cases[] = {
        {"volume ID", "-Z/tmp/evil", [](ServerPro& s, const std::string& t) { s.options().volumeID = t; }},
        {"boot image", "-Zboot/-M.img", [](ServerPro& s, const std::string& t) { s.options().bootImage = t; }},
        {"write-protection key", "-M/dev/sr0",
         [](ServerPro& s, const std::string& t) { s.options().writeProtectionKey = t; }},
        {"user name", "-o/etc/passwd", [](ServerPro& s, const std::string& t) { s.setUserName(t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Options and user name are put back for each case, the name separately because it belongs
        // to the server and not to the options.
        server().options() = JobOptions();
        server().setUserName("alice");
        c.set(server(), c.text);
        Args args = argsOf();
        bool found = false;
        for (const std::string& arg : args) {
            // Four characters are enough to recognise the text, so it is still found if it was cut
            // or changed further on. All arguments are searched, since one text can turn up in
            // several, as the boot image's directory does in the catalog option.
            size_t at = arg.find(c.text.substr(0, 4));
            if (at == std::string::npos) continue;
            found = true;
            // the text follows "option=" in the same argument
            EXPECT_NE(at, 0u) << arg;
            EXPECT_EQ(arg[0], '-') << arg;
            EXPECT_LT(arg.find('='), at) << arg;
        }
        // Without this the case would pass when the text is in no argument at all.
        EXPECT_TRUE(found) << c.text;
    }
    // The mail program is /bin/true, which accepts anything, so the refusal can only come from the
    // check of the address. A single dash is refused too.
    for (const char* address : {"-oQ/tmp/x", "-t", "-"}) {
        EXPECT_EQ(thrownMessage([&] { Mailer::send("/bin/true", address, "subject", "body"); }),
                  std::string("invalid mail address <") + address + ">");
    }
}

TEST_F(IsoImageTest, IsolinuxBinBecomesARegularCopy) {
    start("");
    medium().blank = 1;
    // This file lies beside the data directory and plays the server's own copy, which the link in
    // the session points to.
    root_.dir.write("isolinux.bin", "BOOTCODE");
    const Args boot = {"-b", "isolinux/isolinux.bin", "-c", "isolinux/boot.cat", "-no-emul-boot", "-boot-load-size",
                       "4",  "-boot-info-table"};
    // Cuts the eight boot arguments out of the list, checks both paths against the expected prefix
    // and then writes them without it, so that one expected list serves both places. A missing or
    // short option group gives an empty list, which never equals it.
    auto bootArgsIn = [](const Args& args, const std::string& prefix) {
        auto at = std::find(args.begin(), args.end(), "-b");
        if (at == args.end() || args.end() - at < 8) return Args();
        Args found(at, at + 8);
        if (found[1] != prefix + "isolinux/isolinux.bin" || found[3] != prefix + "isolinux/boot.cat") return Args();
        found[1] = "isolinux/isolinux.bin";
        found[3] = "isolinux/boot.cat";
        return found;
    };

    // a link to a file of the server: replaced by a copy, the file is untouched
    root_.dir.mkdir("data/isolinux");
    root_.dir.write("data/isolinux/isolinux.cfg", "default linux\n");
    ASSERT_EQ(::symlink((root_.dir / "isolinux.bin").c_str(), data("isolinux/isolinux.bin").c_str()), 0);
    EXPECT_EQ(bootArgsIn(argsOf(), ""), boot);
    struct stat st;
    // lstat looks at the entry itself. With stat a link that was left in place would pass as the
    // regular file it points to.
    ASSERT_EQ(::lstat(data("isolinux/isolinux.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(TempDir::readFile(data("isolinux/isolinux.bin")), "BOOTCODE");
    EXPECT_NE(log_->text().find("boot: " + data("isolinux/isolinux.bin") + " 8 of 8 bytes"), std::string::npos);

    // below boot/ when there is no isolinux directory at the root
    Session::removeRecursive(data("isolinux"));
    root_.dir.mkdir("data/boot");
    root_.dir.mkdir("data/boot/isolinux");
    root_.dir.write("data/boot/isolinux/isolinux.cfg", "default linux\n");
    root_.dir.write("data/boot/isolinux/isolinux.bin", "OWN");
    ::chmod(data("boot/isolinux/isolinux.bin").c_str(), 0600);
    // The session's own file is kept with its contents, and only its mode changes, from 0600 to
    // 0644.
    EXPECT_EQ(bootArgsIn(argsOf(), "boot/"), boot);
    EXPECT_EQ(TempDir::readFile(data("boot/isolinux/isolinux.bin")), "OWN");
    ASSERT_EQ(::stat(data("boot/isolinux/isolinux.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // a linked isolinux directory lies outside the session: never written
    Session::removeRecursive(data("boot"));
    root_.dir.mkdir("outside");
    root_.dir.write("outside/isolinux.cfg", "default linux\n");
    ASSERT_EQ(::symlink((root_.dir / "outside").c_str(), data("isolinux").c_str()), 0);
    Args args = argsOf();
    // The configuration file can be reached through the link, and still there is no boot option
    // and no isolinux.bin written into the directory outside.
    EXPECT_EQ(std::count(args.begin(), args.end(), "-b"), 0);
    EXPECT_NE(::access((root_.dir / "outside/isolinux.bin").c_str(), F_OK), 0);

    // without isolinux.cfg there is no boot disc
    Session::removeRecursive(data("isolinux"));
    args = argsOf();
    EXPECT_EQ(std::count(args.begin(), args.end(), "-b"), 0);
}

// In a session whose links the client stored, the image tool keeps links
// as links and nothing reads what a link names: an isolinux.bin link gets
// the system's file in its place (or none), never the linked file's bytes.
TEST_F(IsoImageTest, AClientsLinksAreNeverFollowed) {
    start("");
    medium().blank = 1;
    Args args = argsOf();
    EXPECT_EQ(std::count(args.begin(), args.end(), "-follow-links"), 1);
    // Marks the links in the session as the client's. That takes -follow-links away and also
    // changes how an isolinux.bin link is treated below.
    server().job().setKeepLinks(true);
    args = argsOf();
    EXPECT_EQ(std::count(args.begin(), args.end(), "-follow-links"), 0);

    root_.dir.write("secret", "NOT FOR THE DISC");
    root_.dir.mkdir("data/isolinux");
    root_.dir.write("data/isolinux/isolinux.cfg", "default linux\n");
    ASSERT_EQ(::symlink((root_.dir / "secret").c_str(), data("isolinux/isolinux.bin").c_str()), 0);
    // Called for what it does to the isolinux directory; the arguments are of no interest here.
    argsOf();
    char target[256] = {};
    // Two outcomes are allowed: the link stays a link, or a file stands in its place that does not
    // hold the secret's text. Which one it is depends on whether the system has an isolinux.bin to
    // put there.
    bool stillLink = ::readlink(data("isolinux/isolinux.bin").c_str(), target, sizeof target - 1) > 0;
    if (!stillLink) {
        EXPECT_NE(TempDir::readFile(data("isolinux/isolinux.bin")), "NOT FOR THE DISC");
    }
    // The secret has 16 bytes, so a copy made through the link would have left this line in the
    // log, as the copy of 8 bytes does in the test before.
    EXPECT_EQ(log_->text().find(data("isolinux/isolinux.bin") + " 16 of 16 bytes"), std::string::npos);
}

TEST_F(IsoImageTest, MakesTheImageFileOrMeasuresIt) {
    if (!haveImageTool()) GTEST_SKIP() << "no " << kImageTool;
    struct Case {
        const char* name;
        bool onTheFly;
    } cases[] = {{"image file", false}, {"measured only", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts anew for each case, with a new configuration, server and writer entry. The data
        // directory stays, and the second case writes the same file again.
        start(c.onTheFly ? "imageOnTheFly on\n" : "imageOnTheFly off\n");
        server().setShowImageToolOutput(true);
        root_.dir.write("data/big.bin", std::string(3000000, 'b'));
        medium().blank = 1;
        IsoImage(server()).run_mkisofs();
        // The entry is still marked as creating the image after the tool has ended; run_mkisofs
        // leaves the next state to its caller.
        EXPECT_EQ(WriterTable::entry(0).state.load(), WriterEntry::CREATING_IMAGE);
        struct stat st;
        bool written = ::stat((root_.dir / "writer1.iso").c_str(), &st) == 0;
        // On the fly there is only a measurement: no file appears, and the size is found in
        // imageSectors. 3,000,000 / 2,048 = 1,464.8 makes 1,465 sectors for the file, to which the
        // file system adds its own.
        if (c.onTheFly) {
            EXPECT_FALSE(written);
            EXPECT_GT(medium().imageSectors, 1465);  // the file alone has 1,465 sectors
        } else {
            ASSERT_TRUE(written);
            EXPECT_EQ(static_cast<long long>(medium().imageKB) * 1024, static_cast<long long>(st.st_size));
            ::unlink((root_.dir / "writer1.iso").c_str());
        }
        // Everything sent is complete only after the connection has ended. The writer entry is
        // held by the test and not by the server, so its medium and percentage can still be read
        // below.
        Received got = finish();
        EXPECT_GT(got.count("MKISOFS "), 3);
        if (!c.onTheFly) {
            EXPECT_TRUE(got.has("HINT KByte " + std::to_string(medium().imageKB / 2)));
            EXPECT_GT(got.count("HINT percentDone "), 0);
            EXPECT_GT(WriterTable::entry(0).percent.load(), 0);
        }
    }
}

TEST_F(IsoImageTest, AFailingToolIsNoImage) {
    if (!haveImageTool()) GTEST_SKIP() << "no " << kImageTool;
    // The real tool is given an option it does not know and refuses to run, so the failure comes
    // from its result and not from a missing program.
    start("mkisofsArgs -no-such-option\n");
    medium().blank = 1;
    EXPECT_EQ(thrownMessage([&] { IsoImage(server()).run_mkisofs(); }), "can't make CD-image");
    // no image at all is no success either
    server().countCommand();
    EXPECT_EQ(thrownMessage([&] { IsoImage(server(), nullptr).createISOImage(); }), "can't make CD-image");
    // The failure is thrown before the closing reply, so the client must not have been told of a
    // success.
    EXPECT_FALSE(finish().has("OK cdrecord success"));
}

TEST_F(IsoImageTest, NeedsAWriterAndASession) {
    // The writer entry is left free. The plain constructor insists on a writer held by the calling
    // thread, while the form with nullptr does without one and gets as far as finding that there
    // is nothing to write.
    start("", false);
    EXPECT_EQ(thrownMessage([&] { IsoImage image(server()); }), "Internal error: Has no writer");
    server().job().setTracks({});
    EXPECT_EQ(thrownMessage([&] { IsoImage(server(), nullptr).createISOImage(); }), "empty session");
}

TEST_F(IsoImageTest, StreamsTheImageWithoutThePlaceholders) {
    if (!haveImageTool()) GTEST_SKIP() << "no " << kImageTool;
    start("imageOnTheFly off\n", false);
    // Exactly one sector of text, so the file fills a sector without padding and can be found by
    // comparing whole sectors.
    std::string pattern;
    for (int i = 0; i < 2048; ++i) pattern += static_cast<char>('a' + i % 26);
    root_.dir.write("data/a.txt", pattern);
    // The marker names the size of the file itself. 5,000 bytes take up three sectors of 2,048,
    // and those are replaced by a single 702 line that carries the size and the word.
    std::string placeholder = "///... 5000 remote%20file *";
    placeholder.resize(5000, '\0');
    root_.dir.write("data/remote.bin", placeholder);
    server().countCommand();
    IsoImage(server(), nullptr).createISOImage();
    Received got = finish();

    // The lines are addressed by index from here on, so a shorter answer has to end the test.
    ASSERT_GE(got.lines.size(), 4u);
    EXPECT_EQ(got.lines[0], "HINT writer reserved");
    EXPECT_EQ(got.lines[1], "HINT CD detected");
    EXPECT_EQ(got.lines[2], "HINT making image");
    EXPECT_EQ(got.lines.back(), "OK cdrecord success");
    EXPECT_TRUE(got.whole);
    EXPECT_EQ(got.count("702 "), 1);
    EXPECT_TRUE(got.has("702 5000 remote%20file"));
    EXPECT_EQ(std::count(got.sectors.begin(), got.sectors.end(), pattern), 1);
    // the sectors are numbered over the whole image; the placeholder's
    // three are not sent
    std::vector<long> numbers;
    // The 11 characters of the head are skipped to read the number. The count runs on over sectors
    // that are not sent, so the last number is higher than the number of sectors received by just
    // the placeholder's three.
    for (const std::string& line : got.lines)
        if (line.compare(0, 11, "701 sector ") == 0) numbers.push_back(std::stol(line.substr(11)));
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_EQ(static_cast<long>(numbers.size()) + 3, numbers.back());
    // the sector after the volume descriptors' primary one names the volume
    EXPECT_NE(got.sectors[16].find(kPreparer), std::string::npos);
    // An ISO 9660 image keeps its first 16 sectors free and has the primary volume descriptor in
    // the next, at index 16. Its byte 0 is the type, and the five after it are the standard's
    // mark.
    EXPECT_EQ(got.sectors[16].compare(1, 5, "CD001"), 0);
}

// The write calls of the calling thread so far (-1 where the kernel keeps
// no count); a process's count takes in its children's once they are
// reaped, the image tool's among them.
long long writeCalls() {
    // Read for the calling thread alone, so the writes of other threads in the test program do not
    // disturb the difference between two calls.
    std::string io = TempDir::readFile("/proc/thread-self/io");
    size_t at = io.find("syscw: ");
    return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

// An image goes out in pieces of many sectors, not a write or two per
// sector; its bytes are those of the tool's image all the same.
TEST_F(IsoImageTest, StreamsManySectorsPerWrite) {
    if (!haveImageTool()) GTEST_SKIP() << "no " << kImageTool;
    if (writeCalls() < 0) GTEST_SKIP() << "no count of write calls in /proc/thread-self/io";
    start("imageOnTheFly off\n", false);
    std::string content(8 << 20, '\0');
    // The bytes change from one sector to the next, so a sector that was lost or swapped with its
    // neighbour breaks the one long match that is asked for below. A file of equal bytes would
    // hide that.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
    root_.dir.write("data/big.bin", content);
    server().countCommand();
    long long before = writeCalls();
    IsoImage(server(), nullptr).createISOImage();
    // Taken before finish(), so that what is written while the connection closes is not counted.
    long long calls = writeCalls() - before;
    Received got = finish();
    EXPECT_TRUE(got.whole);
    // The 8 MB file alone fills 4,096 sectors, and the file system around it must add some more.
    ASSERT_GT(got.sectors.size(), content.size() / 2048);
    std::string image;
    for (const std::string& sector : got.sectors) image += sector;
    EXPECT_NE(image.find(content), std::string::npos) << "the file's bytes in one piece";
    // Allows less than one write for eight sectors: an image of 4,400 sectors has to go out in
    // fewer than 550 calls, the tool's own included.
    EXPECT_LT(calls, static_cast<long long>(got.sectors.size() / 8)) << got.sectors.size() << " sectors";
}

TEST_F(IsoImageTest, TransferLimitRefusesTheFirstDataSector) {
    if (!haveImageTool()) GTEST_SKIP() << "no " << kImageTool;
    // With a limit of 0 the first sector is already too much. The refusal is thrown to the caller,
    // and no 701 line may have gone out before it.
    start("transferLimitMB 0\n", false);
    root_.dir.write("data/a.txt", "text");
    EXPECT_EQ(thrownMessage([&] { IsoImage(server(), nullptr).createISOImage(); }),
              "The transfer of image files is currently limited by the owner of the server to 0 MB!");
    Received got = finish();
    EXPECT_EQ(got.count("701 "), 0);
}

}  // namespace
