// SPDX-License-Identifier: GPL-2.0-or-later
#include "DiscCommands.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ClientOptions.h"
#include "ClientSession.h"
#include "ImageReceiver.h"
#include "JsonLine.h"
#include "Refusals.h"
#include "JobFollower.h"
#include "JobProgress.h"
#include "JobRunner.h"
#include "ServerLine.h"
#include "StatusPage.h"
#include "TreeUpload.h"

namespace {

// Carries out the disc commands, each as one run from connecting to the closing words. A job
// command makes a ClientSession, opens and fills a session if it needs one, sends the options with
// optionCommands(), runs the job through follow() and ends in done(), which prints the outcome and
// quits. The options go out before the job command because they prepare it. status() stands apart:
// it reads the greeting over a connection of its own without logging in, then fetches the drives
// from the status page. Failures leave as exceptions, so a normal return is 0.
bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Goes by type and name, not by content: "DISC.ISO" passes if it is a regular file or a link to
// one.
bool isImageFile(const std::string& path) {
    struct stat st;
    // The length test also guards the next line, where size() - 4 would wrap round for a shorter
    // path.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || path.size() < 4) return false;
    std::string suffix = path.substr(path.size() - 4);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".iso";
}

// Turns the options into set commands. burning adds those that matter only when a disc is written;
// blank, read-image and image leave them out. An option that is 0 or empty sends nothing, so the
// server's own setting stands.
void optionCommands(ClientSession& session, const ClientOptions& options, bool burning) {
    std::vector<std::string> lines;
    if (options.speed > 0) lines.push_back("setSpeed " + std::to_string(options.speed));
    if (!options.medium.empty()) lines.push_back("setMedium " + TreeUpload::encode(options.medium));
    if (burning) {
        if (options.copies > 0) lines.push_back("setCopies " + std::to_string(options.copies));
        if (options.verify) lines.push_back("setVerify");
        if (!options.protectKey.empty()) lines.push_back("setWriteProtection " + options.protectKey);
        if (options.laserOff) lines.push_back("setLaserOff");
        if (options.rejectEmpty) lines.push_back("setRejectEmptyCD");
        if (options.rejectWithoutId) lines.push_back("setRejectWithoutUserID");
        // the server leaves a disc open unless told to close it
        if (!options.multi) lines.push_back("setCloseCD");
    }
    // From here on the commands do not depend on burning, so with the default options setJoliet
    // and setRockRidge go out even before a blank.
    if (!options.volumeId.empty()) lines.push_back("setVolumeID " + TreeUpload::encode(options.volumeId));
    if (options.joliet) lines.push_back("setJoliet");
    if (options.rockRidge) lines.push_back("setRockRidge");
    if (!options.bootImage.empty()) lines.push_back("setBootImage " + TreeUpload::encode(options.bootImage));
    // Sent in the order collected; the first refusal throws and the rest stay unsent. The error is
    // named by the first word, so "setSpeed 8" reports as "setSpeed".
    for (const std::string& line : lines) session.command(line, line.substr(0, line.find(' ')));
}

// Runs the job to its final reply; throws on ERR.
std::string follow(ClientSession& session, const ClientOptions& options, const std::string& command,
                   JobProgress& progress, const JobRunner::LineHook& hook = nullptr) {
    // A copy, since the options are const and whether questions can be asked is found out only
    // here.
    JobFollower::Answers answers = options.answers;
    // Questions go to the user only if there is a terminal and the options do not already say to
    // cancel on a question.
    answers.interactive = !answers.cancelOnQuestion && JobRunner::terminalAvailable();
    JobFollower follower(answers, progress, ClientSession::kProtocolLevel);
    {
        // The inner block ends the runner before the result is judged; the follower is declared
        // outside it because its result is read afterwards.
        JobRunner runner(session.connection(), follower, progress, answers.interactive);
        runner.run(command, hook);
    }
    std::string word = command.substr(0, command.find(' '));
    // The error carries the command word without its arguments: "burnSession multi" fails as
    // "burnSession: ERR ...".
    if (!follower.succeeded()) throw ClientError(word + ": ERR " + follower.result());
    return follower.result();
}

// The disc file a virtual writer put out during the job, "" when none is
// known: the newest DISC.taken-N of the virtual drives this client's
// environment names (SPINDRAKE_VDRIVES, as the simulation's env file has it).
std::string takenDisc(time_t since) {
    const char* drives = std::getenv("SPINDRAKE_VDRIVES");
    std::string found;
    // Starting at the job's start time rules out discs put out earlier. With since 1000, a taken-1
    // of time 900 is passed over and a taken-2 of time 1005 is found.
    time_t newest = since;
    // The list is separated by colons, and one entry is cut off the front in each round until
    // nothing is left.
    for (std::string list = drives != nullptr ? drives : ""; !list.empty();) {
        size_t colon = list.find(':');
        std::string disc = list.substr(0, colon);
        list = colon == std::string::npos ? "" : list.substr(colon + 1);
        for (int n = 1; n < 10000; ++n) {
            std::string taken = disc + ".taken-" + std::to_string(n);
            struct stat st;
            // Numbers are tried upwards from 1 and the first gap ends the search for this drive
            // only; the outer loop goes on with the next.
            if (::stat(taken.c_str(), &st) != 0) break;
            // Times are whole seconds, so equality counts too: of two discs put out in the same
            // second, the one looked at later wins, which within a drive is the higher number.
            if (st.st_mtime >= newest) {
                newest = st.st_mtime;
                found = taken;
            }
        }
    }
    return found;
}

// The closing words of a job that succeeded (and the server's reply when
// asked for), or its result object.
void done(ClientSession& session, const ClientOptions& options, const JobProgress& progress,
          const std::string& command, const std::string& result, const std::string& extra = "",
          time_t started = 0) {
    // A start time of 0 marks a job that writes no disc, and no disc file is looked for then.
    std::string disc = started > 0 ? takenDisc(started) : "";
    std::string words = progress.report().words();
    // Puts a line break between texts but none before the first, so an empty report leaves no
    // blank line at the top.
    auto add = [&words](const std::string& text) { words += (words.empty() ? "" : "\n") + text; };
    if (!disc.empty()) add("The virtual writer put the disc out as the disc file " + disc + ".");
    if (!extra.empty()) add(extra);
    // The JSON object holds the same words as the plain output, in "text", and always the server's
    // reply; plain output shows the reply only when verbose.
    if (options.json) {
        JsonLine json;
        json.add("event", "result").add("ok", true).add("command", command).add("server", result);
        progress.report().addTo(json);
        if (!disc.empty()) json.add("discFile", disc);
        json.add("text", words).print();
    } else {
        if (options.verbose) std::printf("%s: OK %s\n", command.c_str(), result.c_str());
        std::printf("%s\n", words.c_str());
        // Flushed before quit(), which waits for the server, so the outcome is visible even if
        // that takes a while.
        std::fflush(stdout);
    }
    // The session is finished here, so no command may follow done().
    session.quit();
}

// Makes a name fit for the directory name user-session, in which "-" is the separator: user "ann"
// and session "my-disc" give "ann-my_disc".
std::string sanitised(std::string text) {
    for (char& c : text)
        if (c == '/' || c == '-') c = '_';
    return text;
}

}  // namespace

