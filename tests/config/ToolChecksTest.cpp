// SPDX-License-Identifier: GPL-2.0-or-later
#include <cctype>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ConfigTestSupport.h"
#include "config/Config.h"
#include "config/FileAccess.h"
#include "core/MutexLock.h"
#include "config/FileScan.h"
#include "config/ToolChecks.h"
#include "config/ToolRun.h"

using configtest::ConfigRoot;
using configtest::writeFile;

namespace {

constexpr uid_t kDaemonUid = 4242;  // "testuser" of the test accounts files
constexpr gid_t kDaemonGid = 4343;  // "testgroup"
constexpr uid_t kStranger = 54321;  // no account has it
// Passed as the second argument of ConfigRoot::read for a daemon that runs as an ordinary user. An
// empty string in its place gives a daemon that runs as root.
const char* const kDaemonUser = "user testuser\ngroup testgroup\n";

// The message and hint of the Exception* that fn throws.
struct Fault {
    // This start value stays when nothing is thrown, so a test compares with it to say that a
    // check passed. An exception with an empty message would still be told apart.
    std::string message = "<no exception>";
    std::string hint;
};

// The checks throw pointers, so the handler has to take care of the object: an ExceptionPtr holds
// it while message and hint are copied out. Anything thrown that is not an Exception* passes
// through and fails the test.
template <typename Fn>
Fault faultOf(Fn fn) {
    Fault fault;
    try {
        fn();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        fault.message = e->message();
        fault.hint = e->hint();
    }
    return fault;
}

std::string script(const std::string& body) {
    return "#!/bin/sh\n" + body;
}

// Shell commands that print output and end with exitCode.
std::string say(const std::string& output, int exitCode = 0) {
    // The quoted delimiter keeps the shell from expanding anything, so dollar signs, backslashes
    // and backquotes in the output arrive unchanged. For empty output cat is left out altogether,
    // since the here-document would otherwise print one empty line and the tool would no longer be
    // silent.
    std::string body;
    if (!output.empty()) body += "cat <<'END_OF_OUTPUT'\n" + output + "\nEND_OF_OUTPUT\n";
    return body + "exit " + std::to_string(exitCode) + "\n";
}

// A script that prints output and ends with exitCode.
std::string printing(const std::string& output, int exitCode = 0) {
    // The commands of say come without the "#!" line so that a test can put lines of its own
    // between the two, as the resmgr and -help scripts do.
    return script(say(output, exitCode));
}

// Writes an executable script; returns its path.
std::string tool(const std::string& path, const std::string& script, mode_t mode = 0755) {
    // The mode is set after the file has been written, free of the umask. Tests call this
    // repeatedly with the same path to replace one fake tool by the next.
    writeFile(path, script);
    ::chmod(path.c_str(), mode);
    return path;
}

// lchown changes a symbolic link itself and not its target; the link tests need links of the
// daemon user that point to a stranger's directory. A failing ASSERT leaves only this helper, so
// the calling test is marked as failed but goes on.
void own(const std::string& path, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

}  // namespace

// ---------------------------------------------------------------- tool runs

TEST(ToolCheckRun, CollectsStandardOutputAndErrorAndTheResult) {
    ConfigRoot root;
    // Both streams end up in one list, in the order in which the script wrote them, and the exit
    // status 3 is returned as the result instead of being treated as an error.
    std::string path = tool(root.dir / "bin/both", "#!/bin/sh\necho out\necho err >&2\nexit 3\n");
    ToolRun run = ToolRun::run(path, {"-version"});
    EXPECT_EQ(run.lines(), (std::vector<std::string>{"out", "err"}));
    EXPECT_EQ(run.result(), 3);

    // A program that cannot be started does not throw either. It shows as no lines together with
    // the result 128, which callers have to check for themselves.
    ToolRun missing = ToolRun::run(root.dir / "bin/none", {"-version"});
    EXPECT_TRUE(missing.lines().empty());
    EXPECT_EQ(missing.result(), 128);
}

TEST(ToolCheckRun, AHangingToolEndsInATimeoutAndAFloodIsCut) {
    ConfigRoot root;
    // The first script never writes. The second writes a line and then gives up its output, so the
    // reader sees the end of the output long before the process ends; the time limit has to cover
    // the wait for the exit as well. With exec, sleep replaces the shell, so no child is left
    // behind when the process is ended.
    struct Case {
        const char* name;
        const char* script;
    } hanging[] = {
        {"silent", "#!/bin/sh\nexec sleep 60\n"},
        {"closed", "#!/bin/sh\necho started\nexec >/dev/null 2>&1\nexec sleep 60\n"},
    };
    for (const Case& c : hanging) {
        std::string path = tool(root.dir / (std::string("bin/") + c.name), c.script);
        // The third argument is the hint that the timeout exception carries, the fourth the limit
        // in seconds, kept at 1 so that the test does not wait for the 60 seconds of the sleep.
        Fault fault = faultOf([&] { ToolRun::run(path, {"-version"}, "/config/error/x.html", 1); });
        EXPECT_EQ(fault.message, "Timeout running " + path + " -version (no end within 1 seconds)") << c.name;
        EXPECT_EQ(fault.hint, "/config/error/x.html");
    }
    // yes prints without end, so run has to stop by itself at kMaxLines. The result differs from
    // 0, so a run that was cut cannot pass for a successful one.
    std::string flood = tool(root.dir / "bin/flood", "#!/bin/sh\nexec yes\n");
    ToolRun run = ToolRun::run(flood, {});
    EXPECT_EQ(run.lines().size(), ToolRun::kMaxLines);
    EXPECT_NE(run.result(), 0);
}

// ---------------------------------------------------------------- tools and files

TEST(ToolCheckTool, ExistenceOwnCopiesAndRootRights) {
    ConfigRoot root;
    std::string tools = root.dir / "tools";
    std::string plain = tool(tools + "/plain", printing("x"));
    std::string viaGroup = tool(tools + "/viaGroup", printing("x"));
    std::string wrongGroup = tool(tools + "/wrongGroup", printing("x"));
    std::string viaOthers = tool(tools + "/viaOthers", printing("x"));
    std::string notRoots = tool(tools + "/notRoots", printing("x"));
    // Owners are changed before the modes because on Linux a chown clears the setuid bit of an
    // executable. viaGroup is then open to testgroup through 04750, while wrongGroup has the same
    // mode without that group, so the daemon user cannot execute it. viaOthers lets everybody
    // execute it. notRoots has the setuid bit too, but belongs to testuser and so gives no root
    // rights.
    own(viaGroup, 0, kDaemonGid);
    ::chmod(viaGroup.c_str(), 04750);
    ::chmod(wrongGroup.c_str(), 04750);
    ::chmod(viaOthers.c_str(), 04755);
    own(notRoots, kDaemonUid, 0);
    ::chmod(notRoots.c_str(), 04755);
    const int kRecorder = ToolChecks::kOwnCopy | ToolChecks::kDriveAccess;
    // The advice keeps the order chown, then chmod, for the same reason: the other way round the
    // setuid bit of 4750 would be lost again.
    std::string rootHint = "Try\n<ul>\n<li>run<br>[chown root.testgroup " + plain + "<br>\nchmod 4750 " + plain +
                           "]</li></ul>";
    // The config lines choose the path, and the flags say what is demanded of the tool. An empty
    // hint is not compared, which matters for wrongGroup and notRoots, where only the message is
    // fixed. A slash behind the path of a file does no harm: "plain/" passes like "plain".
    struct Case {
        std::string config;
        bool daemonUser;  // false: the daemon runs as root
        const char* tool;
        int flags;
        std::string message, hint;
    } cases[] = {
        {"growisofsPath " + tools + "/none\n", false, "growisofs", 2,
         "The tool growisofs (growisofsPath " + tools + "/none) does not exist", "/config/tools.html#growisofsPath"},
        {"growisofsPath " + plain + "/\n", false, "growisofs", 2, "<no exception>", ""},
        {"mkisofsInternalPath " + tools + "/none\n", false, "mkisofs", 1,
         "Cannot read the required tool " + tools + "/none", "/config/error/mkisofs.html"},
        {"cdrecordInternalPath " + plain + "\n", false, "cdrecord", kRecorder, "<no exception>", ""},
        {"cdrecordInternalPath " + plain + "\n", true, "cdrecord", kRecorder, "Cannot run " + plain + " as root",
         rootHint},
        {"cdrecordInternalPath " + viaGroup + "\n", true, "cdrecord", kRecorder, "<no exception>", ""},
        {"cdrecordInternalPath " + wrongGroup + "\n", true, "cdrecord", kRecorder,
         "Cannot run " + wrongGroup + " as root", ""},
        {"cdrecordInternalPath " + viaOthers + "\n", true, "cdrecord", kRecorder, "<no exception>", ""},
        {"cdrecordInternalPath " + notRoots + "\n", true, "cdrecord", kRecorder, "Cannot run " + notRoots + " as root",
         ""},
        {"setSchedulerPath " + plain + "\n", true, "setScheduler", 4, "Cannot run " + plain + " as root", rootHint},
        {"growisofsPath " + plain + "\n", true, "growisofs", 2, "<no exception>", ""},
        // the image tool and the verifier are ordinary programs for a daemon user
        {"mkisofsInternalPath " + plain + "\n", true, "mkisofs", ToolChecks::kOwnCopy, "<no exception>", ""},
        {"verifyPath " + plain + "\n", true, "verify", 0, "<no exception>", ""},
        // the simulation runs its dummies without own copies or root rights
        {"simulation on\ncdrecordSimulationPath " + tools + "/none\n", true, "cdrecord", kRecorder,
         "The tool cdrecord (cdrecordSimulationPath " + tools + "/none) does not exist",
         "/config/tools.html#cdrecordSimulationPath"},
        {"simulation on\ncdrecordSimulationPath " + plain + "\ncdrecordInternalPath " + tools + "/none\n", true,
         "cdrecord", kRecorder, "<no exception>", ""},
    };
    for (const Case& c : cases) {
        auto config = root.read(c.config, c.daemonUser ? kDaemonUser : "");
        ::unlink(root.rootFile().c_str());
        // The configuration must have been read without an error, so that the fault compared below
        // can only come from checkTool.
        ASSERT_EQ(config->errorState(), 0) << config->errorMessage();
        Fault fault = faultOf([&] { ToolChecks(*config).checkTool(c.tool, c.flags); });
        EXPECT_EQ(fault.message, c.message) << c.config;
        if (!c.hint.empty()) {
            EXPECT_EQ(fault.hint, c.hint) << c.config;
        }
    }
    auto config = root.read("");
    // checkRootTool takes a path instead of the name of a tool, so its message names no
    // configuration item.
    EXPECT_EQ(faultOf([&] { ToolChecks(*config).checkRootTool(tools + "/none"); }).message,
              "Cannot find " + tools + "/none");
}

TEST(ToolCheckFiles, TheDaemonUserMustReadAndWriteTheConfigurationFiles) {
    if (!runningAsRoot()) GTEST_SKIP() << "files of other owners need root";
    ConfigRoot root;
    auto asRoot = root.read("");
    EXPECT_EQ(faultOf([&] { ToolChecks(*asRoot).checkPermissions(); }).message, "<no exception>")
        << "a daemon running as root examines nothing, not even a missing accounts file";

    auto config = root.read("", kDaemonUser);
    std::string file = root.dir / "etc/file";
    // As the system does, the check uses just one set of permission bits: the owner's, else the
    // group's, else the others'. With group testgroup and mode 0606 the daemon user falls under
    // the group bits, which are 0, and is refused although all others may read and write. 0400 and
    // 0644 fail because reading alone is not enough.
    struct Case {
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool passes;
    } cases[] = {
        {kDaemonUid, 0, 0600, true},  {kDaemonUid, 0, 0400, false}, {0, kDaemonGid, 0660, true},
        {0, kDaemonGid, 0606, false}, {0, 0, 0666, true},           {0, 0, 0644, false},
    };
    for (const Case& c : cases) {
        // The test runs as root and can therefore write the file again whatever owner and mode the
        // round before has left.
        writeFile(file, "x");
        own(file, c.uid, c.gid);
        ::chmod(file.c_str(), c.mode);
        Fault fault = faultOf([&] { ToolChecks(*config).checkFile("config", file); });
        if (c.passes) {
            EXPECT_EQ(fault.message, "<no exception>") << std::oct << c.mode;
        } else {
            // The first argument of checkFile is only the word for the file in the message; the
            // path decides what is examined.
            EXPECT_EQ(fault.message, "The user \"testuser\" cannot read and/or write the config \"" + file + "\"")
                << std::oct << c.mode;
            EXPECT_EQ(fault.hint, "Try\n<ul>\n<li>run<br>[chown testuser " + file + "]</li></ul>");
        }
    }
    // This is the file that the daemon running as root passed over above. For the daemon user it
    // is reported, through the same message with the word "accounts".
    std::string accounts = root.dir / "etc/accounts";
    EXPECT_EQ(faultOf([&] { ToolChecks(*config).checkPermissions(); }).message,
              "The user \"testuser\" cannot read and/or write the accounts \"" + accounts + "\"");
}

TEST(ToolCheckFiles, DirectoriesOfTheDaemonUser) {
    if (!runningAsRoot()) GTEST_SKIP() << "files of other owners need root";
    ConfigRoot root;
    auto config = root.read("", kDaemonUser);
    // Everything starts out as property of the daemon user with mode 0600 for the files, so the
    // first call passes and each later fault comes from the one thing changed before it.
    for (const char* d : {"log", "projects", "spool"}) {
        own(root.dir / d, kDaemonUid, kDaemonGid);
        writeFile(root.dir / d + "/file", "x");
        own(root.dir / d + "/file", kDaemonUid, kDaemonGid);
        ::chmod((root.dir / d + "/file").c_str(), 0600);
    }
    EXPECT_EQ(faultOf([&] { ToolChecks(*config).checkDirectory(); }).message, "<no exception>");

    ::mkdir((root.dir / "spool/session").c_str(), 0700);
    own(root.dir / "spool/session", kDaemonUid, kDaemonGid);
    // The stranger's file lies two levels below spoolDir while the directories above it are in
    // order, so the fault can only be found by descending.
    writeFile(root.dir / "spool/session/foreign", "x");
    own(root.dir / "spool/session/foreign", kStranger, kStranger);
    std::string spool = root.dir / "spool";
    Fault fault = faultOf([&] { ToolChecks(*config).checkDirectory(); });
    // The message names the configured directory and not the file that caused it. The hint matches
    // this: it offers another directory or a recursive chown.
    EXPECT_EQ(fault.message, "spoolDir " + spool + " or a file below it is not owned by the user \"testuser\"");
    EXPECT_EQ(fault.hint,
              "Try one of\n<ul>\n<li>change <a href=\"/config/directories.html\">spoolDir</a></li>\n"
              "<li>run<br>[chown testuser " +
                  spool + " -R]</li></ul>");
    ::unlink(root.rootFile().c_str());
    // The same directories, with the stranger's file still in place, are no problem for a daemon
    // that runs as root.
    auto asRoot = root.read("");
    EXPECT_EQ(faultOf([&] { ToolChecks(*asRoot).checkDirectory(); }).message, "<no exception>");

    ::chmod((root.dir / "projects/file").c_str(), 0400);
    std::string projects = root.dir / "projects";
    // The file still belongs to testuser, so the ownership is right and only the missing write
    // permission of 0400 is at fault, which has a message of its own. The stranger's file in the
    // spool is still there, too: with both problems present, that of projectsDir is the one
    // reported.
    fault = faultOf([&] { ToolChecks(*config).checkDirectory(); });
    EXPECT_EQ(fault.message,
              "projectsDir " + projects + " or a file below it is not read and/or writable by the user \"testuser\"");
    EXPECT_EQ(fault.hint,
              "Try one of\n<ul>\n<li>change <a href=\"/config/directories.html\">projectsDir</a></li>\n"
              "<li>run<br>[chown testuser " +
                  projects + " -R]</li></ul>");
}

TEST(ToolCheckFiles, LinksAreFollowedOnTheFirstTwoLevelsOnly) {
    if (!runningAsRoot()) GTEST_SKIP() << "files of other owners need root";
    configtest::TempDir dir;
    std::string top = dir / "top";
    std::string foreign = dir / "foreign";
    // The list names parents before their children, since mkdir creates one level at a time.
    for (const std::string& d : {top, top + "/a", top + "/a/b", foreign}) {
        ::mkdir(d.c_str(), 0700);
        own(d, kDaemonUid, kDaemonGid);
    }
    own(foreign, kStranger, kStranger);
    // deeper than two levels a link is examined itself
    std::string deep = top + "/a/b/link";
    // Seen from top, a is the first level, b the second and this link the third. The link belongs
    // to the daemon user and its target does not, so the check passes only if the link is not
    // followed.
    ASSERT_EQ(::symlink(foreign.c_str(), deep.c_str()), 0);
    own(deep, kDaemonUid, kDaemonGid);
    // a loop ends where links are no longer followed
    std::string loop = top + "/a/loop";
    // The target is resolved from top/a, so the link leads back to top. Following links at every
    // depth would never come to an end here.
    ASSERT_EQ(::symlink("..", loop.c_str()), 0);
    own(loop, kDaemonUid, kDaemonGid);
    EXPECT_TRUE(FileAccess::ownedBy(top, kDaemonUid));
    EXPECT_TRUE(FileAccess::readWritable(top, kDaemonUid, kDaemonGid));

    std::string near = top + "/near";
    ASSERT_EQ(::symlink(foreign.c_str(), near.c_str()), 0);
    own(near, kDaemonUid, kDaemonGid);
    EXPECT_FALSE(FileAccess::ownedBy(top, kDaemonUid)) << "a link in the directory itself is followed";
    EXPECT_FALSE(FileAccess::readWritable(top, kDaemonUid, kDaemonGid));
    // The last argument limits the descent. With 0 only top itself is examined, so the link that
    // failed the call before is not reached.
    EXPECT_TRUE(FileAccess::readWritable(top, kDaemonUid, kDaemonGid, 0)) << "depth 0 does not descend";
    // A path that does not exist counts as not owned, so a missing directory cannot pass the
    // check.
    EXPECT_FALSE(FileAccess::ownedBy(dir / "missing", kDaemonUid));
}

TEST(ToolCheckFiles, ScanOfTheRecorderFile) {
    configtest::TempDir dir;
    // The filler has 65533 bytes, so "res" fills the first 64 KiB and "mgr" begins the next. A
    // search that reads blocks of that size finds the word only if it carries the end of one block
    // over to the next. The other file has "resmg" at the same place, five of the six letters, and
    // must not match.
    std::string split(64 * 1024 - 3, 'x');
    writeFile(dir / "split", split + "resmgr" + split);
    writeFile(dir / "clean", split + "resmg" + split);
    EXPECT_EQ(FileScan::find(dir / "split", "resmgr"), FileScan::FOUND);
    EXPECT_EQ(FileScan::find(dir / "clean", "resmgr"), FileScan::NOT_FOUND);
    EXPECT_EQ(FileScan::find(dir / "missing", "resmgr"), FileScan::UNREADABLE);
    EXPECT_EQ(FileScan::find(dir.path(), "resmgr"), FileScan::UNREADABLE);
    // Opening a fifo for reading normally waits until somebody writes to it. The search has to
    // return UNREADABLE instead of hanging, as it does for a directory and a missing file.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(FileScan::find(dir / "fifo", "resmgr"), FileScan::UNREADABLE);
}

// ---------------------------------------------------------------- versions and features

TEST(ToolCheckVersions, ImageTool) {
    ConfigRoot root;
    // The version is the first two words of the line that imageToolLine picks, and it stays empty
    // after each fault, even for the tool that names its version but exits with 1. Output that
    // consists only of .mkisofsrc notices is treated like no output. The utf8 flag follows from
    // the word UTF-8 on the version line.
    struct Case {
        std::string script, message, version;
        bool utf8;
    } cases[] = {
        {printing("mkisofs: Warning: .mkisofsrc not read\nmkisofs 2.01.01a28 (i686-pc-linux-gnu) UTF-8"),
         "<no exception>", "mkisofs 2.01.01a28", true},
        {printing("genisoimage 1.1.11 (Linux)"), "<no exception>", "genisoimage 1.1.11", false},
        {printing(""), "Cannot run mkisofs", "", false},
        {printing("only about .mkisofsrc"), "Cannot run mkisofs", "", false},
        {printing("mkisofs 2.01", 1), "Error running mkisofs -version", "", false},
        {printing("mkisofs"), "Cannot get the version of mkisofs", "", false},
    };
    for (const Case& c : cases) {
        std::string path = tool(root.dir / "tools/mkisofs", c.script);
        // Each round reads a new configuration, so a version stored in an earlier round cannot
        // hide that this one stored nothing.
        auto config = root.read("mkisofsInternalPath " + path + "\n");
        EXPECT_EQ(faultOf([&] { ToolChecks(*config).testMkisofs(); }).message, c.message) << c.script;
        EXPECT_EQ(config->toolVersion(Config::IMAGE_TOOL), c.version) << c.script;
        EXPECT_EQ(config->mkisofsUTF8(), c.utf8) << c.script;
    }
}

TEST(ToolCheckVersions, Recorder) {
    ConfigRoot root;
    const std::string clone = "Cdrecord-Clone 2.01 (x86_64-unknown-linux-gnu) Copyright (C) 1995-2004 J. Schilling";
    const std::string proDvd = "Cdrecord-ProDVD-Clone 2.01b31 (i686-pc-linux-gnu) Copyright (C) 1995-2004";
    const std::string wodim = "Cdrecord-yelling-line-to-tell-frontends-to-use-it-like-version 2.01.01a03-dvd ";
    std::string path = root.dir / "tools/cdrecord";
    // Unlike the image tool, the recorder has its version stored before the other checks: it is
    // there after "no original cdrecord", after the resmgr fault and even after the exit status 2.
    // It stays empty only when the output gives no two words.
    struct Case {
        std::string script, config, message, hint, version;
    } cases[] = {
        {printing(clone), "", "<no exception>", "", "Cdrecord-Clone 2.01"},
        {printing(proDvd), "", "no original cdrecord", "/config/error/noOriginalCdrecord.html",
         "Cdrecord-ProDVD-Clone 2.01b31"},
        {printing(proDvd), "tryPatchedCdrecord on\n", "<no exception>", "", "Cdrecord-ProDVD-Clone 2.01b31"},
        {printing(wodim + "\nWodim 1.1.11"), "", "no original cdrecord", "/config/error/noOriginalCdrecord.html",
         "Cdrecord-yelling-line-to-tell-frontends-to-use-it-like-version 2.01.01a03-dvd"},
        {printing(""), "", "Cannot run cdrecord", "", ""},
        {printing("cdrecord"), "", "Cannot get version of cdrecord", "", ""},
        {printing(clone, 2), "", "Error running \"cdrecord -version\"", "", "Cdrecord-Clone 2.01"},
        {script("# built with resmgr\n" + say(clone)), "", path + " with resmgr patch",
         "/config/error/resmgrPatch.html", "Cdrecord-Clone 2.01"},
        // the dummy of the simulation is not scanned
        {script("# built with resmgr\n" + say(clone)), "simulation on\ncdrecordSimulationPath " + path + "\n",
         "<no exception>", "", "Cdrecord-Clone 2.01"},
    };
    for (const Case& c : cases) {
        // In the resmgr cases the word stands in a shell comment and is never printed, so it can
        // be found only by searching the file of the tool, not its output.
        tool(path, c.script);
        auto config = root.read("cdrecordInternalPath " + path + "\n" + c.config);
        Fault fault = faultOf([&] { ToolChecks(*config).checkCdrecord(); });
        EXPECT_EQ(fault.message, c.message) << c.script;
        EXPECT_EQ(fault.hint, c.hint) << c.script;
        EXPECT_EQ(config->toolVersion(Config::RECORDER), c.version) << c.script;
    }
}

TEST(ToolCheckVersions, RecorderFeaturesChangeTheConfiguredValues) {
    ConfigRoot root;
    std::string path = root.dir / "tools/cdrecord";
    // A help text that names "gracetime=#" lowers the value from 9 to 2; without it the 9 stays.
    // The tao flag follows the "-tao" line in the same way, independently of the grace time.
    struct Case {
        std::string help;
        int gracetime;
        bool tao;
    } cases[] = {
        {"\tgracetime=#\tset the grace time before starting to write to #.\n\t-tao\t\tWrite disk in TAO mode.", 2,
         true},
        {"\t-tao\t\tWrite disk in TAO mode.", 9, true},
        {"\t-dao\t\tWrite disk in SAO mode.", 9, false},
    };
    for (const Case& c : cases) {
        // The script insists on -help as its first argument and prints nothing otherwise. It ends
        // with 1 even after printing the help, so the features have to be taken from the output
        // whatever the exit status is.
        tool(path, script("[ \"$1\" = -help ] || exit 1\n" + say(c.help, 1)));
        auto config = root.read("cdrecordInternalPath " + path + "\n");
        ToolChecks(*config).checkCdrecordFeatures();
        EXPECT_EQ(config->getActiveInt("gracetime"), 9) << "in force only after the activation";
        // The check changes only the configured values. activateAll makes them the active ones,
        // which is why the same item reads 9 before this call and can read 2 after it.
        config->activateAll();
        EXPECT_EQ(config->getActiveInt("gracetime"), c.gracetime) << c.help;
        EXPECT_EQ(config->getActiveBoolean("cdrecordWantsTAO"), c.tao) << c.help;
    }
}

TEST(ToolCheckVersions, DvdWritingTool) {
    ConfigRoot root;
    const std::string hint = "/config/error/dvd+rw-tools.html";
    std::string path = root.dir / "bin/growisofs";
    // The version is compared as two whole numbers and not as a decimal fraction: 5.10 passes
    // although 5.9 is refused, because 10 is greater than 9. The major number comes first, so 4.20
    // is refused in spite of its 20.
    struct Case {
        std::string output, message, version;
    } cases[] = {
        {"* growisofs by <appro@fy.chalmers.se>, version 5.9,", "growisofs 5.9 is to old", ""},
        {"* growisofs by <appro@fy.chalmers.se>, version 4.20,", "growisofs 4.20 is to old", ""},
        {"* growisofs by <appro@fy.chalmers.se>, version 5.10,", "<no exception>", "5.10"},
        {"* growisofs by <appro@fy.chalmers.se>, version 5.21,", "<no exception>", "5.21"},
        {"* growisofs by <appro@fy.chalmers.se>, version 6.1,", "<no exception>", "6.1"},
        {"* growisofs by <appro@fy.chalmers.se>, version 7.1,\n  front-ending to genisoimage", "<no exception>", "7.1"},
        {"growisofs 6.1, a dummy", "<no exception>", "6.1"},
        {"growisofs version seven", "Unexpected output of \"growisofs -version\"", ""},
        {"", "Cannot run growisofs (" + path + ")", ""},
    };
    for (const Case& c : cases) {
        tool(path, printing(c.output));
        auto config = root.read("growisofsPath " + path + "\n");
        Fault fault = faultOf([&] { ToolChecks(*config).checkGrowisofs(); });
        EXPECT_EQ(fault.message, c.message) << c.output;
        // An empty version marks the cases that fail, as a refused version is not stored; only
        // they carry a hint.
        if (c.version.empty()) {
            EXPECT_EQ(fault.hint, hint) << c.output;
        }
        // What is stored has lost the comma of the output: "version 7.1," becomes 7.1.
        EXPECT_EQ(config->toolVersion(Config::DVD_WRITER), c.version) << c.output;
    }
}

TEST(ToolCheckVersions, AudioTools) {
    ConfigRoot root;
    // PATH in a message stands for the path of the script, which is known only inside the loop.
    // The cases differ in what they leave behind: a refused ogg123 still has its version stored,
    // and a sox that prints something without a version passes with an empty one, while a silent
    // sox is a fault.
    struct Case {
        const char* tool;
        std::string output;
        std::string message, hint, version;
    } cases[] = {
        {"mpg123", "High Performance MPEG 1.0/2.0/2.5 Audio Player\n\tversion 1.31.2; written by others",
         "<no exception>", "", "1.31.2"},
        {"mpg123", "", "Cannot run mpg123 (PATH)", "/config/error/mpg123.html", ""},
        {"ogg123", "ogg123 from vorbis-tools 1.4.2", "<no exception>", "", "from vorbis-tools 1.4.2"},
        {"ogg123", "ogg123 from vorbis-tools 1.0rc3",
         "ogg123 from vorbis-tools 1.0rc3 does not work with Marrowlight. Get 1.0!", "/config/error/ogg123.html",
         "from vorbis-tools 1.0rc3"},
        {"ogg123", "", "Cannot run ogg123 (PATH)", "/config/error/ogg123.html", ""},
        {"sox", "sox:      SoX v14.4.2\n\nUsage summary: [gopts]", "<no exception>", "", "14.4.2"},
        {"sox", "a tool that names no version", "<no exception>", "", ""},
        {"sox", "", "Cannot run sox (PATH)", "/config/error/sox.html", ""},
    };
    for (const Case& c : cases) {
        std::string name = c.tool;
        std::string path = tool(root.dir / ("bin/" + name), printing(c.output));
        // The configuration item is the name of the tool followed by "Path", for example soxPath,
        // so the names in the table have to match the configuration exactly.
        auto config = root.read(name + "Path " + path + "\n");
        ToolChecks checks(*config);
        // Anything but the first two names falls through to the slot of sox, so a new tool in the
        // table needs a branch here and a call in the lambda below.
        Config::ToolVersion slot = name == "mpg123"   ? Config::MP3_DECODER
                                   : name == "ogg123" ? Config::OGG_DECODER
                                                      : Config::SOUND_CONVERTER;
        Fault fault = faultOf([&] {
            if (name == "mpg123") checks.checkMpg123();
            if (name == "ogg123") checks.checkOgg123();
            if (name == "sox") checks.checkSox();
        });
        std::string message = c.message;
        if (message.find("PATH") != std::string::npos) message.replace(message.find("PATH"), 4, path);
        EXPECT_EQ(fault.message, message) << c.output;
        EXPECT_EQ(fault.hint, c.hint) << c.output;
        EXPECT_EQ(config->toolVersion(slot), c.version) << c.output;
    }
}

// ---------------------------------------------------------------- the real tools

TEST(ToolCheckRealTools, DebianToolsPass) {
    const char* tools[] = {"/usr/bin/genisoimage", "/usr/bin/wodim",  "/usr/bin/growisofs",
                           "/usr/bin/mpg123",      "/usr/bin/ogg123", "/usr/bin/sox"};
    // One missing tool skips the whole test, because the combined checks further down need them
    // all.
    for (const char* t : tools)
        if (!File::exists(t)) GTEST_SKIP() << t << " is not installed (scripts/setup installs it)";
    ConfigRoot root;
    std::string paths =
        "mkisofsInternalPath /usr/bin/genisoimage\ncdrecordInternalPath /usr/bin/wodim\n"
        "growisofsPath /usr/bin/growisofs\nmpg123Path /usr/bin/mpg123\nogg123Path /usr/bin/ogg123\n"
        "soxPath /usr/bin/sox\nMP3decoding on\noggDecoding on\n";
    // wodim reports a version ending in "-dvd" and would be refused as no original cdrecord
    // without this setting. The end of the test reads the same paths without it and expects just
    // that.
    auto config = root.read(paths + "tryPatchedCdrecord on\n");
    ToolChecks checks(*config);
    for (const char* t : {"mkisofs", "growisofs", "mpg123", "ogg123", "sox"})
        EXPECT_EQ(faultOf([&] { checks.checkTool(t, 0); }).message, "<no exception>") << t;
    // No user is configured, so the daemon counts as running as root and the installed recorder
    // needs no setuid bit to pass.
    EXPECT_EQ(faultOf([&] { checks.checkTool("cdrecord", ToolChecks::kOwnCopy | ToolChecks::kDriveAccess); }).message,
              "<no exception>");
    EXPECT_EQ(faultOf([&] { checks.checkGrowisofs(); }).message, "<no exception>");
    EXPECT_EQ(faultOf([&] { checks.checkImageAndRecorderTools(); }).message, "<no exception>");
    EXPECT_EQ(faultOf([&] { checks.checkAudioTools(); }).message, "<no exception>");

    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with "genisoimage ". The exact version is left open, since it depends on the
    // installed package.
    EXPECT_EQ(config->toolVersion(Config::IMAGE_TOOL).rfind("genisoimage ", 0), 0u)
        << config->toolVersion(Config::IMAGE_TOOL);
    EXPECT_NE(config->toolVersion(Config::RECORDER).find("-dvd"), std::string::npos)
        << config->toolVersion(Config::RECORDER);
    EXPECT_FALSE(config->toolVersion(Config::DVD_WRITER).empty());
    EXPECT_NE(config->toolVersion(Config::DVD_WRITER).find('.'), std::string::npos);
    for (Config::ToolVersion audio : {Config::MP3_DECODER, Config::SOUND_CONVERTER}) {
        std::string version = config->toolVersion(audio);
        // The assertion stops the test before the first character of an empty version is looked
        // at. The cast below is needed because isdigit is undefined for negative char values.
        ASSERT_FALSE(version.empty()) << audio;
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version[0]))) << version;
    }
    EXPECT_EQ(config->toolVersion(Config::OGG_DECODER).rfind("from vorbis-tools ", 0), 0u)
        << config->toolVersion(Config::OGG_DECODER);
    // The recorder check has already run as part of checkImageAndRecorderTools; its grace time
    // becomes visible to getActiveInt only now.
    config->activateAll();
    EXPECT_EQ(config->getActiveInt("gracetime"), 2) << "wodim -help names gracetime=#";

    if (File::exists("/usr/bin/mkisofs")) {
        // Under this name the program may print its disguise first and its true name on a later
        // line. The version has to come from the true name, which is why the expectation is the
        // same as above.
        auto disguised = root.read("mkisofsInternalPath /usr/bin/mkisofs\n");
        ToolChecks(*disguised).testMkisofs();
        EXPECT_EQ(disguised->toolVersion(Config::IMAGE_TOOL).rfind("genisoimage ", 0), 0u)
            << "genisoimage started as mkisofs: " << disguised->toolVersion(Config::IMAGE_TOOL);
    }

    auto original = root.read(paths);
    Fault fault = faultOf([&] { ToolChecks(*original).checkCdrecord(); });
    EXPECT_EQ(fault.message, "no original cdrecord");
    EXPECT_EQ(fault.hint, "/config/error/noOriginalCdrecord.html");
}

