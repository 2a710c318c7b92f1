// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include "../../tools/rootgate/testing/ChildRun.h"
#include "../../tools/rootgate/testing/HelperTestRoot.h"

namespace {

// Starts the built root gate as a child process and checks its exit status, its messages and the
// files or device nodes it leaves behind. The fixture owns a temporary root; gate() runs the
// program against that root and gateOnSystem() against the real system, and both store the text in
// output_ for the checks that follow. The tests expect one status scheme: 0 for success, 1 for a
// failed operation, 2 for bad arguments or input, 3 for a refused caller, setting or device, 4 for
// a cancelled run. A derived fixture adds PAM services and a password script.
const std::string kGate = SPINDRAKE_BUILD_DIR "/bin/KVXrootGate";

bool runsAsRoot() {
    return getuid() == 0;
}

// The root gate with a temporary root whose settings allow the test user.
class RootGateTest : public ::testing::Test {
protected:
    // Naming the test user as daemonUser lets the caller check pass, so a refusal in a test comes
    // from what that test changes. Tests of the caller check overwrite this file.
    void SetUp() override { root_.writeSettings("daemonUser = " + root_.userName() + "\npamService = kvxtest\n"); }

    // Runs the gate in test mode.
    int gate(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), kGate);
        ChildRun run(args);
        // Test mode and input must both be set before wait(), which needs the finished setup.
        root_.inTestMode(run).input(input);
        int result = run.wait();
        // Each run replaces output_, so its text must be checked before the next call.
        output_ = run.output();
        return result;
    }
    // Runs the gate on the real system as the test's own user (root).
    int gateOnSystem(std::vector<std::string> args) {
        // Without inTestMode() the gate works on the real system with the rights of the test
        // process. Each call in these tests therefore comes after a runsAsRoot() check.
        args.insert(args.begin(), kGate);
        ChildRun run(args);
        int result = run.wait();
        output_ = run.output();
        return result;
    }
    // A block device node below the temporary root, owned by owner.
    std::string blockDevice(const std::string& name, unsigned maj, unsigned min, uid_t owner, mode_t mode) {
        std::string path = root_.path() + "/" + name;
        if (mknod(path.c_str(), S_IFBLK | mode, makedev(maj, min)) != 0) return "";
        // mknod() applies the umask, so the mode is set again: under umask 077 a wanted 0440 would
        // otherwise end as 0400. An empty result tells the caller to skip, as some systems refuse
        // device nodes even to root.
        if (chown(path.c_str(), owner, 0) != 0 || chmod(path.c_str(), mode) != 0) return "";
        return path;
    }
    static struct stat statOf(const std::string& path) {
        // A failed stat() leaves zeros here instead of random stack contents, so a check for a
        // mode such as 0600 then fails reliably.
        struct stat st = {};
        stat(path.c_str(), &st);
        return st;
    }

    HelperTestRoot root_;
    std::string output_;
};

TEST_F(RootGateTest, RejectsUnknownModesAndBadArguments) {
    // Modes without operands reject extra words, and -prepareDevice wants exactly one absolute
    // dev= and one numeric uid=. A repeated key is an error too; the last one does not win.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-foo"},
        {"pam"},
        {"-listIDEDevices", "extra"},
        {"-scsi", "extra"},
        {"-pam", "service=other"},
        {"-prepareDevice"},
        {"-prepareDevice", "dev=/dev/sr0"},
        {"-prepareDevice", "uid=0"},
        {"-prepareDevice", "dev=/dev/sr0", "uid=abc"},
        {"-prepareDevice", "dev=/dev/sr0", "uid=-1"},
        {"-prepareDevice", "dev=/dev/sr0", "uid=1", "uid=2"},
        {"-prepareDevice", "dev=sr0", "uid=1"},
        {"-prepareDevice", "dev=", "uid=1"},
        {"-prepareDevice", "dev=/dev/sr0", "uid=1", "speed=4"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(2, gate(args));
        EXPECT_NE(std::string::npos, output_.find("KVXrootGate: ")) << output_;
    }
}

