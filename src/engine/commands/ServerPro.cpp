// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/commands/ServerPro.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "config/Config.h"
#include "config/FileAccess.h"
#include "core/Exception.h"
#include "core/FileText.h"
#include "core/Log.h"
#include "core/UniqueFd.h"
#include "engine/commands/CommandTable.h"
#include "engine/writers/WriterReservation.h"
#include "net/InputStream.h"
#include "net/Socket.h"
#include "net/SocketAddress.h"
#include "net/SocketOwner.h"
#include "spool/Session.h"
#include "spool/Store.h"

// Runs one connection's commands through its command table and holds the spool session they work
// on. An upload begins in putFileStart, which chooses between storing and comparing with a local
// file; putFileContinue then compares, stores or skips the bytes, and putFileEnd settles what is
// still undecided. A valid compareFd_ means a comparison is running, and linked_ means the current
// upload already ended in a link. Session changes go through closeSession, which also drops a
// running comparison.
ServerPro::ServerPro(Socket& socket) : DVDplusRW(socket), table_(new CommandTable(*this)) {}

long long ServerPro::idleWorkDueInMs() {
    return session_ ? session_->infoDueInMs() : -1;
}

void ServerPro::idleWork() {
    writeSessionInfo();
}

// Does nothing without a session, so listing commands and idle work may call it at any time.
void ServerPro::writeSessionInfo() {
    if (session_) session_->writeInfoIfBehind();
}

// The order matters: the command table refers back to this object and goes first, and the session
// is closed before its directory is removed. A failed removal is only logged, because no exception
// may leave a destructor.
ServerPro::~ServerPro() {
    log(5, "~ServerPro()");
    endComparison();
    table_.reset();
    closeSession();
    if (!temporarySession_.empty()) {
        try {
            Store::instance().removeSession(temporarySession_);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            log(3, std::string("ServerPro: ") + e->message());
        }
    }
}

void ServerPro::writerStatus() {
    WriterReservation::writerStatus(*this);
}

void ServerPro::sendCapabilities() {
    Server::sendCapabilities();
    Config& config = Config::current();
    if (config.getActiveBoolean("importImageSupport")) reply("HINT", "%s", "importImageSupport");
    if (config.getActiveBoolean("DVDSupport")) {
        std::string media = getSupportedMedia();
        if (!media.empty()) reply("HINT", "media %s", media.c_str());
    }
    for (const char* feature : {"managedAccounts", "saveImageAs", "writeProtection"})
        if (config.getActiveBoolean(feature)) reply("HINT", "%s", feature);
}

void ServerPro::dispatch(char* line) {
    table_->dispatch(line);
}

const CommandFacts* ServerPro::commandFacts(const std::string& word) const {
    return CommandTable::factsOf(word);
}

// The old session is closed before the new one is stored. A null pointer therefore just closes,
// and does not mark the connection as established.
void ServerPro::setSession(std::unique_ptr<Session> session) {
    closeSession();
    session_ = std::move(session);
    if (session_) setEstablished();
}

void ServerPro::closeSession() {
    endComparison();
    session_.reset();
}

Session& ServerPro::openSession() {
    if (!session_) throw new Exception("no open session");
    return *session_;
}

// ------------------------------------------------------------ local file shortcut

void ServerPro::endComparison() {
    compareFd_.reset();
    // Swapping with an empty vector gives the memory back at once; clear() would keep the 1 MiB
    // capacity for the rest of the connection.
    std::vector<char>().swap(compareBuffer_);
}

int ServerPro::openLocalFile(const std::string& localPath) {
    // Only for a logged-in user at this machine whose socket the kernel
    // names: the file must be one that user may read (and the daemon too).
    uid_t uid = 0;
    if (!table_->loggedIn() || !SocketAddress::isLocalHost(peerAddress()) ||
        !SocketOwner::peerUid(socket().getFd(), uid))
        return -1;
    // Checked again in putFileContinue and putFileEnd, since the session can take client links
    // between the parts of an upload.
    if (session_ && !session_->mayLinkLocalFile()) return -1;
    char resolved[PATH_MAX];
    if (::realpath(localPath.c_str(), resolved) == nullptr) return -1;
    UniqueFd fd = FileAccess::openReadableBy(resolved, uid);
    if (!fd.valid()) return -1;
    // Set only on success, for linkLocalFile to hand on together with the descriptor.
    localPath_ = resolved;
    localUid_ = uid;
    return fd.release();
}

