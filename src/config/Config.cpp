// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/Config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/ConfigDefaults.h"
#include "config/ConfigLine.h"
#include "config/ConfigPassword.h"
#include "config/ConfigText.h"
#include "config/DeviceDetection.h"
#include "config/IdFile.h"
#include "config/RootConfigFile.h"
#include "config/ToolChecks.h"
#include "config/ValueParser.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/FileText.h"
#include "core/Log.h"
#include "core/MutexLock.h"
#include "core/Process.h"
#include "core/ScopedFile.h"
#include "core/TextMatch.h"

namespace {

using Guard = MutexLock<RecursiveMutex>;

// Looked up in the group file and in the passwd file at start. Where it has no entry,
// readAtStart() keeps the id 0 and takes over the name that belongs to id 0.
constexpr const char* kDaemonAccount = "spindrak";
// A tool run only for the log may not hold up a reload longer than this
// between two lines of output.
constexpr int kLogToolTimeoutSeconds = 30;

// The ranges of the keywords that take a number (statusPortNo: 0 for no
// status server, or a port).
constexpr int kMostCopies = 100;
// In minutes: a waitForCD line may ask for 0 to 1440, one day.
constexpr int kLongestWaitForCD = 24 * 60;

// Atomic because load() exchanges it while other threads may be calling instance() or current().
std::atomic<Config*> theInstance{nullptr};

// The account files a new configuration starts with. Each Config copies both paths when it is
// built, so a change here reaches only configurations created later.
struct AccountFiles {
    std::mutex lock;
    std::string passwd = "/etc/passwd";
    std::string group = "/etc/group";
};

// A static inside the function is built at the first call, so it exists no matter how early the
// first Config is created.
AccountFiles& systemAccountFiles() {
    static AccountFiles files;
    return files;
}

// strcasecmp() and "%s" may not be given a null pointer. With this text a null name ends as the
// ordinary "does not exist" error.
const char* orNull(const char* name) {
    return name != nullptr ? name : "<null>";
}

// The configuration file: SpindrakeConfig, else configDir + "/config"; a
// name given by the caller wins.
std::string configFileFor(const std::string& callerName) {
    if (!callerName.empty()) return ConfigDefaults::trimSlashes(callerName);
    if (const char* file = std::getenv("SpindrakeConfig")) return ConfigDefaults::trimSlashes(file);
    return ConfigDefaults::join(ConfigDefaults::directoryDefault("CONFIGDIR", "/etc/Spindrake"), "config");
}

// CONFIGDIR, or the directory of SpindrakeConfig when that is set.
std::string configDirFor() {
    // A file name given by the caller plays no part here: accounts, greeting, waitForCD, password
    // and mime.types stay in this directory even when the configuration file itself comes from
    // elsewhere.
    if (const char* file = std::getenv("SpindrakeConfig")) {
        File f(ConfigDefaults::trimSlashes(file).c_str());
        std::string parent = f.getParent().str();
        // An empty parent becomes ".", so that the names joined to it stay relative to the current
        // directory.
        return parent.empty() ? "." : parent;
    }
    return ConfigDefaults::directoryDefault("CONFIGDIR", "/etc/Spindrake");
}

std::string inDir(const std::string& dir, const char* name) {
    return ConfigDefaults::join(dir, name);
}

// A file that cannot be examined counts as empty too, so createDefaultFiles() treats a missing
// file and one of length 0 alike.
bool isNonEmptyFile(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && st.st_size > 0;
}

// Keywords ignore case, as the item table does in its strcasecmp() order.
bool nameIs(const std::string& name, const char* word) {
    return strcasecmp(name.c_str(), word) == 0;
}

}  // namespace

// ---------------------------------------------------------------- creation

Config::Config(const std::string& configFileName)
    : configDir_(configDirFor().c_str()),
      configFile_(configFileFor(configFileName).c_str()),
      accountsFile_(inDir(configDir_.str(), "accounts").c_str()),
      greetingFile_(inDir(configDir_.str(), "greeting").c_str()),
      waitForCDFile_(inDir(configDir_.str(), "waitForCD").c_str()) {
    for (const File* f : {&configDir_, &configFile_, &accountsFile_, &greetingFile_, &waitForCDFile_}) f->cText();
    {
        // Copied once under the shared lock; from here on this object uses its own paths, guarded
        // by lock_.
        AccountFiles& files = systemAccountFiles();
        std::lock_guard<std::mutex> guard(files.lock);
        passwdFile_ = files.passwd;
        groupFile_ = files.group;
    }
    // The items must be in the table before the lookups below, which use the result of indexOf()
    // as an index directly.
    ConfigDefaults::addItems(*this);
    Guard guard(lock_);
    // The cached copies are filled from the built-in values, so they can be used before any file
    // was read; refreshCachedValues() renews them later.
    debug_ = items_[indexOf("debug")]->stringValue(ConfigItem::ACTIVE).str();
    logLevel_ = items_[indexOf("logLevel")]->intValue(ConfigItem::ACTIVE);
    maxMBytesInSpoolDir_ = items_[indexOf("maxMBytesInSpoolDir")]->intValue(ConfigItem::ACTIVE);
    maxMBytesPerSession_ = items_[indexOf("maxMBytesPerSession")]->intValue(ConfigItem::ACTIVE);
    reservedMBytes_ = items_[indexOf("reservedMBytes")]->intValue(ConfigItem::ACTIVE);
    // Taken after lock_, as in refreshCachedValues(). Taking the two in the opposite order
    // anywhere could deadlock.
    MutexLock logDirGuard(logDirLock_);
    logDir_ = items_[indexOf("logDir")]->stringValue(ConfigItem::ACTIVE).str();
}

