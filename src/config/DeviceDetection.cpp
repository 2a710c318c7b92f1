// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/DeviceDetection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "config/Config.h"
#include "config/DeviceList.h"
#include "config/DeviceRecord.h"
#include "config/ToolPath.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/FileText.h"
#include "core/Log.h"
#include "core/MutexLock.h"
#include "core/ScopedFile.h"
#include "core/TextMatch.h"

namespace {

using Guard = MutexLock<RecursiveMutex>;

// A bus scan of a large SCSI bus can take a minute; a tool that runs for
// this long is taken as hung.
constexpr int kToolTimeLimitSeconds = 120;

// Positions in DeviceRecord::speeds, looked up by name once at program start. Both names must
// stand in the medium table: keyIndex gives -1 for an unknown name, and fillRecord indexes the
// array with these values directly.
const int kCD = DeviceToolText::keyIndex("CD");
const int kCDR = DeviceToolText::keyIndex("CD-R");

std::string fileStart(const std::string& path, size_t length) {
    ScopedFile file(path.c_str(), "r");
    if (!file) return "";
    char buffer[64] = {};
    size_t got = std::fread(buffer, 1, length < sizeof buffer ? length : sizeof buffer, file.get());
    return std::string(buffer, got);
}

}  // namespace

DeviceDetection::DeviceDetection(Config& config) : config_(config) {}

DeviceDetection::DeviceDetection(Config& config, SystemFiles files) : config_(config), files_(std::move(files)) {}

// The order matters: the inquiry uses the addresses that detection has stored, and the preparation
// the raw devices. An exception in one step leaves out the steps after it.
void DeviceDetection::run() {
    detectDevices();
    inquireDevices();
    prepareDevices();
}

// ---------------------------------------------------------------- tools

ToolRun DeviceDetection::runRecorder(std::initializer_list<const char*> arguments) {
    return ToolRun::run(ToolPath::programPath(config_, "cdrecord").str(), arguments, "", kToolTimeLimitSeconds);
}

ToolRun DeviceDetection::runRootGate(std::initializer_list<const char*> arguments) {
    return ToolRun::run(config_.copyActiveValue("rootGatePath"), arguments, "", kToolTimeLimitSeconds);
}

// ---------------------------------------------------------------- detection

void DeviceDetection::detectDevices() {
    reset();
    std::string kernelHint;
    std::vector<DeviceToolText::IdeDrive> ideDrives = ideSurvey(&kernelHint);
    std::string devices = config_.copyActiveValue("devices");
    bool scanFailed = false;
    if (DeviceList::isAutomatic(devices)) {
        // Only the plain scan's result decides about failure; that of the ATAPI scan below is
        // ignored.
        scanFailed = scan("") != 0;
        if (!ideDrives.empty()) {
            // The ATAPI scan appends its records behind those of the plain scan, so the count
            // before it is the index of its first record. The paths must be given before
            // sortByNumber can mix the two groups.
            int firstAtapiRecord = config_.deviceCount();
            scan("ATAPI");
            if (config_.getActiveBoolean("ATAPIRawDeviceSupport")) giveAtapiDevicePaths(firstAtapiRecord);
        }
    } else {
        readExplicitList(devices);
    }
    // Sorting comes before finish because finish names the image files by each record's final
    // position.
    sortByNumber();
    log(2, "writers = " + std::to_string(config_.deviceCount()));
    finish(scanFailed, kernelHint);
}

// Starts each detection from an empty table. maxSpeed begins at 1 and fillRecord only raises it,
// so it stays 1 when no drive has a higher CD-R speed.
void DeviceDetection::reset() {
    Guard guard(config_.lock());
    config_.setCdReaderPresent(false);
    config_.setDeviceCount(0);
    for (int i = 0; i < Config::kMaxDevices; ++i) config_.device(i).rawDevice = "";
    config_.setMaxSpeed(1);
}

