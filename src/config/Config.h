// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "config/ConfigItem.h"
#include "config/DeviceRecord.h"
#include "core/File.h"
#include "core/Mutex.h"
#include "core/ScopedFile.h"
#include "core/String.h"

// The server's configuration: the table of typed items (sorted by name,
// looked up case-insensitively), the configuration files in the
// configuration directory with their keywords, the configuration error
// state, the configuration password, the daemon user and group, and the
// results of the tool checks and device detection.
//
// One object serves the whole process (instance(), set by load()); tests
// construct their own. The object owns its items, which are never deleted,
// and each item keeps its value objects for good, so references returned by
// getActiveValue stay valid; their text changes in place at a reload.
//
// Concurrency: command sessions read items without waiting, because a
// reload only runs while no command session is open (requestReload). Web
// requests and the status server may read during a reload, so every value
// is replaced under the configuration lock and they take copies under it
// (copyActiveValue and the text accessors). The lock is recursive, because
// a configuration post holds it while it calls operations that take it.
// Nothing is logged while the lock is held: the log asks for logDir under
// its own lock, which would invert the order.
class Config {
public:
    // Room for the built-in items, the 11 settings of each of 20 drives
    // and the settings of drives that are gone.
    static constexpr int kMaxItems = 400;
    static constexpr int kMaxDevices = 20;
    enum ToolVersion { RECORDER, DVD_WRITER, IMAGE_TOOL, MP3_DECODER, OGG_DECODER, SOUND_CONVERTER, TOOL_VERSIONS };

    // Runs fn with the command-session registry's lock held: when no command
    // session is open it calls fn() and returns true, otherwise it returns
    // false and fn is run later by the last session to close.
    using ReloadGate = std::function<bool(const std::function<void()>& fn)>;

    // Takes the directories and tool defaults from the environment and
    // creates the built-in items; reads no file. A non-empty configFileName
    // replaces the configuration file (the directory stays).
    explicit Config(const std::string& configFileName = "");
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Creates the process's configuration and reads it; registers the log
    // directory with the default log. An Exception that escapes is written
    // to standard output as "Config::load(): " + message. A password made at
    // this first start is shown once on standard output, never logged.
    static Config* load(const std::string& configFileName);
    // The configuration made by load, or null.
    static Config* instance();
    // The configuration made by load, for code that cannot work without
    // one. Throws Exception* "no configuration" before load.
    static Config& current();

    // The reading part of load: daemon user and group, the files, the
    // password. Returns the password generated now ("" when one was set
    // already). Throws Exception*.
    std::string readAtStart();

    // ---- items ----
    bool getActiveBoolean(const char* name) const;
    int getActiveInt(const char* name) const;
    const String& getActiveValue(const char* name) const;
    // A copy of the active text taken under the lock, for readers that may
    // run during a reload. Errors as getActiveValue.
    std::string copyActiveValue(const char* name) const;
    bool getEditorBoolean(const char* name) const;
    const String& getDefaultValue(const char* name) const;
    // Index of the item; throws name + " does not exist".
    int findItem(const char* name) const;
    bool hasItem(const char* name) const;
    // Inserts in name order and returns the index. Throws name +
    // " already exists", or, with the table full, a refusal naming the item.
    int addItem(std::unique_ptr<ConfigItem> item);
    int itemCount() const;
    // Indexes shift when items are added (hold lock() from findItem to the
    // last use of an index); the reference itself stays valid.
    ConfigItem& item(int index);
    const ConfigItem& item(int index) const;
    void setConfiguredValue(int index, const char* text);
    void setEditorValue(int index, const char* text);
    // configuredValue = editorValue, except for the item "password".
    void commitEditorValue(int index);
    void resetEditorValue(int index);
    void activateAll();
    // editorValue = configuredValue and no note, for every item.
    void resetEditorValuesAndNotes();
    // name + "=" + configured value, Booleans as "on"/"off".
    std::string itemLine(int index) const;
    // The per-device setting key of device deviceIndex (created as 0 when
    // missing); 0 when the device's number is below 1.
    int deviceInt(int deviceIndex, const char* key);
    // Device detection: creates the Integer item with all four values set
    // to value when it is missing; otherwise only its default becomes
    // value, so a configured value wins. Throws
    // "invalid item in setIntDefault" for an item of another type.
    void setIntDefault(const char* name, int value);