// Burns a directory, an .iso image or, without an argument, what the session on the server holds.
// The argument is checked before connecting, so a mistyped path costs no login.
int DiscCommands::burn(const ClientOptions& options) {
    std::string source = options.arguments.empty() ? "" : options.arguments[0];
    bool directory = !source.empty() && isDirectory(source);
    if (!source.empty() && !directory && !isImageFile(source))
        throw ClientError("burn takes a directory or an .iso image: " + source);
    ClientSession session(options);
    session.openSession(options.session, options.resume);
    // The counts are -1 for a session that was not resumed, so "<= 0" covers both an empty and an
    // uncounted one.
    if (source.empty() && session.resumedFiles() <= 0 && session.resumedTracks() <= 0)
        throw ClientError("there is nothing to burn in the session \"" + options.session + "\" on the server");
    // what the server refuses of the job is refused before the upload
    optionCommands(session, options, true);
    // A directory goes in as a tree, an image as an image track; the third case adds only what the
    // options name.
    if (directory)
        session.fill({{source, ""}}, {});
    else if (!source.empty())
        session.fill({}, {source});
    else
        session.fill({}, {});
    // The words are appended in a fixed order; with both options the command is "burnSession multi
    // offline".
    std::string command = "burnSession";
    if (options.multi) command += " multi";
    if (options.offline) command += " offline";
    JobProgress progress(stderr, options, "writing", "burn");
    // Taken before the job starts, since done() accepts only disc files at least this new.
    time_t started = std::time(nullptr);
    std::string result = follow(session, options, command, progress);
    std::string extra = options.offline ? "The server writes the disc without the client from here on." : "";
    done(session, options, progress, "burnSession", result, extra, started);
    return 0;
}