TEST_F(RootGateTest, RefusesCallersOtherThanTheDaemonUser) {
    // The first name belongs to a real account other than the test user, the second to no account
    // at all. An unknown name must lead to a refusal, not to a skipped check.
    const std::vector<std::string> settings = {"daemonUser = root\n", "daemonUser = kvxnosuchuser\n"};
    for (const std::string& text : settings) {
        SCOPED_TRACE(text);
        root_.writeSettings(text);
        for (const char* mode : {"-listIDEDevices", "-scsi", "-pam"}) {
            // All three modes get a complete name and password, so status 3 from -pam shows that
            // the caller is refused before any login result counts.
            EXPECT_EQ(3, gate({mode}, "alice\ns3cret\n"));
            EXPECT_NE(std::string::npos, output_.find("may not use this program")) << output_;
            EXPECT_EQ(std::string::npos, output_.find("authenticated")) << output_;
        }
    }
}

TEST_F(RootGateTest, OnTheSystemOnlyRootAndTheDaemonUserMayCall) {
    if (!runsAsRoot()) GTEST_SKIP() << "needs root to run the gate as another user";
    // A missing account gives a null pointer and the test goes on. Only when the account is the
    // test user itself would the refusal below be wrong to expect.
    struct passwd* daemon = getpwnam("spindrak");
    if (daemon && daemon->pw_uid == root_.uid()) GTEST_SKIP() << "the test user is the daemon user";
    ChildRun run({kGate, "-listIDEDevices"});
    // This run has another user but no test root, so the system's own settings decide.
    run.asUser(root_.uid(), root_.gid());
    EXPECT_EQ(3, run.wait());
    EXPECT_NE(std::string::npos, run.output().find("may not use this program")) << run.output();
    EXPECT_EQ(0, gateOnSystem({"-listIDEDevices"})) << output_;
}

