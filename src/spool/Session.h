// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/File.h"
#include "core/UniqueFd.h"

class AudioToWAV;
class InputStream;
class Server;
class Store;

// One user's upload area for one project: a directory of the spool holding
// the tracks of the disc to be written, track001, track002, ... in the order
// they were created: a directory per data track, trackNNN.wav for audio (CD
// audio, converted while it arrives), trackNNN.iso for images, trackNNN.inf
// beside a track for its track information. The info file Spindrake.info
// keeps the counts, so that a later connection can resume the session; it is
// written anew (through a temporary file) at most about once a second while
// uploads go on, and when the session ends. While a connection holds the
// session, the marker .Spindrake.open says that the info file may lag
// behind; a marker that a crash left behind has the counts taken anew from
// the files stored when the session is next opened. An upload never leaves
// a truncated file behind a complete name: one announced to fit in one
// write unit is written as an unnamed file (O_TMPFILE) in its directory and
// linked under its name when it ends, one directory operation, which is
// what small files cost; a crash takes the file along. Larger uploads,
// those of unknown size, and file systems without unnamed files use a
// temporary name in the session directory (".upload." and eight hex
// digits), where an upload in progress can be seen, renamed to its own name
// when it ends; a resumed session removes such leftovers. Its counts are
// those of the ended uploads.
//
// Every name a client sends is resolved by pathIn(), which refuses "..",
// absolute names and names that lead through a symbolic link; nothing is
// ever written outside the session directory. The links a client stores
// are kept as they are and followed by nothing of the server (LinkKind). Operations that read data
// from the input stream read exactly the announced bytes also when they
// fail, so the command stream stays in step.
//
// A local file linked by the upload shortcut is held open for the life of
// the object, and its link in the track names that descriptor
// ("/proc/self/fd/N"), never the file's path: the daemon and the tools of a
// job (which inherit the descriptors) read what was judged, whatever
// becomes of the path afterwards. The judgement (device, inode, the local
// user and the path) is kept in .Spindrake.links; a resumed session judges
// each file again by its path with the same rules and takes it only when it
// is still the same file; a changed one refuses the session's jobs, naming
// the file (its link then resolves nowhere).
//
// The object belongs to the connection that opened it (no lock inside);
// it owns its open upload file, its linked files' descriptors and its audio
// converter. All data is written
// through the store, which keeps the spool's space accounting.
class Session {
public:
    static constexpr const char* kInfoFileName = "Spindrake.info";
    // The temporary names of uploads in progress, in the session directory.
    static constexpr const char* kUploadPrefix = ".upload.";
    static constexpr int kCopyBlock = 16384;
    static constexpr int kDummyBlock = 65536;
    // What copy2 gathers from the stream before it hands it to the store.
    static constexpr int kWriteUnit = 262144;
    // The largest announced upload written as an unnamed file.
    static constexpr long long kUnnamedUploadMax = kWriteUnit;
    // Whether uploads may be unnamed files (tests: false stands for a file
    // system without them). For the whole process.
    static void setUnnamedUploads(bool allowed);
    // The judgements of the linked local files.
    static constexpr const char* kLinksFileName = ".Spindrake.links";
    // Local files a session holds open at most; further ones are stored.
    static constexpr size_t kMaxLinkedFiles = 64;
    // The maker of the session's links ("client" or "server").
    static constexpr const char* kLinkKindFileName = ".Spindrake.linkkind";