// Needs no session, as no files are involved; the mode is "fast" unless an argument names another,
// which goes to the server as given.
int DiscCommands::blank(const ClientOptions& options) {
    std::string mode = options.arguments.empty() ? "fast" : options.arguments[0];
    ClientSession session(options);
    optionCommands(session, options, false);
    JobProgress progress(stderr, options, "blanking", "blank");
    std::string result = follow(session, options, "blank " + mode, progress);
    done(session, options, progress, "blank", result);
    return 0;
}

// Takes its data from a disc and not from the client, so no session is opened and nothing is
// uploaded. The burning options apply, as a disc is written.
int DiscCommands::copy(const ClientOptions& options) {
    ClientSession session(options);
    optionCommands(session, options, true);
    JobProgress progress(stderr, options, "copying", "copy");
    time_t started = std::time(nullptr);
    std::string result = follow(session, options, "burnCopy", progress);
    done(session, options, progress, "burnCopy", result, "", started);
    return 0;
}

// The image stays on the server, so this ends by telling where it lies. The first argument is read
// without a test for its presence; callers must supply it.
int DiscCommands::readImage(const ClientOptions& options) {
    if (options.user.empty())
        throw ClientError("read-image needs --user: the session of an anonymous connection is removed when it ends");
    std::string id = options.session;
    if (id.empty()) {
        // Without a session name the target names the session: "/tmp/Backup.iso" gives "Backup".
        // The size test keeps a name that is just ".iso" from becoming empty, and only a
        // lower-case suffix is cut.
        id = TreeUpload::baseName(options.arguments[0]);
        if (id.size() > 4 && id.compare(id.size() - 4, 4, ".iso") == 0) id.resize(id.size() - 4);
    }
    ClientSession session(options);
    // Asked before the session is opened, so a server that cannot do this is not left with a new,
    // empty session.
    if (!session.offers("importImageSupport"))
        throw ClientError(Refusals::itemOff("reads no discs into images", "importImageSupport"));
    session.openSession(id, options.resume);
    // The image is taken to follow the tracks already there: 2 resumed tracks give 3 and so
    // "track003.iso". The max turns an unknown count of -1 into 0, which gives track 1.
    int track = options.resume ? std::max(0, session.resumedTracks()) + 1 : 1;
    optionCommands(session, options, false);
    JobProgress progress(stderr, options, "reading", "read");
    std::string result = follow(session, options, "readImage", progress);
    char trackName[32];
    std::snprintf(trackName, sizeof trackName, "track%03d.iso", track);
    char where[1024];
    // Text longer than the buffer is cut off and not overrun; only the message suffers.
    std::snprintf(where, sizeof where,
                  "The image lies on the server in the session \"%s\" of %s: %s/%s in the server's\n"
                  "spool directory. The command protocol has no command that sends a session file\n"
                  "back, so %s was not written.",
                  id.c_str(), options.user.c_str(), (sanitised(options.user) + "-" + sanitised(id)).c_str(), trackName,
                  options.arguments[0].c_str());
    done(session, options, progress, "readImage", result, where);
    return 0;
}