std::vector<DeviceToolText::IdeDrive> DeviceDetection::ideSurvey(std::string* kernelHint) {
    std::vector<DeviceToolText::IdeDrive> drives;
    kernelHint->clear();
    ToolRun survey = runRootGate({"-listIDEDevices"});
    for (const std::string& line : survey.lines()) {
        DeviceToolText::IdeDrive drive;
        if (!DeviceToolText::parseIdeLine(line, &drive) || !drive.isIdeCd()) continue;
        drives.push_back(drive);
        // Drives /dev/hdc and /dev/hdd give "hdc=ide-scsi hdd=ide-scsi", which finish can show as
        // advice.
        if (!kernelHint->empty()) *kernelHint += ' ';
        *kernelHint += drive.name() + "=ide-scsi";
        log(3, drive.media + ": " + drive.device);
    }
    return drives;
}

int DeviceDetection::scan(const std::string& prefix) {
    std::string device = "dev=" + prefix;
    ToolRun run = prefix.empty() ? runRecorder({"-scanbus"}) : runRecorder({device.c_str(), "-scanbus"});
    // Counts the drives this scan has added, not the lines read; the raw device lookups take it as
    // the position of the drive.
    int n = 0;
    for (const std::string& line : run.lines()) {
        // Drives behind this line are left to the ATAPI scan. Added here they would get a plain
        // address, and itemPrefix would then turn down their ATAPI entry as a second view.
        if (prefix.empty() && DeviceToolText::endsPlainScan(line)) break;
        if (!DeviceToolText::isDriveLine(line)) continue;
        log(3, line);
        std::string address;
        if (!DeviceToolText::scanAddress(line, prefix, &address)) continue;
        std::string rawDevice = prefix == "ATAPI" ? ideRawDevice(n) : scsiRawDevice(n);
        if (addDevice(address, rawDevice, line)) ++n;
    }
    return run.result();
}

// Pairs by position: the first surveyed drive goes to record firstAtapiRecord, the next one to the
// record after it, until either side runs out. The device path replaces the "ATAPI:b,t,l" address,
// so later recorder calls use dev=/dev/hdc, for instance.
void DeviceDetection::giveAtapiDevicePaths(int firstAtapiRecord) {
    std::string unused;
    int next = firstAtapiRecord;
    for (const DeviceToolText::IdeDrive& drive : ideSurvey(&unused)) {
        if (next >= config_.deviceCount()) break;
        {
            Guard guard(config_.lock());
            DeviceRecord& record = config_.device(next);
            record.address = drive.device;
            record.rawDevice = drive.device;
        }
        log(3, "ATAPI: " + drive.device);
        ++next;
    }
}

void DeviceDetection::readExplicitList(const std::string& devices) {
    // The quote in front is needed because identity takes only text behind a quote, and
    // inquiryText has removed the tool's own. The whole inquiry text, revision included, thus
    // forms the identity.
    for (const DeviceList::Entry& entry : DeviceList::parse(devices))
        addDevice(entry.address, entry.rawDevice, "'" + inquiry(entry.address));
}

// Prefers the scd name to the sr name. When neither exists the drive is still recorded, with an
// empty path, which finish answers with an exception.
std::string DeviceDetection::scsiRawDevice(int n) const {
    for (const char* name : {"/scd", "/sr"}) {
        std::string path = files_.devDir + name + std::to_string(n);
        if (File::exists(path)) return path;
    }
    return "";
}

std::string DeviceDetection::ideRawDevice(int n) const {
    // n counts down over the letters whose media file begins with "cdrom": with CD drives at hdb
    // and hdd, n = 1 passes hdb and gives /dev/hdd.
    for (char x = 'a'; x <= 'z'; ++x) {
        std::string media = files_.procIde + "/hd" + x + "/media";
        if (fileStart(media, 5) != "cdrom") continue;
        if (n-- == 0) return files_.devDir + "/hd" + x;
    }
    return "";
}

// ---------------------------------------------------------------- one device

bool DeviceDetection::addDevice(const std::string& address, const std::string& rawDevice,
                                const std::string& description) {
    if (config_.deviceCount() >= Config::kMaxDevices) {
        log(2, "DeviceDetection: " + std::to_string(Config::kMaxDevices) + " drives found already, " + address +
                   " ignored");
        return false;
    }
    DeviceToolText::Identity identity = DeviceToolText::identity(description);
    if (!identity.valid) return false;
    log(5, "device." + identity.identity);
    // The prefix is needed for the default items, and these must exist before fillRecord reads the
    // speeds back through them.
    std::string prefix = itemPrefix(identity.identity, address);
    if (prefix.empty()) return false;
    bool mounted = isMounted(rawDevice);
    config_.setIntDefault((prefix + ".no").c_str(), 1);
    if (!mounted) config_.setIntDefault((prefix + ".CD").c_str(), 16);
    createCapabilityItems(prefix, address, mounted);
    fillRecord(address, prefix, rawDevice, identity.text, mounted);
    return true;
}