    // ---- files ----
    // Creates missing default files, reads the ordinary and the root file,
    // puts the values in force and refreshes the cached copies.
    void readFiles();
    void readFile(const std::string& path, bool rootFile);
    // The same over the file's text; path names it in error messages.
    void readText(const std::string& text, const std::string& path, bool rootFile);
    // One line of a configuration file; throws its fault.
    void set(int lineNo, const std::string& name, const std::string& value, bool rootFile);
    // Re-reads and checks everything; faults become the error state.
    void reload();
    // Reloads now, or later when command sessions are open.
    void requestReload();
    void setReloadGate(ReloadGate gate);
    // Run after every reload that requestReload started (the writer queues
    // are set up again there).
    void setAfterReload(std::function<void()> afterReload);
    bool reloadPending() const { return reloadPending_.load(); }

    // ---- error state ----
    // Replaces message and hint when level is above the current state.
    void setError(int level, const String& message, const String& hint);
    // Empties a warning (a state below 100); an error stays.
    void clearWarning();
    std::string errorMessage() const;
    std::string errorHint() const;
    int errorState() const;

    // ---- configuration password ----
    // The first line of the password file, or the placeholder word when the
    // file cannot be read.
    std::string readPassword() const;
    // Stores the hash of text (mode 0600, owned by the daemon user). Throws
    // "Cannot write password to " + path.
    void writePassword(const std::string& text);
    // True when text is the configuration password; never while none is set.
    bool checkPassword(const std::string& text) const;
    std::string passwordFile() const;

    // ---- users and groups ----
    int groupId(const std::string& name) const;
    int userId(const std::string& name) const;
    std::string groupName(int id) const;
    std::string userName(int id) const;
    // Files to look users and groups up in (tests; default the system's).
    void setAccountFiles(const std::string& passwdFile, const std::string& groupFile);
    // The same for every configuration made from now on, load's included.
    static void setSystemAccountFiles(const std::string& passwdFile, const std::string& groupFile);
    std::string user() const;
    int uid() const { return uid_.load(); }
    std::string group() const;
    int gid() const { return gid_.load(); }

    // ---- paths (fixed at construction) ----
    const File& configDir() const { return configDir_; }
    const File& configFile() const { return configFile_; }
    const File& accountsFile() const { return accountsFile_; }
    const File& greetingFile() const { return greetingFile_; }
    const File& waitForCDFile() const { return waitForCDFile_; }

    // ---- keyword values ----
    std::string organization() const;
    // Empty when no address is set.
    std::string eMailOnError() const;
    bool imageOnTheFly() const { return imageOnTheFly_.load(); }
    bool laser() const { return laser_.load(); }
    bool removeSessions() const { return removeSessions_.load(); }
    int maxCopies() const { return maxCopies_.load(); }
    uint16_t statusPortNo() const { return statusPortNo_.load(); }
    int waitForCDMinutes() const { return waitForCDMinutes_.load(); }
    std::string mimeTypes() const;

    // ---- cached copies of active values ----
    std::string debugSelection() const;
    // The log directory in force, under a lock of its own: the log asks for
    // it while it holds its lock, and threads that hold the configuration
    // lock write to the log.
    std::string logDirCopy() const;
    int logLevel() const { return logLevel_.load(); }
    int maxMBytesInSpoolDir() const { return maxMBytesInSpoolDir_.load(); }
    int maxMBytesPerSession() const { return maxMBytesPerSession_.load(); }
    int reservedMBytes() const { return reservedMBytes_.load(); }
    bool supportForm() const { return supportForm_.load(); }

    // ---- results of the checks and of device detection ----
    std::string toolVersion(ToolVersion which) const;
    void setToolVersion(ToolVersion which, const std::string& text);
    bool mkisofsUTF8() const { return mkisofsUTF8_.load(); }
    void setMkisofsUTF8(bool on) { mkisofsUTF8_.store(on); }
    int maxSpeed() const { return maxSpeed_.load(); }
    void setMaxSpeed(int speed) { maxSpeed_.store(speed); }
    bool cdReaderPresent() const { return cdReaderPresent_.load(); }
    void setCdReaderPresent(bool present) { cdReaderPresent_.store(present); }
    int deviceCount() const { return deviceCount_.load(); }
    void setDeviceCount(int count);
    // Device detection changes a record under lock().
    DeviceRecord& device(int index);