TEST_F(RootGateTest, RefusesUnsafeSettingsAndPrivilegedTestRoots) {
    // The first two rows have well-formed text and fail by their mode, which lets group or others
    // write; the last three have mode 0644 and fail by their text.
    const struct {
        const char* text;
        mode_t mode;
        const char* message;
    } cases[] = {
        {"daemonUser = x\n", 0666, "writable by nobody else"},
        {"daemonUser = x\n", 0664, "writable by nobody else"},
        {"pamServic = kvxtest\n", 0644, "unknown key"},
        {"pamService = ../../tmp/evil\n", 0644, "bad value"},
        {"daemonUser\n", 0644, "key = value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        root_.write(HelperTestRoot::kSettings, c.text, c.mode);
        EXPECT_EQ(3, gate({"-listIDEDevices"}));
        // A refused caller also gets status 3, so only the message proves which rule stopped the
        // gate.
        EXPECT_NE(std::string::npos, output_.find(c.message)) << output_;
    }
    std::string real = root_.path() + "/real.conf";
    rename((root_.path() + HelperTestRoot::kSettings).c_str(), real.c_str());
    ASSERT_EQ(0, symlink(real.c_str(), (root_.path() + HelperTestRoot::kSettings).c_str()));
    EXPECT_EQ(3, gate({"-listIDEDevices"}));

    if (!runsAsRoot()) return;
    // The test root is named directly through the environment, so the gate keeps root's rights and
    // has to reject the variable itself.
    ChildRun asRoot({kGate, "-scsi"});
    asRoot.env("SPINDRAKE_TEST_ROOT", root_.path());
    EXPECT_EQ(3, asRoot.wait());
    EXPECT_NE(std::string::npos, asRoot.output().find("not accepted in a privileged run")) << asRoot.output();

    // Installed setuid root, run by the test user who names a test root.
    std::string installed = root_.path() + "/KVXrootGate";
    {
        // The inner block closes the copy before it is run: buffered bytes reach the file, and
        // Linux refuses to execute a file that is still open for writing.
        std::ifstream in(kGate, std::ios::binary);
        std::ofstream out(installed, std::ios::binary);
        out << in.rdbuf();
    }
    struct statvfs fs;
    ASSERT_EQ(0, statvfs(installed.c_str(), &fs));
    // On a nosuid mount the kernel ignores the set-user-id bit, so the copy would run as a plain
    // user and the check below would prove nothing.
    if (fs.f_flag & ST_NOSUID) GTEST_SKIP() << "set-user-id programs do not work in /tmp here";
    ASSERT_EQ(0, chmod(installed.c_str(), 04755));
    ChildRun setuid({installed, "-scsi"});
    // Here the real user is the test user while the effective user is root, unlike the run above
    // where both are root.
    root_.inTestMode(setuid);
    EXPECT_EQ(3, setuid.wait());
    EXPECT_NE(std::string::npos, setuid.output().find("not accepted in a privileged run")) << setuid.output();
}

TEST_F(RootGateTest, PrepareDeviceRefusesWhatIsNotACdDrive) {
    std::string regular = root_.write("/image.iso", "data", 0600);
    std::string link = root_.path() + "/cdrom";
    ASSERT_EQ(0, symlink("/etc/shadow", link.c_str()));
    struct stat shadowBefore = statOf("/etc/shadow");
    const std::string uid = "uid=" + std::to_string(root_.uid());
    // The list covers a system file, the caller's own file, a link, a character device, a
    // directory and a missing path. Their reasons differ, so the checks ask for any nonzero
    // status.
    for (const std::string& device : {std::string("/etc/shadow"), regular, link, std::string("/dev/null"), root_.path(),
                                      std::string("/nonexistent/sr0")}) {
        SCOPED_TRACE(device);
        // The uid is the caller's own, so the rule about preparing devices for others cannot cause
        // this refusal.
        EXPECT_NE(0, gate({"-prepareDevice", "dev=" + device, uid}));
        EXPECT_NE(std::string::npos, output_.find("KVXrootGate: ")) << output_;
        if (runsAsRoot()) {
            // With full rights; uid 0 keeps /etc/shadow as it is even if the gate failed to refuse.
            EXPECT_NE(0, gateOnSystem({"-prepareDevice", "dev=" + device, device == regular ? uid : "uid=0"}));
            EXPECT_NE(std::string::npos, output_.find("KVXrootGate: ")) << output_;
        }
    }
    struct stat shadowAfter = statOf("/etc/shadow");
    EXPECT_EQ(shadowBefore.st_uid, shadowAfter.st_uid);
    EXPECT_EQ(shadowBefore.st_mode, shadowAfter.st_mode);
    EXPECT_EQ(root_.uid(), statOf(regular).st_uid);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    EXPECT_EQ(0600u, statOf(regular).st_mode & 07777);
}

TEST_F(RootGateTest, PrepareDeviceGivesACdDriveOnlyToTheCallerItself) {
    // One more than the caller's id is enough to be foreign. Status 3 is expected whether or not
    // the machine has a /dev/sr0.
    EXPECT_EQ(3, gate({"-prepareDevice", "dev=/dev/sr0", "uid=" + std::to_string(root_.uid() + 1)}));
    EXPECT_NE(std::string::npos, output_.find("may only prepare devices for itself")) << output_;
}

TEST_F(RootGateTest, PrepareDeviceGivesACdDriveToTheDaemonUser) {
    if (!runsAsRoot()) GTEST_SKIP() << "device nodes need root";
    // On Linux, major 11 belongs to SCSI CD-ROM drives and major 8 to SCSI disks. Both nodes start
    // with the same owner and mode, so only the device number separates them.
    std::string drive = blockDevice("sr0", 11, 0, 0, 0440);
    std::string disk = blockDevice("sda", 8, 0, 0, 0440);
    if (drive.empty() || disk.empty()) GTEST_SKIP() << "cannot create device nodes here";
    std::string link = root_.path() + "/cdrom";
    ASSERT_EQ(0, symlink(drive.c_str(), link.c_str()));

    // A link to a drive is accepted and the change lands on its target, while a link to a file
    // that is no drive is refused in the test above.
    EXPECT_EQ(0, gateOnSystem({"-prepareDevice", "dev=" + link, "uid=65534"})) << output_;
    EXPECT_EQ(65534u, statOf(drive).st_uid);
    // The owner gains write permission and the other bits stay: 0440 becomes 0640.
    EXPECT_EQ(0640u, statOf(drive).st_mode & 07777);

    EXPECT_EQ(3, gateOnSystem({"-prepareDevice", "dev=" + disk, "uid=65534"}));
    EXPECT_NE(std::string::npos, output_.find("is not a CD/DVD drive")) << output_;
    EXPECT_EQ(0u, statOf(disk).st_uid);
}

TEST_F(RootGateTest, PrepareDeviceKnowsCdDrivesBySysfs) {
    if (!runsAsRoot()) GTEST_SKIP() << "device nodes need root";
    // The numbers must match the 259:7 directory written below. The test user owns the node
    // because the gate runs without root's rights in test mode, and only an owner may then change
    // the mode.
    std::string node = blockDevice("drive", 259, 7, root_.uid(), 0400);
    if (node.empty()) GTEST_SKIP() << "cannot create device nodes here";
    const std::string uid = "uid=" + std::to_string(root_.uid());
    const struct {
        const char* file;
        const char* content;
        int result;
    } cases[] = {
        {"type", "0\n", 3},       // a disk
        {"media", "disk\n", 3},   // an IDE disk
        {"type", "5\n", 0},       // a SCSI CD/DVD drive
        {"media", "cdrom\n", 0},  // an IDE CD/DVD drive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.content);
        std::string entry = root_.makeDirectory("/sys/dev/block/259:7/device");
        // Both files go before each row, or the type 5 of the third row would still be there to
        // decide the fourth. Where a file does not exist, the failed unlink() does no harm.
        unlink((entry + "/type").c_str());
        unlink((entry + "/media").c_str());
        root_.write(std::string("/sys/dev/block/259:7/device/") + c.file, c.content);
        // A successful row leaves 0600, so the mode is reset for the next one to show its own
        // effect.
        chmod(node.c_str(), 0400);
        EXPECT_EQ(c.result, gate({"-prepareDevice", "dev=" + node, uid})) << output_;
        EXPECT_EQ(c.result == 0 ? 0600u : 0400u, statOf(node).st_mode & 07777);
    }
}

TEST_F(RootGateTest, ListIdeDevicesPrintsTheKernelsDrives) {
    // A system without /proc/ide is no error: the list is just empty.
    EXPECT_EQ(0, gate({"-listIDEDevices"}));
    EXPECT_EQ("", output_);

    // The drives are written out of order, hdc before hda, to show that the output is sorted. hdd
    // has no driver file and is listed as unknown; ide0 and the plain file drivers are no drives
    // and must not appear.
    root_.write("/proc/ide/hdc/media", "cdrom\n");
    root_.write("/proc/ide/hdc/driver", "ide-cdrom version 4.61\n");
    root_.write("/proc/ide/hda/media", "disk\n");
    root_.write("/proc/ide/hda/driver", "ide-disk version 1.18\n");
    root_.write("/proc/ide/hdd/media", "cdrom\n");
    root_.write("/proc/ide/ide0/config", "x\n");
    root_.write("/proc/ide/drivers", "ide-cdrom version 4.61\n");
    EXPECT_EQ(0, gate({"-listIDEDevices"}));
    // Only the first word of a driver file is printed: "ide-cdrom version 4.61" gives ide-cdrom.
    EXPECT_EQ("/dev/hda disk ide-disk\n/dev/hdc cdrom ide-cdrom\n/dev/hdd cdrom unknown\n", output_);
}

TEST_F(RootGateTest, ScsiRescansEveryHost) {
    EXPECT_EQ(0, gate({"-scsi"}));
    EXPECT_EQ("no SCSI hosts to rescan\n", output_);

    std::string host0 = root_.write("/sys/class/scsi_host/host0/scan", "");
    std::string host12 = root_.write("/sys/class/scsi_host/host12/scan", "");
    // This entry has a scan file but no host name, so it must stay untouched.
    std::string other = root_.write("/sys/class/scsi_host/power/scan", "");
    EXPECT_EQ(0, gate({"-scsi"})) << output_;
    EXPECT_EQ("rescanned SCSI host0\nrescanned SCSI host12\n", output_);
    for (const std::string& scan : {host0, host12}) {
        std::ifstream in(scan);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The three dashes are the kernel's wildcards for channel, target and LUN.
        EXPECT_EQ("- - -", text);
    }
    EXPECT_EQ(0, statOf(other).st_size);

    // A directory in place of the scan file cannot be opened for writing, which forces a failure
    // for this host.
    root_.makeDirectory("/sys/class/scsi_host/host3/scan");
    EXPECT_EQ(1, gate({"-scsi"}));
    EXPECT_NE(std::string::npos, output_.find("cannot rescan SCSI host3")) << output_;
}

// PAM with a service of the test's own: the password is checked by a script
// that pam_exec hands it to.
class RootGatePamTest : public RootGateTest {
protected:
    void SetUp() override {
        RootGateTest::SetUp();
        // pam_exec passes the password on standard input, and the exit status of the script's last
        // test is the verdict. Mode 0755 makes the script executable.
        std::string check = root_.write("/check-password", "#!/bin/sh\nread -r pw\n[ \"$pw\" = \"s3cret\" ]\n", 0755);
        root_.write("/etc/pam.d/kvxtest",
                    "auth required pam_exec.so expose_authtok quiet " + check + "\naccount required pam_permit.so\n");
        // Any password passes the auth step here, so a refusal can only come from the account
        // step.
        root_.write("/etc/pam.d/kvxdeny", "auth required pam_permit.so\naccount required pam_deny.so\n");
    }
};

TEST_F(RootGatePamTest, AuthenticatesOnlyTheRightPassword) {
    EXPECT_EQ(0, gate({"-pam"}, "alice\ns3cret\n")) << output_;
    EXPECT_NE(std::string::npos, output_.find("authenticated")) << output_;
    EXPECT_EQ(std::string::npos, output_.find("s3cret")) << output_;

    // Status 1 means that PAM refused a complete input, and an empty password line still counts as
    // complete. Status 2 means that the input itself is unusable: a missing line, an empty name or
    // a control character in the name.
    const struct {
        const char* input;
        int result;
    } failures[] = {
        {"alice\nwrong\n", 1}, {"alice\ns3cret-and-more\n", 1}, {"alice\n\n", 1}, {"alice\n", 2}, {"", 2},
        {"\ns3cret\n", 2},     {"al\x01ice\ns3cret\n", 2},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.input);
        EXPECT_EQ(f.result, gate({"-pam"}, f.input));
        // This is a substring search, so no failure message may contain the word in any phrase.
        EXPECT_EQ(std::string::npos, output_.find("authenticated")) << output_;
        EXPECT_NE(std::string::npos, output_.find("KVXrootGate: PAM: ")) << output_;
    }
}