Config::~Config() = default;

// Null until the first load(); current() is the variant for callers that cannot go on without a
// configuration.
Config* Config::instance() {
    return theInstance.load();
}

Config& Config::current() {
    Config* config = theInstance.load();
    // Exceptions are thrown as pointers: whoever catches one owns it and hands it to an
    // ExceptionPtr.
    if (config == nullptr) throw new Exception("no configuration");
    return *config;
}

// A failed read does not fail the load: the message is printed, and the caller gets a
// configuration holding whatever was set up to that point.
Config* Config::load(const std::string& configFileName) {
    // The process's configuration lives until the process ends: detached
    // threads may still read it while exit handlers run. A configuration
    // replaced by a second load (tests) is kept for the same reason.
    static auto* retired = new std::vector<Config*>();
    auto* config = new Config(configFileName);
    // Published before the files are read, so code that runs during the read already finds it
    // through instance(), with the values it was built with.
    if (Config* previous = theInstance.exchange(config)) retired->push_back(previous);
    // The lambda keeps the bare pointer. That works because a loaded configuration is never
    // deleted, not even when another one replaces it.
    if (Log* l = Log::defaultLog()) l->setLogDirSource([config] { return config->logDirCopy(); });
    try {
        std::string generated = config->readAtStart();
        // The one moment the generated password is visible: writePassword() stores only its hash.
        if (!generated.empty()) std::printf("Configuration password: %s\n", generated.c_str());
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        std::printf("Config::load(): %s\n", e->message());
    }
    // Output to a pipe or file is buffered; without the flush the password could stay unseen, or
    // be printed twice after a fork().
    std::fflush(stdout);
    return config;
}

// Returns the password it had to generate, or "" when one was stored already. The ids are found
// first so that user and group lines of the root file can override them; the password comes last
// because its file is given to uid() and gid().
std::string Config::readAtStart() {
    int gid = 0;
    try {
        gid = groupId(kDaemonAccount);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        // Found before the lock is taken, since it reads a file; lock_ covers only the assignment.
        std::string name = groupName(0);
        Guard guard(lock_);
        group_ = name;
    }
    gid_ = gid;
    int uid = 0;
    try {
        uid = userId(kDaemonAccount);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        std::string name = userName(0);
        Guard guard(lock_);
        user_ = name;
    }
    uid_ = uid;

    readFiles();

    std::string stored = readPassword();
    if (ConfigPassword::isUnset(stored)) {
        std::string generated = ConfigPassword::generate();
        writePassword(generated);
        return generated;
    }
    if (!ConfigPassword::isHashed(stored)) {
        // A password file of an older installation holds the password in
        // clear: keep the password, store only its hash from now on.
        try {
            // A failure here is only logged: the start goes on with the old file, and the next
            // start tries again.
            writePassword(stored);
            log(2, "Config::load(): the password file now holds a hash");
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            log(1, String::tmp()->append("Config::load(): ")->append(e->getMessage()));
        }
    }
    return "";
}

// ---------------------------------------------------------------- item table

