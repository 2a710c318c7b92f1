// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ConfigDefaults.h"

#include <cstdlib>
#include <cstring>

#include "config/Config.h"
#include "config/ConfigItem.h"
#include "core/File.h"
#include "core/ScopedFile.h"

namespace {

// Used both for the "binDir" item and for the lookup in systemTool, so both start from the same
// directory when BINDIR is not set.
constexpr const char* kBinDir = "/usr/bin";
constexpr const char* kToolsDir = "/var/Spindrake/bin";

// The search is on: a tool missing from BINDIR is still found when it lies in one of
// systemToolDirs.
std::string systemTool(const char* tool) {
    return ConfigDefaults::toolDefault("BINDIR", kBinDir, tool, true);
}

// The search is off, so the result is the path below TOOLSDIR even when no such file exists. A
// system copy of the same tool is therefore not picked up under an "InternalPath" item.
std::string ownTool(const char* tool) {
    return ConfigDefaults::toolDefault("TOOLSDIR", kToolsDir, tool, false);
}

// The new item is a temporary unique_ptr, so ownership passes to addItem and nothing is left to
// free here. The same holds for addInteger and addString.
void addBoolean(Config& config, const char* name, bool value) {
    config.addItem(ConfigItem::newBoolean(name, value));
}

// An Integer item takes the numbers from minimum to maximum.
void addInteger(Config& config, const char* name, int value, int minimum, int maximum) {
    config.addItem(ConfigItem::newInteger(name, value, minimum, maximum));
}

// Sizes in MB: a spool of about 95 TiB is the most any of them names.
constexpr int kMostMBytes = 100000000;
// Writing speeds, as factors of the medium's single speed.
constexpr int kFastestSpeed = 256;
// A drive's number among the writers; 0 leaves it out.
constexpr int kHighestDriveNumber = 99;

void addString(Config& config, const char* name, const std::string& value) {
    config.addItem(ConfigItem::newString(name, value.c_str()));
}

}  // namespace

// The list is a function-local static: it is built on the first call and lives until the program
// ends, so the returned reference can be kept. toolDefault uses it as its default argument. The
// order matters, since the first directory that has the tool wins.
const std::vector<std::string>& ConfigDefaults::systemToolDirs() {
    static const std::vector<std::string> dirs{"/usr/bin", "/usr/local/bin"};
    return dirs;
}

