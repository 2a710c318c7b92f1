// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/commands/JobCommands.h"

#include "config/Config.h"
#include "core/Exception.h"
#include "engine/commands/CommandTable.h"
#include "engine/jobs/Jobs.h"
#include "engine/commands/ServerPro.h"
#include "protocol/CommandWords.h"
#include "spool/Session.h"

namespace {

// Runs a job on the open session and closes the session after a good job.
// A job that fails has given its ERR reply and leaves the session open, so
// the client may try again (another medium, after a cancelled wait).
template <typename Job>
void onSession(CommandTable& table, Job job) {
    ServerPro& server = table.server();
    job(server);
    server.closeSession();
}

}  // namespace

void JobCommands::blank(CommandTable& table, CommandWords& words) {
    // a job of its own needs no session, yet it is what the client came for
    table.server().setEstablished();
    Jobs::blank(table.server(), words.line());
}

void JobCommands::burnSession(CommandTable& table, CommandWords& words) {
    table.requireSession();
    ServerPro& server = table.server();
    JobOptions& options = server.options();
    if (words.lineContains("multi")) options.closeCD = 0;
    if (words.lineContains("offline")) options.offline = 1;
    if (words.count() == 2 && words.word(1) == "--reserveWriterOffline") {
        server.ok("%s", "reserving and burning offline");
        server.setOffline(true);
        options.offline = 1;
    }
    onSession(table, Jobs::burnSession);
}

void JobCommands::burnCopy(CommandTable& table, CommandWords& words) {
    Config& config = Config::current();
    if (!(config.getActiveBoolean("copySupport") && config.cdReaderPresent())) throw new Exception("not supported");
    table.server().setEstablished();
    Jobs::burnCopy(table.server());
}

void JobCommands::createImage(CommandTable& table, CommandWords& words) {
    table.requireSession();
    onSession(table, Jobs::createImage);
}

void JobCommands::readImage(CommandTable& table, CommandWords& words) {
    if (!Config::current().getActiveBoolean("importImageSupport")) throw new Exception("error in command");
    Session& session = table.requireSession();
    session.newTrack("iso", false);
    try {
        onSession(table, Jobs::readImage);
    } catch (Exception* e) {
        // what a failed read wrote is no image of the disc
        ExceptionPtr owned(e);
        session.dropCurrentTrack();
        throw owned.release();
    }
}
