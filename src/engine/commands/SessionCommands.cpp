// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/commands/SessionCommands.h"

#include <cstdio>
#include <poll.h>
#include <strings.h>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "engine/commands/CommandTable.h"
#include "engine/commands/ServerPro.h"
#include "net/InputStream.h"
#include "protocol/CommandWords.h"
#include "protocol/DummyText.h"
#include "protocol/JobOptions.h"
#include "protocol/NameCheck.h"
#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/Store.h"

namespace {

// How a connection waiting in the session queue talks to its client.
ServiceWait serviceWaitOf(ServerPro& server) {
    // The three callbacks hold the server by reference, so the wait must not outlive the
    // connection.
    ServiceWait wait;
    wait.rank = [&server](int places) { server.reply("HINT", "rank %d", places); };
    wait.isOffline = [&server] { return server.isOffline(); };
    wait.waitForCancel = [&server] {
        InputStream& in = server.commandInput();
        if (in.available() == 0) {
            // Waits up to a second for input. A timeout or a failed poll counts as no cancel, and
            // the caller can ask again.
            struct pollfd p = {in.getFd(), POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;
        }
        Server::Filter result = server.filterCancel();
        // Input is there but filterCancel made nothing of it, so poll would return at once next
        // time. This pause without descriptors keeps the queue loop from spinning.
        if (result == Server::Filter::NOTHING) ::poll(nullptr, 0, 1000);
        return result == Server::Filter::CANCEL;
    };
    return wait;
}

// Closes the connection's session. An audio track found without audio
// when it is closed refuses the command: the track is gone and the
// session stays open, so the client can send it again.
void closeRefusingEmptyTrack(ServerPro& server) {
    if (Session* session = server.session()) session->closeOpenTrack();
    server.closeSession();
}

// Changes A to Z only, whatever the locale: "MP3" becomes "mp3", and other bytes stay as they are.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// A negative size stops here, before it can be used as a byte count. Zero passes; putTrack refuses
// it for audio types itself.
long long SessionCommands::sizeArgument(const CommandWords& words, int i) {
    long long size = CommandTable::integerArgument(words, i);
    if (size < 0) throw new Exception("error in command");
    return size;
}

// Shared by newSession and openSession. The old session is closed first, then the new one is
// created, and only then is a leftover temporary session removed. If creating fails, the
// connection has no open session, but the temporary name is still set and its directory is removed
// later.
void SessionCommands::startSession(CommandTable& table, CommandWords& words, bool isNew) {
    ServerPro& server = table.server();
    char number[16];
    std::snprintf(number, sizeof number, "%04d", server.connectionNumber());
    bool anonymous = !table.loggedIn();
    // An argument names the session only for a logged-in client. Otherwise the connection number
    // does: connection 7 gets "0007".
    std::string id = words.count() > 1 && !anonymous ? words.word(1) : number;
    std::string owner = table.owner();
    closeRefusingEmptyTrack(server);
    Store& store = CommandTable::store();
    std::unique_ptr<Session> session(
        store.createSession(&server, server.connectionNumber(), serviceWaitOf(server), owner, id, isNew));
    std::string name = Store::sessionName(owner, id);
    const std::string& temporary = server.temporarySession();
    // When the names are equal, the session just created or reopened is that very directory, so it
    // must not be removed.
    if (!temporary.empty() && temporary != name) {
        try {
            store.removeSession(temporary);
        } catch (Exception* e) {
            // Takes ownership of the thrown object. A failed cleanup is logged and does not refuse
            // the new session.
            ExceptionPtr owned(e);
            log(3, std::string("removeSession: ") + e->message());
        }
        server.setTemporarySession("");
    }
    // A session named by the connection number lasts no longer than the connection: ServerPro's
    // destructor removes the name recorded here.
    if (anonymous || words.count() == 1) server.setTemporarySession(name);
    // Only a reopened session can hold earlier content, so only then is the client told the
    // counts. This must come before the move below, which empties the pointer.
    if (!isNew) {
        server.reply("HINT", "files %d", session->files());
        server.reply("HINT", "tracks %d", session->tracks());
    }
    server.setSession(std::move(session));
    server.options().resetKeepingLevel();
    // Set after the reset, which would otherwise undo it. An anonymous client's argument is used
    // here too, although it did not name the session; a long one is cut to kMaxKeyLength.
    if (words.count() > 1) server.options().volumeID = words.word(1).substr(0, JobOptions::kMaxKeyLength);
    server.ok("%s", "");
    server.setSessionStart(::time(nullptr));
}

void SessionCommands::newSession(CommandTable& table, CommandWords& words) {
    startSession(table, words, true);
}

void SessionCommands::openSession(CommandTable& table, CommandWords& words) {
    startSession(table, words, false);
}

// Succeeds without an open session as well. The temporary name is left in place, so that directory
// is removed by a later startSession or at the end of the connection.
void SessionCommands::closeSession(CommandTable& table, CommandWords& words) {
    closeRefusingEmptyTrack(table.server());
    table.server().ok("%s", "");
}

void SessionCommands::getSessionInfo(CommandTable& table, CommandWords& words) {
    int files = 0, tracks = 0;
    // The counts are read from the stored session, so the open session's pending ones are written
    // out first, in case it is the one asked for.
    table.server().writeSessionInfo();
    CommandTable::store().getSessionInfo(table.owner(), words.word(1), files, tracks);
    table.server().reply("HINT", "files %d", files);
    table.server().reply("HINT", "tracks %d", tracks);
    table.server().ok("%s", "");
}

// Needs no open session: it goes by the owner, the same value startSession builds session names
// from.
void SessionCommands::listSessions(CommandTable& table, CommandWords& words) {
    for (const std::string& id : CommandTable::store().listSessions(table.owner(), 100))
        table.server().reply("HINT", "%s", id.c_str());
    table.server().ok("%s", "");
}

// Stores a whole file with one command, without the local file shortcut. The session, name and
// numbers are checked before any announced byte is read.
void SessionCommands::putFile(CommandTable& table, CommandWords& words) {
    Session& session = table.requireSession();
    CommandTable::checkName(words.word(1));
    long long size = sizeArgument(words, 2);
    long long mode = CommandTable::octalArgument(words, 3);
    long long mtime = CommandTable::integerArgument(words, 4);
    ServerPro& server = table.server();
    server.addBytesReceived(static_cast<unsigned>(size));
    // putFile, putFileContinue and putTrack all call this after their arguments are parsed and
    // before they read the stream; a new upload command should keep that order.
    table.takeAnnouncedData();
    session.putFile(server.commandInput(), words.word(1), size, static_cast<int>(mode), static_cast<time_t>(mtime));
    server.ok("%s", "file stored");
}

void SessionCommands::putFileStart(CommandTable& table, CommandWords& words) {
    table.requireSession();
    CommandTable::checkName(words.word(1));
    // The second argument may name a local file with the same content. If it is empty, the upload
    // is simply stored.
    table.server().putFileStart(words.word(1), words.word(2));
    table.server().ok("%s", "file created");
}

void SessionCommands::putFileContinue(CommandTable& table, CommandWords& words) {
    table.requireSession();
    long long size = sizeArgument(words, 1);
    ServerPro& server = table.server();
    server.addBytesReceived(static_cast<unsigned>(size));
    table.takeAnnouncedData();
    // No ok here: ServerPro::putFileContinue answers by itself, because only it knows whether the
    // part was stored or the file linked. A second answer would put the client out of step.
    server.putFileContinue(server.commandInput(), size);
}

void SessionCommands::putFileEnd(CommandTable& table, CommandWords& words) {
    table.requireSession();
    long long mode = CommandTable::octalArgument(words, 1);
    long long mtime = CommandTable::integerArgument(words, 2);
    // Unlike putFileContinue this sends no answer, so the ok line follows here.
    table.server().putFileEnd(static_cast<int>(mode), static_cast<time_t>(mtime));
    table.server().ok("%s", "file closed");
}

void SessionCommands::putDummy(CommandTable& table, CommandWords& words) {
    long long size = sizeArgument(words, 2);
    long long mode = CommandTable::octalArgument(words, 3);
    long long mtime = CommandTable::integerArgument(words, 4);
    const std::string& text = words.word(5);
    std::string content = DummyText::make(size, text);
    // The size must leave at least 20 bytes beyond the text: a text of 30 bytes needs a size of 50
    // or more. The finished content has to fit into the size too.
    if (static_cast<long long>(text.size()) + 20 > size || text.size() > DummyText::kMaxText ||
        static_cast<long long>(content.size()) > size)
        throw new Exception("error in command");
    Session& session = table.requireSession();
    CommandTable::checkName(words.word(1));
    session.putDummyFile(words.word(1), content, size, static_cast<int>(mode), static_cast<time_t>(mtime));
    table.server().ok("%s", "dummy created");
}

void SessionCommands::putTrack(CommandTable& table, CommandWords& words) {
    Session& session = table.requireSession();
    long long size = sizeArgument(words, 2);
    ServerPro& server = table.server();
    std::string type = words.word(1);
    // The lower-case copy is for recognising audio. "WAV" is passed on as "wav", while a type that
    // is not audio keeps the client's spelling.
    std::string audio = lower(type);
    Config& config = Config::current();
    if (audio == "wav" || audio == "mp3" || audio == "ogg") {
        // These refusals come before newTrack, so an unsupported type leaves the track that is
        // open untouched.
        if (!config.getActiveBoolean("audioCDSupport")) throw new Exception("no audio CD support");
        if (audio == "mp3" && !config.getActiveBoolean("MP3decoding")) throw new Exception("no MP3 decoding");
        if (audio == "ogg" && !config.getActiveBoolean("oggDecoding")) throw new Exception("no ogg decoding");
        type = audio;
        if (size == 0) {
            // Nothing announced is nothing to play: refused before it is a
            // track. The track before it is finished as by any new track,
            // so no "continue" can add to it.
            session.closeOpenTrack();
            // The refused track is named by the number it would have had: with 2 tracks in the
            // session the message speaks of track 3.
            throw new Exception("%s", Session::noAudioText(session.tracks() + 1).c_str());
        }
    }
    // "continue", in exactly this spelling, starts no track, so the data below goes to the one
    // already there. Any other type begins a new track.
    if (type != "continue") session.newTrack(type, false);
    server.addBytesReceived(static_cast<unsigned>(size));
    table.takeAnnouncedData();
    session.putTrackData(server.commandInput(), size);
    server.ok("%s", "file stored");
}

void SessionCommands::mkdir(CommandTable& table, CommandWords& words) {
    Session& session = table.requireSession();
    // The name and numbers are checked before the session is touched, so a refused command creates
    // no directory.
    CommandTable::checkName(words.word(1));
    long long mode = CommandTable::octalArgument(words, 2);
    long long mtime = CommandTable::integerArgument(words, 3);
    session.mkdir(words.word(1), static_cast<int>(mode), static_cast<time_t>(mtime));
    table.server().ok("%s", "directory created");
}

void SessionCommands::putLink(CommandTable& table, CommandWords& words) {
    Session& session = table.requireSession();
    CommandTable::checkName(words.word(1));
    // The target is judged by a check of its own, not by the one for names, since it is stored as
    // the link's text and not used as a place in the session.
    NameCheck::checkLinkTarget(words.word(2));
    session.putLink(words.word(1), words.word(2));
    table.server().ok("%s", "link stored");
}

void SessionCommands::remove(CommandTable& table, CommandWords& words) {
    Session& session = table.requireSession();
    // Removing applies the same name check as storing, so a name refused for uploads is refused
    // here too.
    CommandTable::checkName(words.word(1));
    session.remove(words.word(1));
    table.server().ok("%s", "file removed");
}