// Has the server make an ISO image of a local directory and receives it sector by sector. Both
// arguments must be present, as they are read without a test.
int DiscCommands::image(const ClientOptions& options) {
    const std::string& source = options.arguments[0];
    const std::string& out = options.arguments[1];
    if (!isDirectory(source)) throw ClientError("image takes a directory: " + source);
    ClientSession session(options);
    session.openSession(options.session, options.resume);
    optionCommands(session, options, false);
    session.fill({{source, ""}}, {});
    // the image is written beside its place and renamed when complete
    std::string part = out + ".part";
    // Opened only after the upload, so a refused upload leaves no file behind. A leftover partial
    // file is emptied and used again.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw ClientError("cannot write " + part + ": " + std::strerror(errno));
    // The descriptor stays this method's to close; the receiver only gets it for its work.
    ImageReceiver receiver(fd);
    ClientConnection& connection = session.connection();
    std::vector<char> sector(ImageReceiver::kSectorSize);
    // Sees the lines of the running job and returns true for the two it handles itself: 701, which
    // announces a sector, and 702, which names a placeholder file.
    auto hook = [&](const std::string& text) {
        ServerLine line = ServerLine::parse(text, ClientSession::kProtocolLevel);
        if (line.kind != ServerLine::NUMBERED || (line.code != 701 && line.code != 702)) return false;
        if (line.code == 702) {
            receiver.placeholder(line.text);
            return true;
        }
        long long n = ImageReceiver::sectorNumber(line.text);
        // The raw sector follows its 701 line on the same connection. It must be read here in
        // full, or the next read for a line would start in the middle of image data.
        connection.readBytes(sector.data(), sector.size());
        receiver.sector(n, sector.data());
        return true;
    };
    JobProgress progress(stderr, options, "making image", "image");
    std::string result;
    try {
        result = follow(session, options, "createImage", progress, hook);
        // The close is checked because a write error may show up only then; the rename must come
        // after it, so that an image with such an error does not get the final name.
        if (::close(fd) != 0) throw ClientError("cannot write " + part + ": " + std::strerror(errno));
        // Marks the descriptor as closed, so that a failing rename does not make the handler close
        // it a second time.
        fd = -1;
        // An existing file of that name is replaced in one step and stays untouched until then.
        if (::rename(part.c_str(), out.c_str()) != 0)
            throw ClientError("cannot rename " + part + " to " + out + ": " + std::strerror(errno));
    } catch (...) {
        // Whatever went wrong, the partial file is removed and the error passed on.
        if (fd >= 0) ::close(fd);
        ::unlink(part.c_str());
        throw;
    }
    char made[1024];
    // The size is worked out from the sector count; 1048576 is the number of bytes in a MiB.
    std::snprintf(made, sizeof made, "Saved the ISO image of %s as %s: %lld sectors (%.1f MiB).", source.c_str(),
                  out.c_str(), receiver.sectors(),
                  static_cast<double>(receiver.sectors()) * ImageReceiver::kSectorSize / 1048576.0);
    std::string extra = made;
    // Placeholder files leave zeros in an image that otherwise succeeded, so the user is told how
    // many there are and, below, each by name.
    if (!receiver.placeholders().empty())
        extra += "\n" + std::to_string(receiver.placeholders().size()) +
                 " placeholder files were not sent; their " + std::to_string(receiver.zeroSectors()) +
                 " sectors hold zeros:";
    for (const std::string& placeholder : receiver.placeholders()) extra += "\n  " + placeholder;
    done(session, options, progress, "createImage", result, extra);
    return 0;
}