// The size test keeps the root directory: "/usr/bin//" becomes "/usr/bin", while "///" stops at
// "/". An empty path is returned unchanged, because the size is tested before back() is called.
std::string ConfigDefaults::trimSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string ConfigDefaults::join(const std::string& directory, const std::string& name) {
    std::string dir = trimSlashes(directory);
    // Root is the one trimmed path that still ends in "/". Without this case "/" and "sox" would
    // give "//sox" instead of "/sox".
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

// A variable that is set to an empty text counts as set, so dir is used only when getenv returns
// null.
std::string ConfigDefaults::directoryDefault(const char* variable, const char* dir) {
    const char* value = std::getenv(variable);
    return trimSlashes(value != nullptr ? value : dir);
}

// With BINDIR=/opt/bin and sox present only in /usr/local/bin, the search tests /opt/bin/sox and
// /usr/bin/sox, then returns /usr/local/bin/sox. If no test succeeds, the result is /opt/bin/sox,
// so an error message later names the directory that was configured.
std::string ConfigDefaults::toolDefault(const char* variable, const char* dir, const char* tool, bool search,
                                        const std::vector<std::string>& searchDirs) {
    std::string path = join(directoryDefault(variable, dir), tool);
    if (!search || File::exists(path)) return path;
    for (const std::string& d : searchDirs) {
        std::string candidate = join(d, tool);
        if (File::exists(candidate)) return candidate;
    }
    return path;
}

std::unique_ptr<ConfigItem> ConfigDefaults::deviceItem(const std::string& name, int value) {
    return ConfigItem::newInteger(name.c_str(), value, 0, isDriveNumber(name) ? kHighestDriveNumber : kFastestSpeed);
}

bool ConfigDefaults::isDriveNumber(const std::string& name) {
    return name.find(".no") != std::string::npos;
}

// A file that cannot be opened or has no first line gives false, so the item is simply off where
// there is no /proc.
bool ConfigDefaults::atapiRawDeviceSupport(const char* versionFile) {
    ScopedFile file(versionFile, "r");
    if (!file) return false;
    char line[1024];
    if (std::fgets(line, sizeof line, file.get()) == nullptr) return false;
    // 18 is the length of the compared text including its last dot. "Linux version 2.6.32"
    // matches; "Linux version 2.4.20" and "Linux version 3.10.0" do not.
    return std::strncmp(line, "Linux version 2.6.", 18) == 0;
}

void ConfigDefaults::addItems(Config& config) {
    addBoolean(config, "anonymousUse", true);
    addBoolean(config, "askForProjectInfo", false);
    addBoolean(config, "ATAPIRawDeviceSupport", atapiRawDeviceSupport());
    addBoolean(config, "audioCDSupport", true);
    addString(config, "binDir", directoryDefault("BINDIR", kBinDir));
    addBoolean(config, "burnProof", false);
    addBoolean(config, "cdrdao", false);
    addString(config, "cdrdaoArgs", "--source-driver generic-mmc-raw --driver generic-mmc");
    addString(config, "cdrdaoInternalPath", ownTool("cdrdao"));
    addString(config, "cdrdaoPath", systemTool("cdrdao"));
    addString(config, "cdrdaoSimulationPath", systemTool("cdrdao-dummy"));
    addString(config, "cdrecordArgs", "");
    addString(config, "cdrecordInternalPath", ownTool("cdrecord"));
    addString(config, "cdrecordPath", systemTool("cdrecord"));
    addString(config, "cdrecordSimulationPath", systemTool("cdrecord-dummy"));
    addBoolean(config, "cdrecordWantsTAO", false);
    addBoolean(config, "copySupport", true);
    addString(config, "CSSFile", "/default.css");
    addString(config, "debug", "");
    addString(config, "defaultFilesDir", join(config.configDir().str(), "default_files"));
    addInteger(config, "defaultSpeed", 8, 1, kFastestSpeed);
    addInteger(config, "defaultSpeedAudio", 4, 1, kFastestSpeed);
    addInteger(config, "defaultSpeedCD-RW", 4, 1, kFastestSpeed);
    addString(config, "devices", "auto");
    addString(config, "dvd+rw-formatPath", systemTool("dvd+rw-format"));
    addString(config, "dvd+rw-formatSimulationPath", systemTool("dvd+rw-format-dummy"));
    addString(config, "dvd+rw-mediainfoPath", systemTool("dvd+rw-mediainfo"));
    // empty: in simulation the medium is taken to be the one the job asks for
    addString(config, "dvd+rw-mediainfoSimulationPath", "");
    addBoolean(config, "DVDSupport", true);
    addBoolean(config, "ejectOnDone", true);
    addBoolean(config, "ejectOnReservation", true);
    addBoolean(config, "exportArchive", true);
    addString(config, "exportDir", directoryDefault("EXPORTDIR", "/var/Spindrake/export"));
    addInteger(config, "feature.calculateMD5", 2, 0, 3);
    addInteger(config, "gracetime", 9, 0, 60);
    addString(config, "growisofsPath", systemTool("growisofs"));
    addString(config, "growisofsSimulationPath", systemTool("growisofs-dummy"));
    addInteger(config, "historyLength", 10, 0, 1000);
    // Seconds a command connection may send nothing while no job runs; 0: no limit.
    addInteger(config, "idleTimeout", 1800, 0, 7 * 24 * 3600);
    addString(config, "httpDir", directoryDefault("HTTPDIR", "/var/Spindrake/http"));
    addBoolean(config, "importImageSupport", false);
    // The address the ports listen on; "" for every address of IPv6 and IPv4.
    addString(config, "listenAddress", "");
    addString(config, "logDir", directoryDefault("LOGDIR", "/var/log/Spindrake"));
    addInteger(config, "logLevel", 1, 1, 9);
    // Seconds a command connection has to log in or open a session; 0: no limit.
    addInteger(config, "loginTimeout", 60, 0, 86400);
    // Relative: the logo comes from the page's own server and scheme.
    addString(config, "logoURL", "/penguin.png");
    addBoolean(config, "managedAccounts", false);
    // Command connections one peer address may have open; 0: a quarter of
    // maxOpenConnections, at least 2.
    addInteger(config, "connectionsPerAddress", 0, 0, 10000);
    addInteger(config, "maxMBytesInSpoolDir", 4000, 1, kMostMBytes);
    addInteger(config, "maxMBytesPerSession", 800, 1, kMostMBytes);
    addInteger(config, "maxOpenConnections", 10, 1, 10000);
    addInteger(config, "maxOpenSessions", 3, 1, 1000);
    addString(config, "mkisofsArgs", "-disable-deep-relocation");
    addString(config, "mkisofsInternalPath", ownTool("mkisofs"));
    addString(config, "mkisofsPath", systemTool("mkisofs"));
    addBoolean(config, "MP3decoding", false);
    addString(config, "mpg123Args", "-q -r 44100 -s --stereo -");
    addString(config, "mpg123Path", systemTool("mpg123"));
    addString(config, "ogg123Path", systemTool("ogg123"));
    addBoolean(config, "oggDecoding", false);
    addBoolean(config, "overburnSupport", false);
    addString(config, "overburnSupportArgs", "-dao -overburn");
    addBoolean(config, "PAM", false);
    // PAM is asked only for accounts of at least this user id (never root's).
    addInteger(config, "PAMMinUid", 1000, 1, 2147483647);
    addString(config, "password", "");
    addInteger(config, "portNo", 12411, 1, 65535);
    addString(config, "projectsDir", directoryDefault("PROJECTSDIR", "/var/Spindrake/projects"));
    addString(config, "readcdInternalPath", ownTool("readcd"));
    addString(config, "readcdPath", systemTool("readcd"));
    addString(config, "readcdSimulationPath", "");
    addInteger(config, "reservedMBytes", 100, 0, kMostMBytes);
    addString(config, "rootGatePath", systemTool("KVXrootGate"));
    addBoolean(config, "saveImageAs", true);
    addString(config, "setSchedulerPath", systemTool("setScheduler"));
    addBoolean(config, "showUsers", true);
    addBoolean(config, "simulation", false);
    addString(config, "soxPath", systemTool("sox"));
    addString(config, "spoolDir", directoryDefault("SPOOLDIR", "/var/spool/Spindrake"));
    addBoolean(config, "SSL", true);
    addBoolean(config, "supportForm", config.supportForm());
    addInteger(config, "transferLimitMB", 5000, 0, kMostMBytes);
    addBoolean(config, "tryPatchedCdrecord", false);
    addBoolean(config, "useBurnFree", true);
    addBoolean(config, "useUTF8", false);
    addInteger(config, "verify", 2, 0, 3);
    addString(config, "verifyPath", systemTool("KVXverify"));
    addString(config, "verifySimulationPath", systemTool("KVXverify-dummy"));
    addString(config, "FennecraftDir", "Fennecraft");
    addBoolean(config, "writeProtection", true);
    // The certificate and key that SSL connections use while the
    // administrator has installed no "ssl.pem": made once per installation.
    addString(config, "internalCertificateFile", join(config.configDir().str(), "ssl-internal.pem"));
    // Where requests for the client's documentation are sent.
    addString(config, "documentationURL", "http://docs.spindrake.example");
    // The system mail program for new-account passwords and job-failure mails.
    addString(config, "mailPath", "/usr/bin/mail");
}