TEST_F(RootGatePamTest, UsesTheConfiguredServiceAndItsAccountCheck) {
    root_.writeSettings("daemonUser = " + root_.userName() + "\npamService = kvxdeny\n");
    // The password is right and kvxtest would accept it, so status 1 shows that the configured
    // service is used.
    EXPECT_EQ(1, gate({"-pam"}, "alice\ns3cret\n"));
    EXPECT_NE(std::string::npos, output_.find("PAM: login refused")) << output_;
    EXPECT_EQ(std::string::npos, output_.find("authenticated")) << output_;

    root_.writeSettings("daemonUser = " + root_.userName() + "\npamService = kvxmissing\n");
    EXPECT_EQ(1, gate({"-pam"}, "alice\ns3cret\n"));
    EXPECT_EQ(std::string::npos, output_.find("authenticated")) << output_;
}

TEST_F(RootGatePamTest, CancelMarkerEndsAWaitingRun) {
    ChildRun run({kGate, "-pam"});
    // With its input open but empty, the gate has to wait; at end of input it would stop with
    // status 2.
    root_.inTestMode(run).keepInputOpen();
    pid_t pid = run.start();
    ASSERT_GT(pid, 0);
    // The marker's name carries the process id, such as /tmp/KVXcancel-4711 for process 4711, so
    // the gate must be started first. It lies in the real /tmp, not in the test root.
    std::string marker = "/tmp/KVXcancel-" + std::to_string(pid);
    int fd = open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    root_.own(marker, 0644);
    EXPECT_EQ(4, run.wait());
    EXPECT_NE(std::string::npos, run.output().find("KVXrootGate: cancelled")) << run.output();
    EXPECT_NE(0, access(marker.c_str(), F_OK)) << "the marker is removed";
    // Cleans up if the check above failed; otherwise the file is already gone.
    unlink(marker.c_str());
}

}  // namespace