    // A new session when path does not exist (it is created with an empty
    // info file: "internal error: Cannot create infofile."), otherwise the
    // session there is resumed with the counts of its info file.
    Session(Store& store, Server* owner, const std::string& id, const File& path);
    // Closes the audio track and the upload, writes the info file, leaves
    // the store and, with removeSessions, removes the directory.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ---- files of the current data track ----
    // Opens an upload for name, which it replaces when the upload ends;
    // announced is its size when known (-1 otherwise). "cannot open file".
    void putFileStart(const std::string& name, long long announced = -1);
    // Appends a block to the open file. "no open file".
    void putFileContinue(const char* data, size_t length);
    // Copies length bytes of the stream into the open file; without one the
    // bytes are skipped and "no open file" is thrown.
    void putFileData(InputStream& stream, long long length);
    // Ends the open upload: it takes its name (mode >= 0 also sets its mode
    // and both times). "cannot open file" when it cannot.
    void putFileEnd(int mode, time_t time);
    void putFile(InputStream& stream, const std::string& name, long long length, int mode, time_t time);
    // text, then zero bytes up to length.
    void putDummyFile(const std::string& name, const std::string& text, long long length, int mode, time_t time);
    // A symbolic link at name pointing to target (a path on the server that
    // the command layer has checked). Refused in a session that holds links
    // of the client: "files of the server cannot be linked into a session
    // that holds symbolic links"; "cannot store the link" when the maker of
    // its links cannot be kept.
    void link(const std::string& target, const std::string& name);
    // A symbolic link of the client at name, pointing to target as it is
    // (checked by the command layer), in place of what name held. Refused
    // in a session that holds links of the server: "symbolic links cannot
    // be stored in a session that holds files linked on the server"; "cannot
    // store the link" when it cannot be made.
    void putLink(const std::string& name, const std::string& target);
    // Who made the symbolic links in the data tracks. The server's (files
    // of the export directory, linked local files) are followed when the
    // image is made, so that what they point to is burned; the client's are
    // kept as links and followed by nothing of the server, whatever they
    // name. A session never holds links of both: once it held links of the
    // client it takes none of the server (the local upload shortcut stores
    // a copy), and while it holds links of the server it takes none of the
    // client. The maker is kept in .Spindrake.linkkind before the first
    // link is made, so a resumed session knows it.
    enum class LinkKind { NONE, SERVER, CLIENT };
    LinkKind linkKind() const;
    // The local file open at fd (taken over; judged readable by uid at path)
    // linked at name through its descriptor, in place of what name held.
    // "cannot open file" when it cannot be linked.
    void linkLocalFile(const std::string& name, int fd, uid_t uid, const std::string& path);
    // Room for one more linked local file (at most kMaxLinkedFiles), in a
    // session without links of the client.
    bool mayLinkLocalFile() const { return linked_.size() < kMaxLinkedFiles && linkKind_ != LinkKind::CLIENT; }
    // The descriptors of the linked local files, for the tools of a job.
    std::vector<int> linkedDescriptors() const;
    // Throws "The local file <path> has changed since it was linked" while
    // such a file (refused when the session was resumed) is in the session.
    void checkLinkedFiles() const;
    // Creates the directory (mode 0700) and sets its times.
    void mkdir(const std::string& name, int mode, time_t time);
    void remove(const std::string& name);

    // ---- tracks ----
    // Starts the next track of type ("dir", "wav", "mp3", "ogg", "image",
    // "iso", "inf" or any other); audio is converted unless noConvert.
    void newTrack(const std::string& type, bool noConvert);
    // Appends length bytes of the stream to the current track, through the
    // converter of an audio track. "no open track" once the track is
    // finished (a closed audio track, a linked one, a data track, one
    // passed by firstTrack); "cannot store track". An audio track
    // whose input is no audio of its type or whose decoder failed is
    // removed, with the converter's error or "no audio in track N"; the
    // announced bytes are read all the same.
    void putTrackData(InputStream& stream, long long length);
    // Appends raw bytes (a disc read back) to the current track, unconverted,
    // counted against the session limit. "cannot store track".
    void appendTrackData(const char* data, size_t length);
    // A track from a file already on the server: converted when it is not
    // CD audio, otherwise linked. "Cannot open track <path> on the server";
    // a converted file that gives no audio is refused as putTrackData does.
    void addServerTrack(const std::string& path, const std::string& type);
    // Finishes the audio track and writes its header. A track whose decoder
    // failed or gave no audio is removed and "no audio in track N" is
    // thrown, so the command that closes it is refused. Every operation
    // that closes the open audio track (newTrack, firstTrack, and whatever
    // starts a data track) throws this before it does anything else.
    void closeAudioTrack();
    // Finishes the track being filled: an open audio track is closed (as
    // closeAudioTrack), and no track takes more data until the next one.
    void closeOpenTrack();
    // A resumed session takes its last track up again when it is a data
    // track on disk (the directory trackNNN of the last number), so files
    // sent over several openings (the HTTP API opens the session for each)
    // fill one tree; true then. Otherwise, or with a current track, nothing
    // changes and the next file starts a new track as usual.
    bool continueLastDataTrack();
    // Gives up the track newTrack started last: its file, its converter,
    // its bytes (also in the store's accounting) and its place in the
    // track count.
    void dropCurrentTrack();
    // The refusal of a track without audio.
    static std::string noAudioText(int track);
    // The tracks in order, for writing: null after the last one.
    const File* firstTrack();
    const File* nextTrack();