// ---------------------------------------------------------------- within a reload

TEST(ToolCheckReload, TheChecksRunInTheReload) {
    ConfigRoot root;
    // The division operator binds tighter than the plus signs, so the path is joined first and
    // then placed between the item name and the line end.
    auto missing = root.read("cdrecordInternalPath " + root.dir / "tools/none" + "\n");
    missing->reload();
    // A fault does not leave reload as an exception. It is kept in the configuration as state 100
    // together with the message and hint that the check threw.
    EXPECT_EQ(missing->errorState(), 100);
    EXPECT_EQ(missing->errorMessage(), "Cannot read the required tool " + root.dir / "tools/none");
    EXPECT_EQ(missing->errorHint(), "/config/error/cdrecord.html");

    // Every tool in place: the image tool and recorder checks of the reload
    // run, whatever device detection finds afterwards.
    std::string bin = root.dir / "bin", tools = root.dir / "tools";
    // This script has to answer two different calls. With -help it prints the grace time line and
    // then the version line; with any other argument the test in brackets fails, the echo is
    // skipped and only the version line appears. The exit status is 0 both times.
    tool(tools + "/cdrecord",
         script("[ \"$1\" = -help ] && echo '\tgracetime=#\tgrace'\n" + say("Cdrecord-Clone 2.01 (test)")));
    tool(tools + "/mkisofs", printing("mkisofs 2.01 (test) UTF-8"));
    tool(bin + "/growisofs", printing("* growisofs by <appro@fy.chalmers.se>, version 7.1,"));
    for (const char* t : {"dvd+rw-format", "dvd+rw-mediainfo", "setScheduler", "KVXverify", "sox"})
        tool(bin + "/" + t, printing(""));
    // The configuration text names no paths, so the scripts above must carry the file names and
    // directories that are used by default.
    auto config = root.read("");
    config->reload();
    // The error state is deliberately not compared, as the outcome of device detection depends on
    // the machine. The message is printed with a failure to show where the reload stopped.
    EXPECT_EQ(config->toolVersion(Config::DVD_WRITER), "7.1") << config->errorMessage();
    EXPECT_EQ(config->toolVersion(Config::IMAGE_TOOL), "mkisofs 2.01") << config->errorMessage();
    EXPECT_TRUE(config->mkisofsUTF8());
    EXPECT_EQ(config->toolVersion(Config::RECORDER), "Cdrecord-Clone 2.01");
    // The item is read directly here instead of through a getter, so the test holds the lock of
    // the configuration itself, until the end of the block. CONFIGURED selects the value that the
    // recorder check has set, here 2 from the "gracetime=#" line of the fake cdrecord.
    MutexLock guard(config->lock());
    EXPECT_EQ(config->item(config->findItem("gracetime")).intValue(ConfigItem::CONFIGURED), 2);
}