// Drops what an earlier upload left behind, including its linked_ mark. With no usable local file
// the descriptor is -1 and the upload goes straight to the session.
void ServerPro::putFileStart(const std::string& name, const std::string& localPath) {
    endComparison();
    linked_ = 0;
    UniqueFd file(localPath.empty() ? -1 : openLocalFile(File(localPath.c_str()).str()));
    if (file.valid()) {
        // the name must be one the session accepts before any byte is held
        openSession().checkLinks(name);
        compareFd_.reset(file.release());
        compareName_ = name;
        compareBuffer_.assign(static_cast<size_t>(compareLimit_), '\0');
        comparePos_ = 0;
        return;
    }
    openSession().putFileStart(name);
}

// Replays the held bytes into a normal session file. comparePos_ must already count every byte
// received, and endComparison comes last because it frees the buffer being written.
void ServerPro::storeCompared() {
    Session& session = openSession();
    session.putFileStart(compareName_);
    session.putFileContinue(compareBuffer_.data(), static_cast<size_t>(comparePos_));
    endComparison();
}

void ServerPro::linkLocalFile() {
    Session& session = openSession();
    // the session keeps the descriptor that was compared
    int fd = compareFd_.release();
    endComparison();
    session.linkLocalFile(compareName_, fd, localUid_, localPath_);
    linked_ = 1;
}

// Example with parts of 1000000 bytes and an upload of 1572864: the first part matches and is
// held. Of the second, 48576 bytes fill the buffer to 1048576, the other 524288 are skipped and
// the file is linked.
void ServerPro::putFileContinue(InputStream& stream, long long length) {
    if (linked_) {
        // The bytes must still be taken off the stream, or they would be read as the next command.
        stream.skip(static_cast<long>(length));
        ok("%s", "file linked");
        return;
    }
    if (!comparing()) {
        openSession().putFileData(stream, length);
        ok("%s", "file continued");
        return;
    }
    if (!openSession().mayLinkLocalFile()) {
        // the session took links of the client meanwhile: no link of the
        // server goes beside them
        storeCompared();
        openSession().putFileData(stream, length);
        ok("%s", "file continued");
        return;
    }
    std::vector<char> local;
    while (length > 0 && comparePos_ < compareLimit_) {
        int wanted = static_cast<int>(std::min<long long>(length, compareLimit_ - comparePos_));
        int got = stream.read(compareBuffer_.data(), comparePos_, wanted);
        if (got < 1) throw new Exception("unexpected end of inStream");
        length -= got;
        local.resize(static_cast<size_t>(got));
        size_t read = FileText::readUpTo(compareFd_.get(), local.data(), local.size());
        // A short read means the local file ends before the upload does, which counts as a
        // mismatch just like differing bytes.
        if (read < local.size() || std::memcmp(local.data(), compareBuffer_.data() + comparePos_, local.size()) != 0) {
            log(3, localPath_ + " does not match");
            // The mismatching bytes belong to the upload too, so they are counted before
            // storeCompared writes the buffer; the rest of the part follows from the stream.
            comparePos_ += got;
            storeCompared();
            openSession().putFileData(stream, length);
            ok("%s", "file continued");
            return;
        }
        comparePos_ += got;
    }
    if (comparePos_ == compareLimit_) {
        stream.skip(static_cast<long>(length));
        linkLocalFile();
        ok("%s", "file linked");
        return;
    }
    ok("%s", "file continued");
}

// A linked upload is finished already, so its mode and time are not used. One that ended below the
// compare limit is decided here.
void ServerPro::putFileEnd(int mode, time_t time) {
    if (linked_) return;
    if (comparing()) {
        // an empty upload is never linked: nothing was compared
        char more;
        // Reading one more byte must give 0: all received bytes matched, and only the end of the
        // local file at the same place shows that both have the same length.
        if (comparePos_ > 0 && openSession().mayLinkLocalFile() &&
            FileText::readUpTo(compareFd_.get(), &more, 1) == 0) {
            linkLocalFile();
            return;
        }
        storeCompared();
    }
    openSession().putFileEnd(mode, time);
}