    // ---- writing ----
    // Writes a block to fd, counted against the session limit ("session to
    // big").
    void copy(const char* data, int fd, size_t length);
    // Copies length bytes of the stream to fd in write units of at most
    // kWriteUnit bytes; what arrived before the stream ended is written.
    // "unexpected end of inStream".
    void copy2(InputStream& stream, int fd, long long length);

    // ---- names ----
    // The path of name inside the current data track. Throws "file name
    // contains /../", "file name is absolute", "invalid file name" and
    // "file name contains link".
    File pathIn(const std::string& name);
    // Throws "file name contains link" when a component of name below the
    // current track is a symbolic link.
    void checkLinks(const std::string& name);

    // ---- info file ----
    static bool infoFileExists(const File& dir);
    // The counts an info file's text holds; a null pointer skips its count.
    static void parseInfoText(const std::string& text, int* files, int* tracks, long long* sizeKB);
    // The counts of the info file. "internal error: Cannot read sessionInfo.".
    static void readInfoFile(const File& dir, int& files, int& tracks, long long& sizeKB);
    // sizeInKBytes of the info file (0 when absent). "internal error: can't
    // read sessionInfo".
    static long long readSizeKB(const File& dir);
    // The counts of the session in dir, all 0 when it does not exist.
    static void readPreviousSession(const File& dir, int& files, int& tracks, long long& sizeKB);
    // The counts of this object into the info file; false when it could not
    // be written.
    bool writeInfoFile();
    // The milliseconds until the info file, behind the counts, may be
    // written again (0: now); -1 when it holds them.
    long long infoDueInMs() const;
    // Writes the info file when it is behind the counts.
    void writeInfoIfBehind();
    // When a crash left the session in dir while a connection held it:
    // removes its half-written uploads, writes the info file with the counts
    // of the files stored (files of the data tracks, the highest track
    // number, the bytes of all tracks) and returns true.
    static bool repairAfterCrash(const File& dir);

    // ---- paths ----
    // Creates every missing directory of path (mode 0700), looking at the
    // prefixes that end at or after from; false when a mkdir failed.
    static bool mkdirs(const std::string& path, size_t from = 1);
    // Removes path and, for a directory, everything below it; a symbolic
    // link is removed, never followed. Errors are ignored.
    static void removeRecursive(const std::string& path);