    // The configuration lock (error state, value replacement, posts).
    RecursiveMutex& lock() const RETURN_CAPABILITY(lock_) { return lock_; }

    // Why the root configuration file was not read at the last read, empty
    // when it was read or does not exist (see RootConfigFile).
    std::string rootFileRefusal() const;

private:
    // The root file when it may be trusted; otherwise an empty file, with
    // the refusal recorded as the configuration error.
    ScopedFile openRootFile(const std::string& path);
    // Index of the item or -1; the caller holds the lock.
    int indexOf(const char* name) const;
    const ConfigItem& typedItem(const char* name, ConfigItem::Type type, const char* operation) const;
    void refreshCachedValues();
    void pushToLog();
    void recordLineError(const std::string& path, int lineNo, const std::string& name, const std::string& value,
                         const char* message);
    bool setKeyword(const std::string& name, const std::string& value, bool rootFile);
    void addDeviceItem(int lineNo, const std::string& name, const std::string& value);
    void createDefaultFiles();
    void writeTextFile(const File& file, const std::string& text);
    void raiseLogLevel(bool on, int atMost, int level);

    // The steps of a reload, in order.
    void clearErrorForReload();
    void logSystemInfo();
    void readMimeTypes();
    void dumpItems();
    void checkUserAndGroup();
    void checkDirectoriesExist();
    // Tool checks: existence, readability and root rights of the tools.
    void checkTools();
    // Permissions of the files "accounts", "config" and "password".
    void checkPermissions();
    // Access and ownership of logDir, projectsDir and spoolDir.
    void checkDirectories();
    // Image tool and recorder tests, device detection and preparation.
    void checkDevicesAndTools();
    // Versions of the audio tools.
    void checkAudioTools();
    void runForLog(const std::string& program, std::initializer_list<const char*> arguments);

    mutable RecursiveMutex lock_;
    Mutex reloadLock_;
    std::unique_ptr<ConfigItem> items_[kMaxItems];
    int itemCount_ = 0;

    File configDir_;
    File configFile_;
    File accountsFile_;
    File greetingFile_;
    File waitForCDFile_;
    std::string passwdFile_;
    std::string groupFile_;

    std::string errorMessage_ GUARDED_BY(lock_);
    std::string errorHint_ GUARDED_BY(lock_);
    std::string rootFileRefusal_ GUARDED_BY(lock_);
    int errorState_ GUARDED_BY(lock_) = 0;
    std::string mimeTypes_ GUARDED_BY(lock_);

    DeviceRecord devices_[kMaxDevices];
    std::atomic<int> deviceCount_{0};
    std::atomic<int> maxSpeed_{8};
    std::atomic<bool> cdReaderPresent_{false};
    std::string toolVersions_[TOOL_VERSIONS] GUARDED_BY(lock_);
    std::atomic<bool> mkisofsUTF8_{false};

    std::string user_ GUARDED_BY(lock_) = "spindrak";
    std::atomic<int> uid_{0};
    std::string group_ GUARDED_BY(lock_) = "spindrak";
    std::atomic<int> gid_{0};
    std::string organization_ GUARDED_BY(lock_) = "unknown";
    std::string eMailOnError_ GUARDED_BY(lock_);
    std::atomic<bool> imageOnTheFly_{true};
    std::atomic<bool> laser_{true};
    std::atomic<bool> removeSessions_{false};
    std::atomic<int> maxCopies_{10};
    std::atomic<uint16_t> statusPortNo_{0};
    std::atomic<int> waitForCDMinutes_{10};

    std::string debug_ GUARDED_BY(lock_);
    mutable Mutex logDirLock_;
    std::string logDir_ GUARDED_BY(logDirLock_);
    std::atomic<int> logLevel_{1};
    std::atomic<int> maxMBytesInSpoolDir_{0};
    std::atomic<int> maxMBytesPerSession_{0};
    std::atomic<int> reservedMBytes_{0};
    std::atomic<bool> supportForm_{true};

    ReloadGate reloadGate_;
    std::function<void()> afterReload_;
    std::atomic<bool> reloadPending_{false};
};