namespace {

// A capability line of the greeting in words.
std::string offerInWords(const std::string& hint) {
    // Splits the hint at the end of its word: "maxCopies 5" gives "maxCopies" and "5", while "mp3"
    // gives an empty value.
    std::string word = ServerLine::hintWord(hint);
    std::string value = word.size() < hint.size() ? hint.substr(word.size() + 1) : "";
    static const char* const kWords[][2] = {
        {"anonymousUse", "anonymous use (no --user needed)"},
        {"askForProjectInfo", "it asks for project information"},
        {"audioCDSupport", "audio CDs (--track=FILE.wav)"},
        {"cdrdao", "audio CDs written at once (disc-at-once)"},
        {"copySupport", "disc copies (copy)"},
        {"md5", "MD5 sums of linked files"},
        {"managedAccounts", "the accounts of its system"},
        {"mp3", "MP3 tracks (--track=FILE.mp3)"},
        {"ogg", "Ogg Vorbis tracks (--track=FILE.ogg)"},
        {"overburnSupport", "writing beyond the nominal size of a disc"},
        {"verify", "verification (--verify)"},
        {"saveImageAs", "ISO images saved as files (image)"},
        {"writeProtection", "write-protected discs (--protect)"},
        {"importImageSupport", "discs read into images (read-image)"},
    };
    // Words in the table are matched whole and any value after them is dropped; those whose value
    // matters are handled below.
    for (const auto& entry : kWords)
        if (word == entry[0]) return entry[1];
    if (word == "maxCopies") return "up to " + value + " copies of a disc (--copies)";
    if (word == "maxSpeed") return "write speeds up to " + value + " (--speed)";
    if (word == "maxMBTransferPerProject") return "up to " + value + " MB in a session";
    if (word == "media") return "DVD media: " + value + " (--medium)";
    if (word == "defaultSpeed") {
        std::vector<std::string> speeds;
        // Cuts the value at blanks: "8 4 2" gives the general, audio CD and CD-RW speeds. Without
        // a further blank, at jumps to the end and the loop stops.
        for (size_t at = 0; at < value.size();) {
            size_t blank = value.find(' ', at);
            speeds.push_back(value.substr(at, blank - at));
            at = blank == std::string::npos ? value.size() : blank + 1;
        }
        // With any other number of speeds it is unclear which is which, so the hint is shown as it
        // came.
        if (speeds.size() == 3)
            return "write speed " + speeds[0] + " unless --speed says otherwise (audio CDs " + speeds[1] +
                   ", CD-RWs " + speeds[2] + ")";
    }
    // An unknown capability is passed through unchanged, so that a server offering more than this
    // table knows still shows it.
    return hint;
}

// What a job may need and the server's greeting does not offer.
const char* const kMissing[][2] = {
    {"mp3", "MP3 tracks (item MP3decoding)"},
    {"ogg", "Ogg Vorbis tracks (item oggDecoding)"},
    {"copySupport", "disc copies (item copySupport, and a reading drive)"},
    {"verify", "verification (item verify)"},
    {"importImageSupport", "discs read into images (item importImageSupport)"},
};

// Builds for instance "idle, 1 job waiting"; the detail in brackets and the queue appear only when
// there is something to say.
std::string driveState(const StatusPage::Writer& w) {
    std::string text = w.state + (w.detail.empty() ? "" : " (" + w.detail + ")");
    if (w.queueLength > 0)
        text += ", " + std::to_string(w.queueLength) + (w.queueLength == 1 ? " job" : " jobs") + " waiting";
    return text;
}

// The number is text in the page's data and becomes a JSON number here; text without leading
// digits gives 0. Readers get no "media" entry.
std::string driveJson(const StatusPage::Writer& w) {
    JsonLine json;
    json.add("number", std::strtoll(w.number.c_str(), nullptr, 10)).add("description", w.description);
    if (!w.reader()) json.add("media", w.media);
    return json.add("state", w.state).add("detail", w.detail).add("queueLength", w.queueLength).text();
}

}  // namespace