    // ---- state ----
    Server* owner() const { return owner_; }
    const std::string& id() const { return id_; }
    const File& dir() const { return dir_; }
    const File* currentTrack() const { return currentTrack_.get(); }
    int currentTrackNo() const { return currentTrackNo_; }
    int files() const { return files_; }
    int tracks() const { return tracks_; }
    int64_t size() const { return size_; }
    int links() const { return links_; }
    // True once an "inf" track was started: the tracks carry information
    // files that the writing step hands to the recorder.
    bool hasTrackInfoFiles() const { return trackInfoFiles_; }

private:
    // A linked local file: its descriptor (invalid once refused), what it
    // was judged to be, and by whom.
    struct LinkedFile {
        UniqueFd fd;
        dev_t dev = 0;
        ino_t ino = 0;
        uid_t uid = 0;
        std::string path;
    };
    // The link of a held descriptor, and of a file refused when judged again.
    static std::string descriptorTarget(int fd);
    static constexpr const char* kRefusedTarget = "/proc/self/fd/refused";
    // The name below the session directory of a path in it.
    std::string sessionName(const File& path) const;
    // Puts a link to target at the path (relative to the session directory),
    // in place of what is there.
    bool relink(const std::string& name, const std::string& target);
    bool writeLinksFile() const;
    // Keeps kind as the maker of the session's links (on disk first); false
    // when it could not be written.
    bool recordLinkKind(LinkKind kind);
    void readLinkKind();
    // The judgements a resumed session finds, each judged again.
    void judgeLinkedFilesAgain();
    void forgetLinkedFiles(const std::string& name);
    // The directory in the current data track that an upload of name goes
    // to (made when missing), its last component in base; null when it
    // cannot be made. A name in the directory the last upload went to
    // costs no look at the path: that directory was found to be one
    // below the track, through no link, and only this object changes the
    // session (every other change of its tree forgets it).
    std::shared_ptr<const UniqueFd> uploadTarget(const std::string& name, std::string& base);
    void forgetCheckedDir();
    // An upload of announced bytes (-1 unknown) may be an unnamed file.
    bool mayBeUnnamed(long long announced) const;
    // A new upload file: unnamed in the directory dirFd when asked for and
    // the file system has unnamed files (name empty), otherwise in the
    // session directory, its name in name.
    int createUpload(int dirFd, bool unnamed, std::string& name);
    // What stands at base in dirFd: putReplaces_ says whether anything
    // does. "file name contains link".
    void judgeName(int dirFd, const std::string& base);
    // judgeName for the open upload unless done; a refused name discards
    // the upload.
    void judgeOrDiscard();
    // Gives the complete upload its name; false when it cannot.
    bool nameUpload();
    // The current data track, started when there is none.
    void makeSureOfDataTrack();
    void setCurrentTrack(const std::string& name);
    // Drops the open upload and its bytes from the counts.
    void discardUpload();
    // A track started but never stored (nothing on disk) is no track: its
    // number is given back, so the next opening starts the same number and
    // the tracks stay numbered without a gap.
    void giveBackEmptyTrack();
    // The bytes of the open upload (0 without one).
    int64_t uploadBytes() const;
    // Removes uploads and info files that a crash left half written.
    static void removeLeftovers(const File& dir);
    // A change of the counts: the info file is written when the last one is
    // a second old.
    void infoChanged();
    static bool storeInfoFile(const File& dir, long long sizeKB, int files, int tracks);
    // mkdirs of path (a path in the current track), walked from the track
    // directory; true when path is a directory then.
    bool makeDirs(const std::string& path);
    void skip(InputStream& stream, long long length);
    void checkLimit(long long length) const;
    void drainConverter();
    // Feeds length bytes of the stream through the converter into fd.
    void convert(InputStream& stream, int fd, long long length);
    // Finishes the audio track (a track without audio is dropped); false
    // when it was dropped.
    bool finishAudioTrack();
    // Runs write on the current track opened for appending, then closes it
    // and writes the info file, also when write throws. Without a track
    // that opens, refused runs (it keeps the input in step) and the store
    // fails with "cannot store track".
    void writeToTrack(const std::function<void(int fd)>& write, const std::function<void()>& refused = nullptr);

    Store& store_;
    Server* owner_;
    std::string id_;
    File dir_;
    UniqueFd openFd_;     // the upload putFileStart opened, until putFileEnd
    UniqueFd sessionFd_;  // the session directory
    // The open upload: the directory (null without one) and name it gets
    // when it ends, and its name in the session directory until then.
    std::shared_ptr<const UniqueFd> putDir_;
    std::string putName_;
    std::string uploadName_;  // empty for an unnamed upload
    bool unnamedUploads_ = true;  // false once the file system refused one
    bool putReplaces_ = false;   // something stood at its name when judged
    bool nameJudged_ = true;     // false for an unnamed upload until its name is taken
    unsigned uploadNumber_ = 0;  // for the next upload's name
    // The directory the last upload went to, checked; empty when unknown.
    std::string checkedDir_;
    std::shared_ptr<const UniqueFd> checkedDirFd_;
    std::unique_ptr<File> currentTrack_;
    int currentTrackNo_ = 0;
    int files_ = 0;
    int tracks_ = 0;
    int64_t size_ = 0;
    int64_t sizeBeforeUpload_ = 0;  // size_ when the open upload started
    int links_ = 0;
    // The current track is a data track started by makeSureOfDataTrack that
    // is not on disk yet (it is made with the first directory below it).
    bool dataTrackPending_ = false;
    bool trackInfoFiles_ = false;
    std::unique_ptr<AudioToWAV> audioToWAV_;
    // The current track takes more track data: newTrack started it and it
    // was neither closed (audio) nor passed by firstTrack.
    bool trackOpen_ = false;
    // The linked local files by their names below the session directory.
    std::map<std::string, LinkedFile> linked_;
    unsigned linkNumber_ = 0;  // for the next temporary link's name
    // The maker of links recorded in the link kind file (linked local files
    // are known by linked_).
    LinkKind linkKind_ = LinkKind::NONE;
    std::unique_ptr<char[]> copyBuffer_;  // copy2's write unit, made on first use
    std::chrono::steady_clock::time_point infoWrittenAt_;
    bool infoBehind_ = false;  // counts changed since the info file was written
};