// Tries the endings -1, -2 and so on until no record has the prefix, so two equal drives become
// device.X-1 and device.X-2. When the new address begins with "ATAPI" and the record holding the
// prefix has another kind of address, this counts as one drive seen over both transports, and the
// empty result keeps it from being added twice.
std::string DeviceDetection::itemPrefix(const std::string& identity, const std::string& address) {
    Guard guard(config_.lock());
    for (int number = 1;; ++number) {
        std::string prefix = "device." + identity + "-" + std::to_string(number);
        int existing = -1;
        for (int i = 0; i < config_.deviceCount() && existing < 0; ++i)
            if (config_.device(i).itemPrefix == prefix.c_str()) existing = i;
        if (existing < 0) return prefix;
        if (TextMatch::beginsWith(address, "ATAPI") && !config_.device(existing).address.startsWith("ATAPI")) return "";
    }
}

bool DeviceDetection::isMounted(const std::string& rawDevice) {
    ScopedFile file(files_.mounts.c_str(), "r");
    if (!file) throw new Exception("Cannot open %s", files_.mounts.c_str());
    // A drive without raw device has nothing that could be mounted.
    return !rawDevice.empty() && DeviceToolText::isMounted(FileText::readAll(file.get()), rawDevice);
}

void DeviceDetection::createCapabilityItems(const std::string& prefix, const std::string& address, bool mounted) {
    std::string device = "dev=" + address;
    ToolRun run = runRecorder({device.c_str(), "-prcap"});
    if (mounted) return;
    bool dvdSupport = config_.getActiveBoolean("DVDSupport");
    for (const std::string& line : run.lines()) {
        for (const DeviceToolText::CapabilityKey& key : DeviceToolText::capabilityKeys(line, dvdSupport))
            config_.setIntDefault((prefix + "." + key.key).c_str(), key.defaultValue);
    }
}

void DeviceDetection::fillRecord(const std::string& address, const std::string& prefix, const std::string& rawDevice,
                                 const std::string& text, bool mounted) {
    Guard guard(config_.lock());
    // The new record goes behind the last one; addDevice has made sure that there is room.
    // itemPrefix must be set before the loop, since deviceInt reads the items under that prefix.
    int index = config_.deviceCount();
    DeviceRecord& record = config_.device(index);
    record.address = address.c_str();
    record.itemPrefix = prefix.c_str();
    record.rawDevice = rawDevice.c_str();
    record.description = text.c_str();
    record.imageFile = "";
    for (int k = 0; k < DeviceRecord::kKeys; ++k)
        record.speeds[k] = config_.deviceInt(index, DeviceRecord::keyName(k));
    record.mediaTypes = DeviceToolText::mediaTypes(record.speeds).c_str();
    config_.setDeviceCount(index + 1);
    if (record.speeds[kCDR] > config_.maxSpeed()) config_.setMaxSpeed(record.speeds[kCDR]);
    // A drive switched off by its number 0 reads nothing either.
    if (!mounted && record.speeds[kCD] > 0) config_.setCdReaderPresent(true);
}

// ---------------------------------------------------------------- order and result

int DeviceDetection::sortNumber(int index) {
    Guard guard(config_.lock());
    int number = config_.getActiveInt((config_.device(index).itemPrefix.str() + ".no").c_str());
    // Number 0 means switched off, and 999 moves such a drive behind those with smaller numbers:
    // 0, 2, 1 are ordered as 1, 2, 0.
    return number == 0 ? 999 : number;
}

// Holds the lock over the whole sort while sortNumber takes it again, which works only with a
// recursive mutex. Drives that all keep the default number 1 are not swapped and stay in scan
// order.
void DeviceDetection::sortByNumber() {
    Guard guard(config_.lock());
    int count = config_.deviceCount();
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (sortNumber(i) > sortNumber(j)) std::swap(config_.device(i), config_.device(j));
        }
    }
}