// Uses a bare connection and not a ClientSession, so it neither logs in nor asks for a password,
// even with a user set.
int DiscCommands::status(const ClientOptions& options) {
    std::string product;
    std::vector<std::string> greeting, offers;
    {
        ClientConnection connection(options.host, options.port, options.ssl);
        ClientSession::check(connection.greeting(), "connect");
        for (const std::string& text : connection.greeting().lines) {
            ServerLine line = ServerLine::parse(text, ClientSession::kProtocolLevel);
            // Sorts the greeting: hints are offers, the first other line that is not empty and
            // comes before any hint is the product, and the rest is greeting text. "Server X",
            // "HINT mp3", "Welcome" fill product, offers and greeting in turn.
            if (line.kind == ServerLine::HINT)
                offers.push_back(line.text);
            else if (product.empty() && offers.empty())
                product = line.text;
            else
                greeting.push_back(line.text);
        }
        // The reply is not waited for; the block then ends the connection before the status page
        // is fetched.
        connection.sendLine("quit");
    }
    std::string body;
    // The page is asked for on the same host and port as the command connection.
    int code = StatusPage::fetch(options.host, options.port, StatusPage::kPath, body);
    std::string address = "http://" + options.host + ":" + std::to_string(options.port) + StatusPage::kPath;
    // Only the body of a 200 answer is parsed; otherwise the list stays empty, and code tells the
    // reasons apart further down.
    std::vector<StatusPage::Writer> drives = code == 200 ? StatusPage::writers(body)
                                                         : std::vector<StatusPage::Writer>();
    if (options.json) {
        // Index 0 collects the writers and 1 the readers, each as comma-separated objects that get
        // their brackets below.
        std::string list[2];
        for (const StatusPage::Writer& w : drives) {
            std::string& into = list[w.reader() ? 1 : 0];
            into += (into.empty() ? "" : ",") + driveJson(w);
        }
        std::string greetingJson, offersJson;
        // Each text is quoted on its own, since raw() receives the finished array.
        for (const std::string& text : greeting) greetingJson += (greetingJson.empty() ? "" : ",") + JsonLine::quoted(text);
        for (const std::string& text : offers) offersJson += (offersJson.empty() ? "" : ",") + JsonLine::quoted(text);
        JsonLine json;
        json.add("server", product).raw("greeting", "[" + greetingJson + "]").raw("offers", "[" + offersJson + "]");
        json.raw("writers", "[" + list[0] + "]").raw("readers", "[" + list[1] + "]").add("statusPage", address);
        json.print();
        return 0;
    }
    std::printf("Server: %s at %s port %d\n", product.c_str(), options.host.c_str(), options.port);
    bool text = false;
    // Blank lines alone do not earn a heading; once one line has text, all are printed, the blank
    // ones included.
    for (const std::string& line : greeting) text = text || !line.empty();
    if (text) std::printf("Its greeting:\n");
    for (size_t i = 0; text && i < greeting.size(); ++i) std::printf("  %s\n", greeting[i].c_str());
    std::printf("It offers:\n");
    for (const std::string& offer : offers) std::printf("  %s\n", offerInWords(offer).c_str());
    std::string missing;
    // Compares by the word alone, so an offer that carries a value still counts as offered.
    for (const auto& entry : kMissing) {
        bool offered = false;
        for (const std::string& offer : offers) offered = offered || ServerLine::hintWord(offer) == entry[0];
        if (!offered) missing += std::string(missing.empty() ? "" : ", ") + entry[1];
    }
    if (!missing.empty()) std::printf("Off on this server: %s.\n", missing.c_str());
    // Three cases share this exit: a page without drives, no answer at all (code 0) and any other
    // HTTP status.
    if (drives.empty()) {
        std::string answer = code == 200 ? "shows no drives"
                             : code == 0 ? "gives no answer"
                                         : "answers HTTP " + std::to_string(code);
        std::printf("The server's status (%s) %s.\n", address.c_str(), answer.c_str());
        return 0;
    }
    // Two passes over the same list put the writers before the readers and keep the page's order
    // within each group.
    for (bool readers : {false, true}) {
        bool first = true;
        for (const StatusPage::Writer& w : drives) {
            if (w.reader() != readers) continue;
            // Printed with the first drive of the group, so an empty group has no heading. The
            // readers' format takes no address; C allows the surplus argument and ignores it.
            if (first) std::printf(readers ? "Readers (the copy source is the first):\n" : "Writers (from %s):\n", address.c_str());
            first = false;
            if (readers)
                std::printf("  No. %s  %s: %s\n", w.number.c_str(), w.description.c_str(), driveState(w).c_str());
            else
                std::printf("  No. %s  %s: writes %s; %s\n", w.number.c_str(), w.description.c_str(),
                            w.media.c_str(), driveState(w).c_str());
        }
    }
    return 0;
}
