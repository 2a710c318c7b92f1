// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ToolChecks.h"

#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/Config.h"
#include "config/ConfigDefaults.h"
#include "config/FileAccess.h"
#include "config/FileScan.h"
#include "config/ProgramTrust.h"
#include "config/ToolPath.h"
#include "config/ToolRun.h"
#include "config/ToolVersionParser.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "core/MutexLock.h"

namespace {

// Builds the exception without throwing it; the caller throws the pointer. The hint is either the
// path of a help page or a piece of HTML with advice.
Exception* fault(const std::string& message, const std::string& hint = "") {
    return new Exception(String(message), String(hint));
}

std::string errorPage(const std::string& tool) {
    return "/config/error/" + tool + ".html";
}

// Opens without blocking, so that a FIFO in place of a tool cannot stall
// the check.
bool opensForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- groups

void ToolChecks::checkTools() {
    // The recorders need root rights or the drive group; the image tool and
    // the verifier run as ordinary programs: a linked local file is one the
    // daemon user can read itself, so neither needs to read as root.
    if (flag("cdrdao")) checkTool("cdrdao", kOwnCopy | kDriveAccess);
    checkTool("cdrecord", kOwnCopy | kDriveAccess);
    if (flag("DVDSupport")) {
        checkTool("dvd+rw-format", 2);
        checkTool("dvd+rw-mediainfo", 0);
        checkTool("growisofs", 2);
        // Runs the program, so it has to come after checkTool has passed growisofs as existing and
        // trusted.
        checkGrowisofs();
    }
    checkTool("mkisofs", kOwnCopy);
    // In simulation checkTool drops its flags and with them the test of the own copy, so the copy
    // of mkisofs is tested here instead.
    if (flag("simulation")) requireReadable("mkisofs", config_.copyActiveValue("mkisofsInternalPath"));
    if (flag("audioCDSupport")) {
        if (flag("MP3decoding")) checkTool("mpg123", 0);
        if (flag("oggDecoding")) {
            checkTool("ogg123", 0);
            checkTool("sox", 0);
        }
    }
    checkTool("setScheduler", kAsRoot);
    if (config_.getActiveInt("verify") >= 1) checkTool("verify", 0);
    // Programs that are not checked as tools, when they are there.
    for (const char* item : {"mailPath", "rootGatePath"}) {
        std::string path = config_.copyActiveValue(item);
        // These programs are optional: an empty setting or a missing file is passed over, but one
        // that exists must meet the same ownership and mode rules as the tools.
        if (!path.empty() && File::exists(path)) checkTrusted(item, path, "/config/tools.html");
    }
}

void ToolChecks::checkPermissions() {
    checkFile("accounts", config_.accountsFile().str());
    checkFile("config", config_.configFile().str());
    checkFile("password", config_.passwordFile());
}

// The first fault thrown ends the sequence. checkCdrecord comes before checkCdrecordFeatures, so
// the recorder has given a version and passed its tests before its help text is used to change
// settings.
void ToolChecks::checkImageAndRecorderTools() {
    testMkisofs();
    checkCdrecord();
    checkCdrecordFeatures();
}

void ToolChecks::checkAudioTools() {
    // A decoder that is switched off need not be installed; the sound
    // converter handles every WAV track.
    if (flag("MP3decoding")) checkMpg123();
    if (flag("oggDecoding")) checkOgg123();
    checkSox();
}

// ---------------------------------------------------------------- tools and files

void ToolChecks::checkTool(const char* tool, int flags) {
    // Dummy tools of the simulation need neither an own copy nor root rights.
    if (flag("simulation")) flags = 0;
    // The setting's name is put together from the tool's: mkisofs is looked up as
    // mkisofsInternalPath. This is tested apart from the path the tool is run from, which follows
    // below.
    if (flags & kOwnCopy) requireReadable(tool, config_.copyActiveValue((std::string(tool) + "InternalPath").c_str()));
    std::string path = ConfigDefaults::trimSlashes(programPath(tool));
    // The fault names the setting the path came from (in simulation the
    // stand-in's), and the link opens the page at its field.
    std::string item = ToolPath::itemName(config_, tool);
    std::string field = "/config/tools.html#" + item;
    // Existence has to be tested here, because ProgramTrust reports no problem for a missing
    // program and checkTrusted would let it pass.
    if (!File::exists(path))
        throw fault(std::string("The tool ") + tool + " (" + item + " " + path + ") does not exist", field);
    if (flags & kAsRoot) checkRootTool(path);
    // Membership in the drive group replaces root rights: only a daemon user outside that group
    // needs the recorder to be set-user-id root.
    if ((flags & kDriveAccess) && !inDriveGroup()) checkRootTool(path);
    checkTrusted(std::string("The tool ") + tool, path, field);
    log(2, std::string(tool) + " = " + path);
}

void ToolChecks::checkTrusted(const std::string& what, const std::string& path, const std::string& hint) {
    std::string problem = ProgramTrust::problem(path);
    if (!problem.empty()) throw fault(what + " (" + path + ") is not trusted: " + problem, hint);
}

// Passes when the daemon runs as root itself, or when the program is set-user-id root and the
// daemon's user may execute it through the group's or the others' bits. stat follows links, so the
// bits judged are those of the program and not of a link to it.
void ToolChecks::checkRootTool(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw fault("Cannot find " + path);
    if (config_.uid() == 0) return;
    bool groupMayRun = st.st_gid == static_cast<gid_t>(config_.gid()) && (st.st_mode & S_IXGRP) != 0;
    bool othersMayRun = (st.st_mode & S_IXOTH) != 0;
    // With the daemon's gid as the file's group, root's program with mode 4750 passes. Mode 0755
    // fails for want of the set-user-id bit, and 4700 because nobody but root may execute it.
    if (st.st_uid == 0 && (st.st_mode & S_ISUID) != 0 && (groupMayRun || othersMayRun)) return;
    throw fault("Cannot run " + path + " as root", "Try\n<ul>\n<li>run<br>[chown root." + config_.group() + " " + path +
                                                       "<br>\nchmod 4750 " + path + "]</li></ul>");
}

void ToolChecks::checkFile(const char* what, const std::string& path) {
    if (config_.uid() == 0) return;
    std::string user = config_.user();
    // The bits are judged for the configured user, not for this process, which may have other
    // rights. Depth 0 confines the test to the path itself.
    if (!FileAccess::readWritable(path, config_.uid(), config_.gid(), 0))
        throw fault("The user \"" + user + "\" cannot read and/or write the " + what + " \"" + path + "\"",
                    "Try\n<ul>\n<li>run<br>[chown " + user + " " + path + "]</li></ul>");
}

// Root is exempt, since permission bits do not hold it back. For another user the three trees are
// tested in turn down to FileAccess's default depth, so a single foreign file deep inside is
// enough to fail; the first failing tree is reported and the rest are not examined.
void ToolChecks::checkDirectory() {
    if (config_.uid() == 0) return;
    uid_t uid = config_.uid();
    gid_t gid = config_.gid();
    std::string user = config_.user();
    struct Directory {
        const char* item;
        bool owned;  // ownership test instead of the access test
    };
    // The spool directory must belong to the user throughout; for the other two, read and write
    // permission is enough, whoever owns the entries.
    for (Directory d : {Directory{"logDir", false}, Directory{"projectsDir", false}, Directory{"spoolDir", true}}) {
        std::string path = config_.copyActiveValue(d.item);
        bool passed = d.owned ? FileAccess::ownedBy(path, uid) : FileAccess::readWritable(path, uid, gid);
        if (passed) continue;
        std::string problem = d.owned ? " is not owned by the user \"" : " is not read and/or writable by the user \"";
        throw fault(std::string(d.item) + " " + path + " or a file below it" + problem + user + "\"",
                    std::string("Try one of\n<ul>\n<li>change <a href=\"/config/directories.html\">") + d.item +
                        "</a></li>\n<li>run<br>[chown " + user + " " + path + " -R]</li></ul>");
    }
}

// ---------------------------------------------------------------- image tool and recorder

void ToolChecks::testMkisofs() {
    ToolRun run = ToolRun::run(programPath("mkisofs"), {"-version"});
    const std::string* line = ToolVersionParser::imageToolLine(run.lines());
    // Missing output is reported ahead of a bad exit status, and the test also guards the uses of
    // line below.
    if (line == nullptr) throw fault("Cannot run mkisofs");
    if (run.result() != 0) throw fault("Error running mkisofs -version");
    log(3, "Config::testMkisofs(): " + *line);
    // Whether the tool handles UTF-8 is read from its version line alone, and the flag is set
    // either way, so a later check with another tool replaces the earlier answer.
    config_.setMkisofsUTF8(line->find("UTF-8") != std::string::npos);
    std::string name, version;
    if (!ToolVersionParser::firstTwoWords(*line, &name, &version)) throw fault("Cannot get the version of mkisofs");
    config_.setToolVersion(Config::IMAGE_TOOL, name + " " + version);
}

// Runs the recorder once for its version, then applies the tests from the specific to the general,
// so that a known unsuitable variant is named as such and not as a mere run error.
void ToolChecks::checkCdrecord() {
    std::string path = programPath("cdrecord");
    ToolRun run = ToolRun::run(path, {"-version"});
    // front() below needs at least one line.
    if (run.lines().empty()) throw fault("Cannot run cdrecord");
    const std::string& line = run.lines().front();
    std::string name, version;
    if (!ToolVersionParser::firstTwoWords(line, &name, &version)) throw fault("Cannot get version of cdrecord");
    // Recorded before the tests that follow, so the version is known to config_ even when one of
    // them refuses the recorder.
    config_.setToolVersion(Config::RECORDER, name + " " + version);
    log(3, line);
    if (!flag("simulation")) {
        log(3, "Config::checkForResMgrPatch " + path);
        FileScan::Result scan = FileScan::find(path, "resmgr");
        // A binary that cannot be read has not been searched, so it is kept apart from NOT_FOUND
        // and refused.
        if (scan == FileScan::UNREADABLE) throw fault("Cannot read cdrecord (" + path + ")", errorPage("cdrecord"));
        if (scan == FileScan::FOUND) throw fault(path + " with resmgr patch", "/config/error/resmgrPatch.html");
    }
    if (!flag("tryPatchedCdrecord") && ToolVersionParser::isDvdVariant(name, version))
        throw fault("no original cdrecord", "/config/error/noOriginalCdrecord.html");
    // The exit status comes last; tested earlier, it would hide the more telling faults above.
    if (run.result() != 0) throw fault("Error running \"cdrecord -version\"");
}

// Settings are only switched on here: when the help text lacks a feature, the configured value
// stays as it was. The exit status is not looked at.
void ToolChecks::checkCdrecordFeatures() {
    ToolRun run = ToolRun::run(programPath("cdrecord"), {"-help"});
    ToolVersionParser::RecorderFeatures features = ToolVersionParser::recorderFeatures(run.lines());
    if (features.gracetime) setConfigured("gracetime", "2");
    if (features.tao) setConfigured("cdrecordWantsTAO", "on");
}

void ToolChecks::checkGrowisofs() {
    const std::string hint = "/config/error/dvd+rw-tools.html";
    std::string path = programPath("growisofs");
    ToolRun run = ToolRun::run(path, {"-version"}, hint);
    if (run.lines().empty()) throw fault("Cannot run growisofs (" + path + ")", hint);
    std::string text = ToolVersionParser::growisofsVersionText(run.lines().front());
    int major, minor;
    if (!ToolVersionParser::majorMinor(text, &major, &minor))
        throw fault("Unexpected output of \"growisofs -version\"", hint);
    // Major and minor are compared as whole numbers, so 5.9 is refused while 5.10 and 6.0 pass;
    // read as decimal fractions, 5.9 would seem newer than 5.10.
    if (major < 5 || (major == 5 && minor < 10))
        throw fault("growisofs " + std::to_string(major) + "." + std::to_string(minor) + " is to old", hint);
    // Reached only by an accepted version, so a refused growisofs leaves the recorded one
    // unchanged.
    config_.setToolVersion(Config::DVD_WRITER, ToolVersionParser::beforeComma(text));
}

// ---------------------------------------------------------------- audio tools

void ToolChecks::checkMpg123() {
    config_.setToolVersion(Config::MP3_DECODER, audioVersion("mpg123", "--longhelp", ToolVersionParser::mpg123Version));
}

void ToolChecks::checkOgg123() {
    std::string version = audioVersion("ogg123", "--version", ToolVersionParser::ogg123Version);
    config_.setToolVersion(Config::OGG_DECODER, version);
    // A release candidate such as "1.0rc3" is refused, plain "1.0" is not. The version has already
    // been recorded by then.
    if (version.find("1.0rc") != std::string::npos)
        throw fault("ogg123 " + version + " does not work with Marrowlight. Get 1.0!", errorPage("ogg123"));
}

void ToolChecks::checkSox() {
    config_.setToolVersion(Config::SOUND_CONVERTER, audioVersion("sox", "-h", ToolVersionParser::soxVersion));
}

// Shared by the three audio checks, which differ in the argument that makes the tool print its
// version and in the parser that recognises the line. Only a run without any output is a fault;
// the exit status is not tested.
std::string ToolChecks::audioVersion(const char* tool, const char* argument,
                                     bool (*parser)(const std::string&, std::string*)) const {
    std::string path = programPath(tool);
    ToolRun run = ToolRun::run(path, {argument}, errorPage(tool));
    if (run.lines().empty()) throw fault(std::string("Cannot run ") + tool + " (" + path + ")", errorPage(tool));
    return ToolVersionParser::firstMatch(run.lines(), parser);
}

// ---------------------------------------------------------------- helpers

bool ToolChecks::inDriveGroup() const {
    // The groups are those of the configured account and not of this process, so the answer fits
    // the daemon's user whoever runs the check.
    std::vector<gid_t> groups = FileAccess::groupsOf(config_.user().c_str(), static_cast<gid_t>(config_.gid()));
    struct group* drives = ::getgrnam(kDriveGroup);
    // Without such a group on the system nobody can be in it, and checkTool then asks for root
    // rights.
    if (drives == nullptr) return false;
    return std::find(groups.begin(), groups.end(), drives->gr_gid) != groups.end();
}

bool ToolChecks::flag(const char* item) const {
    return config_.getActiveBoolean(item);
}

std::string ToolChecks::programPath(const char* tool) const {
    return ToolPath::programPath(config_, tool).str();
}

void ToolChecks::requireReadable(const char* tool, const std::string& path) const {
    // A real open tests the rights of this process, whereas checkFile judges the mode bits for the
    // configured user.
    if (!opensForReading(path)) throw fault("Cannot read the required tool " + path, errorPage(tool));
}

void ToolChecks::setConfigured(const char* item, const char* text) {
    // One lock from lookup to change: an item added meanwhile shifts the indexes.
    MutexLock guard(config_.lock());
    config_.setConfiguredValue(config_.findItem(item), text);
}