void DeviceDetection::finish(bool scanFailed, const std::string& kernelHint) {
    int count = config_.deviceCount();
    // A failed plain scan is an error even if the ATAPI scan has added drives. With an explicit
    // list scanFailed stays false, so there only an empty table leads to the error below.
    if (!scanFailed && count > 0) {
        std::string spoolDir = config_.copyActiveValue("spoolDir");
        for (int i = 0; i < count; ++i) {
            std::string address, rawDevice;
            {
                Guard guard(config_.lock());
                DeviceRecord& record = config_.device(i);
                address = record.address.str();
                rawDevice = record.rawDevice.str();
                // The position after sorting names the image: the first drive gets cdimage0.iso in
                // the spool directory.
                if (!rawDevice.empty()) record.imageFile = (spoolDir + "/cdimage" + std::to_string(i) + ".iso").c_str();
            }
            if (rawDevice.empty()) throw new Exception("Cannot find writer %s", address.c_str());
            log(2, "writer = [" + address + "], writerRawDevice = [" + rawDevice + "]");
        }
        log(2, "maxSpeed = " + std::to_string(config_.maxSpeed()));
        return;
    }
    // A non-empty kernelHint means that the survey saw CD drives still run by ide-cd, so the
    // advice is SCSI emulation instead of a new writer.
    std::string hint = kernelHint.empty()
                           ? std::string(
                                 "Install a CD- or DVD-writer or try the <a href=\"/config/general.html\">"
                                 "simulation mode</h3></a>!")
                           : "Add \"" + kernelHint + "\" to your kernel boot parameters!";
    throw new Exception(String(scanFailed ? "Error running \"cdrecord -scanbus\"" : "Cannot autodetect a writer."),
                        String(hint));
}

// ---------------------------------------------------------------- inquiry

std::string DeviceDetection::inquiry(const std::string& address) {
    std::string device = "dev=" + address;
    ToolRun run = runRecorder({device.c_str(), "-inq"});
    // One drive whose inquiry fails ends the whole detection or inquiry step, not just its own
    // entry.
    if (run.result() != 0) throw new Exception("Error running cdrecord dev=%s -inq", address.c_str());
    return DeviceToolText::inquiryText(run.lines());
}

void DeviceDetection::inquireDevices() {
    for (int i = 0; i < config_.deviceCount(); ++i) {
        std::string address;
        {
            Guard guard(config_.lock());
            address = config_.device(i).address.str();
        }
        std::string text = inquiry(address);
        // Without an inquiry text the description from detection stays.
        if (text.empty()) continue;
        {
            Guard guard(config_.lock());
            config_.device(i).description = text.c_str();
        }
        log(2, "writer = [" + address + "], description = [" + text + "]");
    }
}

// ---------------------------------------------------------------- preparation

void DeviceDetection::prepareDevices() {
    if (config_.getActiveBoolean("simulation")) return;
    std::vector<std::string> rawDevices;
    {
        Guard guard(config_.lock());
        for (int i = 0; i < config_.deviceCount(); ++i) rawDevices.push_back(config_.device(i).rawDevice.str());
    }
    std::string uid = std::to_string(config_.uid());
    for (const std::string& rawDevice : rawDevices) {
        if (!File::exists(rawDevice)) throw new Exception("The raw device %s does not exist!", rawDevice.c_str());
        std::string device = "dev=" + rawDevice, user = "uid=" + uid;
        runRootGate({"-prepareDevice", device.c_str(), user.c_str()});
        // Opened without waiting for a medium, as a check of the rights only.
        int fd = ::open(rawDevice.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // The root gate's result is not examined; what decides is whether this process can now
        // open the device for reading and writing.
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        std::string hint = "Try\n<table bgcolor=\"#FFFFF0\" cellpadding=\"10\" width=\"100%\"><tr><td><pre>$ chown " +
                           config_.user() + " " + rawDevice + "\n$ chmod u+rw " + rawDevice +
                           "</pre></td></tr></table>";
        throw new Exception(String("Cannot read and/or write the raw device " + rawDevice + "!"), String(hint));
    }
}