int Config::indexOf(const char* name) const {
    // A binary search, so items_ must stay sorted by strcasecmp(), and the caller must hold lock_.
    // With 5 items the first probe is 2; a name sorting behind it leads to 3, then 4. A missing
    // name gives -1.
    int low = 0, high = itemCount_ - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = strcasecmp(name, items_[mid]->name().cText());
        if (c == 0) return mid;
        if (c < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

// The index is good only until the next addItem(), which may move the entries behind the new one.
int Config::findItem(const char* name) const {
    name = orNull(name);
    Guard guard(lock_);
    int index = indexOf(name);
    if (index < 0) throw new Exception("%s does not exist", name);
    return index;
}

bool Config::hasItem(const char* name) const {
    Guard guard(lock_);
    return indexOf(orNull(name)) >= 0;
}

// Takes ownership of the item and returns its position. Names that differ only in case count as
// the same name, and a refused item is destroyed with the argument.
int Config::addItem(std::unique_ptr<ConfigItem> item) {
    Guard guard(lock_);
    const char* name = item->name().cText();
    if (indexOf(name) >= 0) throw new Exception("%s already exists", name);
    // Must be checked before the shift below, which writes to items_[itemCount_].
    if (itemCount_ >= kMaxItems)
        throw new Exception("Cannot add the item %s: the configuration holds %d items already", name, kMaxItems);
    int at = 0;
    while (at < itemCount_ && strcasecmp(items_[at]->name().cText(), name) < 0) ++at;
    // Moves from the end so that no entry is overwritten: with 3 items and at = 1, entry 2 goes to
    // 3, then 1 to 2, and slot 1 is free. Only the pointers move, so references to the items stay
    // valid.
    for (int i = itemCount_; i > at; --i) items_[i] = std::move(items_[i - 1]);
    items_[at] = std::move(item);
    ++itemCount_;
    return at;
}

int Config::itemCount() const {
    Guard guard(lock_);
    return itemCount_;
}

// The lock ends with the call, while the reference lives on. The methods here that read or change
// the item therefore hold lock_ around both steps, which the recursive mutex allows.
ConfigItem& Config::item(int index) {
    Guard guard(lock_);
    if (index < 0 || index >= itemCount_) throw new Exception("invalid item index %d", index);
    return *items_[index];
}

const ConfigItem& Config::item(int index) const {
    // The cast is harmless: the other overload only checks the index and changes nothing.
    return const_cast<Config*>(this)->item(index);
}

// Refuses an item of another type, so a getter never reads a value the item does not hold. The
// operation serves only as text for the message.
const ConfigItem& Config::typedItem(const char* name, ConfigItem::Type type, const char* operation) const {
    name = orNull(name);
    Guard guard(lock_);
    int index = indexOf(name);
    if (index < 0) throw new Exception("%s does not exist", name);
    if (items_[index]->type() != type) throw new Exception("invalid item in %s", operation);
    return *items_[index];
}

bool Config::getActiveBoolean(const char* name) const {
    // Held across lookup and read: the guard inside typedItem() is gone by the time the value is
    // taken.
    Guard guard(lock_);
    return typedItem(name, ConfigItem::BOOLEAN, "getActiveBoolean").booleanValue(ConfigItem::ACTIVE);
}

int Config::getActiveInt(const char* name) const {
    Guard guard(lock_);
    return typedItem(name, ConfigItem::INTEGER, "getActiveInt").intValue(ConfigItem::ACTIVE);
}

// The reference points into the item itself, and a reload on another thread may change the text
// behind it. copyActiveValue() is the call for use beside a reload.
const String& Config::getActiveValue(const char* name) const {
    return typedItem(name, ConfigItem::STRING, "getActiveValue").stringValue(ConfigItem::ACTIVE);
}

std::string Config::copyActiveValue(const char* name) const {
    // The copy is finished before the lock is released.
    Guard guard(lock_);
    return getActiveValue(name).str();
}

bool Config::getEditorBoolean(const char* name) const {
    Guard guard(lock_);
    return typedItem(name, ConfigItem::BOOLEAN, "getEditorBoolean").booleanValue(ConfigItem::EDITOR);
}

const String& Config::getDefaultValue(const char* name) const {
    return typedItem(name, ConfigItem::STRING, "getDefaultValue").stringValue(ConfigItem::DEFAULT);
}

// Changes the CONFIGURED value only; the setting in force stays as it is until activateAll().
void Config::setConfiguredValue(int index, const char* text) {
    Guard guard(lock_);
    item(index).parseInto(ConfigItem::CONFIGURED, text);
}

void Config::setEditorValue(int index, const char* text) {
    Guard guard(lock_);
    item(index).parseInto(ConfigItem::EDITOR, text);
}

// An edited value travels in steps: setEditorValue() fills EDITOR, this copies it to CONFIGURED,
// and activateAll() puts it in force. resetEditorValue() goes back from CONFIGURED to EDITOR.
void Config::commitEditorValue(int index) {
    Guard guard(lock_);
    ConfigItem& it = item(index);
    // The password field of the editor is no setting: the password has
    // its own file.
    if (it.name().equalsIgnoreCase("password")) return;
    it.copy(ConfigItem::EDITOR, ConfigItem::CONFIGURED);
}

void Config::resetEditorValue(int index) {
    Guard guard(lock_);
    item(index).copy(ConfigItem::CONFIGURED, ConfigItem::EDITOR);
}

void Config::activateAll() {
    Guard guard(lock_);
    for (int i = 0; i < itemCount_; ++i) items_[i]->copy(ConfigItem::CONFIGURED, ConfigItem::ACTIVE);
}

// Shows the CONFIGURED value, which can differ from the one in force until activateAll() has run.
std::string Config::itemLine(int index) const {
    Guard guard(lock_);
    const ConfigItem& it = item(index);
    return it.name().str() + "=" + it.lineText(ConfigItem::CONFIGURED);
}

// Not const, because asking for an unknown key creates it. The device's ".no" item is read first,
// so if that is missing the call throws before anything is added.
int Config::deviceInt(int deviceIndex, const char* key) {
    Guard guard(lock_);
    if (deviceIndex < 0 || deviceIndex >= kMaxDevices) throw new Exception("invalid device index %d", deviceIndex);
    std::string prefix = devices_[deviceIndex].itemPrefix.str();
    int number = getActiveInt((prefix + ".no").c_str());
    std::string name = prefix + "." + orNull(key);
    if (indexOf(name.c_str()) < 0) {
        // The key becomes an item with the default 0, so that it is found from now on.
        addItem(ConfigDefaults::deviceItem(name, 0));
        return 0;
    }
    // A device numbered below 1 answers 0 for every key, whatever its own items say.
    return number < 1 ? 0 : getActiveInt(name.c_str());
}

// For an existing item only the DEFAULT value changes; the configured and active values stay. An
// unknown name becomes a new item with this default.
void Config::setIntDefault(const char* name, int value) {
    name = orNull(name);
    Guard guard(lock_);
    int index = indexOf(name);
    if (index < 0) {
        addItem(ConfigDefaults::deviceItem(name, value));
        return;
    }
    if (items_[index]->type() != ConfigItem::INTEGER) throw new Exception("invalid item in setIntDefault");
    items_[index]->setInteger(ConfigItem::DEFAULT, value);
}

void Config::setDeviceCount(int count) {
    // Held within 0 to kMaxDevices, so a loop up to the count never leaves devices_: -1 becomes 0,
    // and kMaxDevices + 1 becomes kMaxDevices.
    deviceCount_ = count < 0 ? 0 : (count > kMaxDevices ? kMaxDevices : count);
}

DeviceRecord& Config::device(int index) {
    // Checked against the size of the table, not against deviceCount_, so a record can be filled
    // before the count includes it.
    if (index < 0 || index >= kMaxDevices) throw new Exception("invalid device index %d", index);
    return devices_[index];
}

// ---------------------------------------------------------------- cached copies

void Config::refreshCachedValues() {
    {
        // Reads ACTIVE values, so activateAll() has to run first. The getters take lock_ again,
        // which needs the recursive mutex.
        Guard guard(lock_);
        debug_ = getActiveValue("debug").str();
        logLevel_ = getActiveInt("logLevel");
        maxMBytesInSpoolDir_ = getActiveInt("maxMBytesInSpoolDir");
        maxMBytesPerSession_ = getActiveInt("maxMBytesPerSession");
        reservedMBytes_ = getActiveInt("reservedMBytes");
        supportForm_ = getActiveBoolean("supportForm");
        MutexLock logDirGuard(logDirLock_);
        logDir_ = getActiveValue("logDir").str();
    }
    // Called after the block so that lock_ is not held while the log is set up.
    pushToLog();
}

std::string Config::logDirCopy() const {
    // Uses a lock of its own: the log asks for its directory through this call and need not wait
    // for a thread that holds lock_.
    MutexLock guard(logDirLock_);
    return logDir_;
}

void Config::pushToLog() {
    Log* l = Log::defaultLog();
    // Without a log the values simply stay here; the next refreshCachedValues() passes them on.
    if (l == nullptr) return;
    l->setLevel(logLevel_);
    l->setSupportForm(supportForm_);
    l->setDebugSelection(debugSelection());
}

std::string Config::debugSelection() const {
    Guard guard(lock_);
    return debug_;
}

// ---------------------------------------------------------------- reading files

void Config::readFiles() {
    // Must come first, since readFile() throws when the main configuration file cannot be opened.
    createDefaultFiles();
    log(2, String::tmp()->append("Reading config file ")->append(configFile_)->append("..."));
    readFile(configFile_.str(), false);
    std::string root = configFile_.str() + "-root";
    log(2, String::tmp()->append("Reading root config file ")->append(root)->append("..."));
    // Read second and into the same item table. An item already set in the main file is refused
    // here as a duplicate, so the root file adds settings but does not override items.
    readFile(root, true);
    // Copies to ACTIVE before the refresh, which would otherwise cache the values from before this
    // read.
    activateAll();
    refreshCachedValues();
}

void Config::createDefaultFiles() {
    if (!isNonEmptyFile(configFile_.path())) ConfigText::createConfigFile(*this);
    if (!isNonEmptyFile(greetingFile_.path()))
        writeTextFile(greetingFile_,
                      std::string("Welcome to Spindrake.\n\nThis is the contents of ") + greetingFile_.path() + ".\n");
    if (!isNonEmptyFile(waitForCDFile_.path()))
        writeTextFile(waitForCDFile_,
                      std::string("The CD-writer No. $writerNo ($writerType) was reserved for $reservedMinutes "
                                  "minutes.\nPlease insert a CD-R(W) and wait until it is ejected!\n\n"
                                  "This is the contents of ") +
                          waitForCDFile_.path() + ".\n");
}

void Config::writeTextFile(const File& file, const std::string& text) {
    int fd = ::open(file.path(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw new Exception("Cannot create %s", file.path());
    bool written = FileText::writeAll(fd, text);
    // close() stands first so that the descriptor is closed even after a failed write; its result
    // counts because some write errors show up only there.
    if (::close(fd) != 0 || !written) throw new Exception("Cannot create %s", file.path());
}

void Config::readFile(const std::string& path, bool rootFile) {
    ScopedFile file = rootFile ? openRootFile(path) : ScopedFile(path.c_str(), "r");
    if (!file) {
        // The root file is optional: whether it is absent or was refused, the read goes on without
        // it.
        if (rootFile) return;
        throw new Exception("Cannot open the config file %s", path.c_str());
    }
    readText(FileText::readAll(file.get()), path, rootFile);
}

void Config::readText(const std::string& text, const std::string& path, bool rootFile) {
    // Only the main file starts a new round. The root file continues it, keeping the line numbers
    // by which set() recognises an item given twice.
    if (!rootFile) {
        Guard guard(lock_);
        for (int i = 0; i < itemCount_; ++i) {
            // -1 means "not set in this read".
            items_[i]->setLineNo(-1);
            items_[i]->copy(ConfigItem::CONFIGURED, ConfigItem::EDITOR);
            items_[i]->setNote("");
        }
        deviceCount_ = 0;
    }
    int lineNo = 0;
    for (const std::string& piece : ConfigLine::pieces(text)) {
        ++lineNo;
        std::string name, value;
        if (!ConfigLine::split(piece, &name, &value)) continue;
        try {
            set(lineNo, name, value, rootFile);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            // A faulty line costs only itself; the lines after it are still read.
            recordLineError(path, lineNo, name, value, e->message());
        }
    }
}

ScopedFile Config::openRootFile(const std::string& path) {
    try {
        ScopedFile file = RootConfigFile::open(path);
        Guard guard(lock_);
        // Opening without an exception ends an earlier refusal, so the text always describes the
        // latest attempt.
        rootFileRefusal_.clear();
        return file;
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        {
            Guard guard(lock_);
            rootFileRefusal_ = e->message();
        }
        log(1, e->message());
        // Level 100 marks an error rather than a warning: clearWarning() leaves it alone, and only
        // the next reload removes it.
        setError(100, String(e->message()),
                 String("Make it and its directory belong to root and writable by root alone"));
        // The empty handle makes readFile() skip the root file.
        return ScopedFile();
    }
}

std::string Config::rootFileRefusal() const {
    Guard guard(lock_);
    return rootFileRefusal_;
}

void Config::recordLineError(const std::string& path, int lineNo, const std::string& name, const std::string& value,
                             const char* message) {
    std::string text;
    {
        Guard guard(lock_);
        if (errorState_ > 99) return;
        // Appended, so a warning text that was already there stays in front.
        errorMessage_ += "Error in " + path + ": line " + std::to_string(lineNo) + ": \"" + name + "=" + value +
                         "\": " + message;
        errorState_ = 100;
        // Copied so that the log is written after lock_ is released.
        text = errorMessage_;
    }
    log(1, text);
}

void Config::set(int lineNo, const std::string& name, const std::string& value, bool rootFile) {
    // Accepted without any effect, so files that still hold these lines cause no "unknown symbol"
    // error.
    if (nameIs(name, "maxSpeed") || nameIs(name, "maxVerifySpeed")) return;
    std::string text = nameIs(name, "maxOpenSessions") && value == "auto" ? "3" : value;
    {
        Guard guard(lock_);
        int index = indexOf(name.c_str());
        if (index >= 0) {
            ConfigItem& it = *items_[index];
            if (it.lineNo() != -1) throw new Exception("%s already set in line %d", name.c_str(), it.lineNo());
            it.parseInto(ConfigItem::CONFIGURED, text.c_str());
            // Recorded only after the value was parsed, so a line with a faulty value does not
            // block a later correct one for the same item.
            it.setLineNo(lineNo);
            return;
        }
        // Reached only for a device setting not in the table yet. On the next read the item exists
        // and takes the branch above.
        if (TextMatch::beginsWith(name, "device.")) {
            addDeviceItem(lineNo, name, text);
            return;
        }
    }
    // Runs without lock_, since keywords may read the account files and write to the log.
    if (!setKeyword(name, text, rootFile)) throw new Exception("unknown symbol");
}

void Config::addDeviceItem(int lineNo, const std::string& name, const std::string& value) {
    // A drive number starts as 1, any other device setting as 0.
    int initial = ConfigDefaults::isDriveNumber(name) ? 1 : 0;
    std::unique_ptr<ConfigItem> item = ConfigDefaults::deviceItem(name, initial);
    // A faulty value adds no item.
    item->parseInto(ConfigItem::CONFIGURED, value.c_str());
    // A second line of the same device setting in this read is a fault,
    // as for every other item.
    item->setLineNo(lineNo);
    addItem(std::move(item));
}

// With level 2 in force, logRequests (at most 2, level 3) configures 3; with 3 in force it changes
// nothing. Since logLevel_ stays the same during the read, logRequests, logVerbose and
// logSubProcess all pass at level 2, and the last line in the file wins.
void Config::raiseLogLevel(bool on, int atMost, int level) {
    // The level in force before this read decides, not a logLevel line
    // of the same file; the change does not count as setting logLevel.
    if (!on || logLevel_ > atMost) return;
    Guard guard(lock_);
    items_[indexOf("logLevel")]->parseInto(ConfigItem::CONFIGURED, std::to_string(level).c_str());
}

// Returns false only for an unknown name. A known keyword with a bad value throws, and one that is
// ignored still returns true.
bool Config::setKeyword(const std::string& name, const std::string& value, bool rootFile) {
    if (nameIs(name, "cdrecordDevArg") || nameIs(name, "CDwriter") || nameIs(name, "CDwriters")) {
        log(2, "CDwriters line found -> ignored");
    } else if (nameIs(name, "CDROM") || nameIs(name, "CDROMs")) {
        log(2, "CDROMs line found");
    } else if (nameIs(name, "eMailOnError")) {
        Guard guard(lock_);
        eMailOnError_ = value;
    } else if (nameIs(name, "group")) {
        // Outside the root file the line is accepted but does nothing: only the root file decides
        // which account the daemon uses.
        if (!rootFile) return true;
        // Looked up before anything is changed: an unknown name throws and leaves the old name and
        // id together.
        int id = groupId(value);
        {
            Guard guard(lock_);
            group_ = value;
            gid_ = id;
        }
        log(2, "group = " + value + ", gid = " + std::to_string(id));
    } else if (nameIs(name, "homeDir")) {
        ::setenv("HOME", value.c_str(), 1);
    } else if (nameIs(name, "imageFile")) {
        // The exception ends up in recordLineError(), which adds the file and line the user has to
        // remove.
        throw new Exception("now internal, remove line");
    } else if (nameIs(name, "imageOnTheFly")) {
        imageOnTheFly_ = ValueParser::parseBoolean(value.c_str());
    } else if (nameIs(name, "laser")) {
        laser_ = ValueParser::parseBoolean(value.c_str());
    } else if (nameIs(name, "logRequests")) {
        raiseLogLevel(ValueParser::parseBoolean(value.c_str()), 2, 3);
    } else if (nameIs(name, "logVerbose")) {
        raiseLogLevel(ValueParser::parseBoolean(value.c_str()), 3, 4);
    } else if (nameIs(name, "logSubProcess")) {
        raiseLogLevel(ValueParser::parseBoolean(value.c_str()), 4, 5);
    } else if (nameIs(name, "maxCopies")) {
        maxCopies_ = ValueParser::parseDecimal(value.c_str(), 1, kMostCopies);
    } else if (nameIs(name, "maxStoreMBs")) {
        throw new Exception(": use maxMBytesInSpoolDir (see Spindrake/config.eg)");
    } else if (nameIs(name, "organization")) {
        Guard guard(lock_);
        organization_ = value;
    } else if (nameIs(name, "removeSessions")) {
        removeSessions_ = ValueParser::parseBoolean(value.c_str());
    } else if (nameIs(name, "statusPortNo")) {
        // The range fits 16 bits exactly, so the cast loses nothing.
        statusPortNo_ = static_cast<uint16_t>(ValueParser::parseDecimal(value.c_str(), 0, 65535));
    } else if (nameIs(name, "user")) {
        if (!rootFile) return true;
        int id = userId(value);
        {
            Guard guard(lock_);
            user_ = value;
            uid_ = id;
        }
        log(2, "user = " + value + ", uid = " + std::to_string(id));
    } else if (nameIs(name, "waitForCD")) {
        waitForCDMinutes_ = ValueParser::parseDecimal(value.c_str(), 0, kLongestWaitForCD);
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- reload

void Config::requestReload() {
    // Both functions are copied under the lock and called without it, so they may call back into
    // this object.
    ReloadGate gate;
    std::function<void()> after;
    {
        Guard guard(lock_);
        gate = reloadGate_;
        after = afterReload_;
    }
    // Marked before asking the registry: a session that closes meanwhile
    // must find the mark and repeat the request.
    reloadPending_ = true;
    auto work = [this, after] {
        // Cleared before the work, not after it, so a request arriving during the reload leaves
        // its mark.
        reloadPending_ = false;
        reload();
        // Runs after a failed reload too, since reload() catches the Exception and keeps it as the
        // error state.
        if (after) after();
    };
    // Without a gate the reload happens at once on the calling thread; otherwise the gate receives
    // the work and decides when it runs.
    if (!gate)
        work();
    else
        gate(work);
}

void Config::setReloadGate(ReloadGate gate) {
    Guard guard(lock_);
    reloadGate_ = std::move(gate);
}

void Config::setAfterReload(std::function<void()> afterReload) {
    Guard guard(lock_);
    afterReload_ = std::move(afterReload);
}

void Config::reload() {
    // Lets reloads run one after another. It is separate from lock_, which is held only for short
    // steps, so other threads can read settings meanwhile.
    MutexLock serial(reloadLock_);
    log(1, "Config::reload() started");
    try {
        // Has to come before the files are read: recordLineError() drops new errors while an old
        // one of level 100 stands.
        clearErrorForReload();
        logSystemInfo();
        readMimeTypes();
        readFiles();
        dumpItems();
        // This check and the next throw when they fail, which skips all the steps after them.
        checkUserAndGroup();
        checkDirectoriesExist();
        checkTools();
        // Whatever the tool checks put into CONFIGURED takes effect only through this copy; the
        // same pair of calls follows the device detection.
        activateAll();
        refreshCachedValues();
        checkPermissions();
        if (uid() != 0) checkDirectories();
        checkDevicesAndTools();
        if (getActiveBoolean("audioCDSupport")) checkAudioTools();
        activateAll();
        refreshCachedValues();
        // Last, so that the editor starts from the final configured values.
        resetEditorValuesAndNotes();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(1, String::tmp()->append("reload(): ")->append(e->getMessage()));
        Guard guard(lock_);
        // An error recorded during the reload is more specific and stays; a mere warning is
        // replaced.
        if (errorState_ <= 99) {
            errorMessage_ = e->getMessage().str();
            errorHint_ = e->getHint().str();
            errorState_ = 100;
        }
    }
}

void Config::clearErrorForReload() {
    Guard guard(lock_);
    // Warnings below 100 survive a reload, except those whose text contains "pending".
    if (errorState_ >= 100 || errorMessage_.find("pending") != std::string::npos) {
        errorMessage_.clear();
        errorHint_.clear();
        errorState_ = 0;
    }
}

void Config::logSystemInfo() {
    runForLog("/bin/uname", {"-a"});
    runForLog("/bin/rpm", {"-q", "Marrowlight"});
    // This runs before readFiles(), so the paths are those in force before the reload.
    runForLog(copyActiveValue("cdrecordInternalPath"), {"-version"});
    runForLog(copyActiveValue("mkisofsInternalPath"), {"-version"});
}

void Config::runForLog(const std::string& program, std::initializer_list<const char*> arguments) {
    try {
        Process process(program.c_str());
        for (const char* argument : arguments) process.addPlainArg(argument);
        process.setOutputCopy(nullptr);
        process.start(nullptr, false);
        // A tool that reads its input sees the end of it at once instead of waiting.
        process.closeStdin();
        // The lines themselves are not needed here, but they must be read to the end, or a tool
        // with much output could block on a full pipe.
        while (process.readLine(kLogToolTimeoutSeconds) != nullptr) {
        }
        process.getResult();
    } catch (Exception* e) {
        // Only the log would have shown the output; a tool that is missing,
        // fails or hangs never stops a reload.
        ExceptionPtr owned(e);
        log(4, String::tmp()->append("Config::reload(): ")->append(program)->append(": ")->append(e->getMessage()));
    }
}

void Config::readMimeTypes() {
    ScopedFile file(inDir(configDir_.str(), "mime.types").c_str(), "r");
    // Without the file, the table from an earlier read stays in use.
    if (!file) return;
    std::string text = FileText::readAll(file.get());
    Guard guard(lock_);
    mimeTypes_ = text;
}

void Config::dumpItems() {
    // Collected under the lock and logged after it, so that slow log writes hold up nobody who
    // needs a setting.
    std::vector<std::string> lines;
    {
        Guard guard(lock_);
        for (int i = 0; i < itemCount_; ++i) {
            const ConfigItem& it = *items_[i];
            std::string value = it.text(ConfigItem::ACTIVE);
            // The editor's password field never goes into the log.
            if (it.name().equalsIgnoreCase("password") && !value.empty()) value = "(hidden)";
            lines.push_back("\"" + it.name().str() + "\" \"" + value + "\"");
        }
    }
    for (const std::string& line : lines) log(5, line);
}

void Config::checkUserAndGroup() {
    // Compares the ids the process runs with to the configured ones. A user line in the root file
    // naming another account therefore fails here until the restart named in the hint.
    if (::geteuid() != static_cast<uid_t>(uid()) || ::getegid() != static_cast<gid_t>(gid())) {
        String message(std::string("Cannot set user \"") + user() + "\" and group \"" + group() + "\"");
        throw new Exception(message, String("Restart Spindrake as root by [/etc/init.d/Spindrake restart]"));
    }
    log(5, "Config::reload(): geteuid() = " + std::to_string(::geteuid()));
}

void Config::checkDirectoriesExist() {
    for (const char* item : {"logDir", "projectsDir", "spoolDir"}) {
        std::string path = copyActiveValue(item);
        // The first missing directory ends the reload, with the item's name in the message.
        if (!File::isDirectory(path)) throw new Exception("%s %s does not exist", item, path.c_str());
        log(5, std::string("Config::reload(): ") + item + " = " + path);
    }
}

// The tool and environment checks (ToolChecks) and device detection.
void Config::checkTools() {
    ToolChecks(*this).checkTools();
}

void Config::checkPermissions() {
    ToolChecks(*this).checkPermissions();
}

void Config::checkDirectories() {
    ToolChecks(*this).checkDirectory();
}

void Config::checkDevicesAndTools() {
    ToolChecks(*this).checkImageAndRecorderTools();
    DeviceDetection(*this).run();
}

void Config::checkAudioTools() {
    ToolChecks(*this).checkAudioTools();
}

void Config::resetEditorValuesAndNotes() {
    Guard guard(lock_);
    for (int i = 0; i < itemCount_; ++i) {
        items_[i]->copy(ConfigItem::CONFIGURED, ConfigItem::EDITOR);
        items_[i]->setNote("");
    }
}

// ---------------------------------------------------------------- error state

void Config::setError(int level, const String& message, const String& hint) {
    Guard guard(lock_);
    // Only a higher level replaces what is there: a second error of level 100 is dropped, while
    // one of 100 displaces a warning.
    if (level <= errorState_) return;
    errorMessage_ = message.str();
    errorHint_ = hint.str();
    errorState_ = level;
}

void Config::clearWarning() {
    Guard guard(lock_);
    // Errors from 100 up are not warnings and stay until clearErrorForReload().
    if (errorState_ >= 100) return;
    errorMessage_.clear();
    errorHint_.clear();
    errorState_ = 0;
}

std::string Config::errorMessage() const {
    Guard guard(lock_);
    return errorMessage_;
}

std::string Config::errorHint() const {
    Guard guard(lock_);
    return errorHint_;
}

int Config::errorState() const {
    Guard guard(lock_);
    return errorState_;
}

// ---------------------------------------------------------------- password

std::string Config::passwordFile() const {
    return inDir(configDir_.str(), "password");
}

std::string Config::readPassword() const {
    ScopedFile file(passwordFile().c_str(), "r");
    // A file that cannot be opened reads as the placeholder, so the callers need no separate case
    // for it.
    if (!file) return ConfigPassword::kPlaceholder;
    std::string line;
    // An int, so that EOF differs from every byte. Reading stops at the first control character,
    // such as the line end, while bytes from 128 up are kept.
    int c;
    while ((c = std::fgetc(file.get())) != EOF && c >= 32) line += static_cast<char>(c);
    return line;
}

void Config::writePassword(const std::string& text) {
    std::string path = passwordFile();
    // Replaced whole, so that a reader never sees a half-written file, and
    // with mode 0600 from the start; root gives it to the daemon user.
    if (!FileText::replace(path, ConfigPassword::hash(text), 0600, static_cast<uid_t>(uid()), static_cast<gid_t>(gid())))
        throw new Exception("Cannot write password to %s", path.c_str());
}

bool Config::checkPassword(const std::string& text) const {
    // The file is read again for each check, so a new password counts at once, without a reload.
    return ConfigPassword::verify(text, readPassword());
}

// ---------------------------------------------------------------- users and groups

void Config::setAccountFiles(const std::string& passwdFile, const std::string& groupFile) {
    // Affects this configuration only, from its next lookup on; setSystemAccountFiles() sets the
    // paths for those created later.
    Guard guard(lock_);
    passwdFile_ = passwdFile;
    groupFile_ = groupFile;
}

void Config::setSystemAccountFiles(const std::string& passwdFile, const std::string& groupFile) {
    AccountFiles& files = systemAccountFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    files.passwd = passwdFile;
    files.group = groupFile;
}

int Config::groupId(const std::string& name) const {
    std::string path;
    {
        Guard guard(lock_);
        // Only the path is copied under lock_; the file is searched without it.
        path = groupFile_;
    }
    int id;
    // An unknown name throws instead of giving an id: readAtStart() catches this to fall back to
    // 0, and setKeyword() lets it become a line error.
    if (!IdFile(path).findId(name, &id)) throw new Exception("Unknown group: %s", name.c_str());
    return id;
}

int Config::userId(const std::string& name) const {
    std::string path;
    {
        Guard guard(lock_);
        path = passwdFile_;
    }
    int id;
    if (!IdFile(path).findId(name, &id)) throw new Exception("Unknown user: %s", name.c_str());
    return id;
}

std::string Config::groupName(int id) const {
    std::string path, name;
    {
        Guard guard(lock_);
        path = groupFile_;
    }
    // An id without an entry is shown as its number, so 0 becomes "0" and the result can always be
    // displayed.
    return IdFile(path).findName(id, &name) ? name : std::to_string(id);
}

std::string Config::userName(int id) const {
    std::string path, name;
    {
        Guard guard(lock_);
        path = passwdFile_;
    }
    return IdFile(path).findName(id, &name) ? name : std::to_string(id);
}

std::string Config::user() const {
    // Returned as a copy made under the lock, since a reload may replace the text at any time; the
    // other string getters do the same.
    Guard guard(lock_);
    return user_;
}

std::string Config::group() const {
    Guard guard(lock_);
    return group_;
}

// ---------------------------------------------------------------- other values

std::string Config::organization() const {
    Guard guard(lock_);
    return organization_;
}

std::string Config::eMailOnError() const {
    Guard guard(lock_);
    return eMailOnError_;
}

std::string Config::mimeTypes() const {
    Guard guard(lock_);
    return mimeTypes_;
}

std::string Config::toolVersion(ToolVersion which) const {
    Guard guard(lock_);
    // A value outside the table gives an empty text here, and setToolVersion() ignores it, so
    // neither touches memory beyond the array.
    return which >= 0 && which < TOOL_VERSIONS ? toolVersions_[which] : std::string();
}

void Config::setToolVersion(ToolVersion which, const std::string& text) {
    Guard guard(lock_);
    if (which >= 0 && which < TOOL_VERSIONS) toolVersions_[which] = text;
}
