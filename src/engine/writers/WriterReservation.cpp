// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/writers/WriterReservation.h"

#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/Config.h"
#include "config/MediumTable.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/TextMatch.h"
#include "core/Thread.h"
#include "engine/commands/ServerPro.h"
#include "engine/jobs/JobStep.h"
#include "engine/steps/MediumInspection.h"
#include "engine/writers/WriterEntry.h"
#include "engine/writers/WriterQueues.h"
#include "engine/writers/WriterTable.h"
#include "spool/ServiceWait.h"

namespace {

// Reserves a writer for a job and then waits until a usable disc is in it, telling the client
// about both through the job's conversation. reserveDevice queues in the shared WriterQueues,
// marks the entry it gets in WriterTable and sees to access to the device node. waitForMedium
// works on the writer the calling thread already holds, so the reservation has to come first. Both
// waits rely on clientCancelled, which keeps the job's cancelled flag, and both end with an
// exception when the client gives up.
std::string trimmedSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// ------------------------------------------------------------ the queue

bool WriterReservation::clientCancelled(ServerPro& server, int seconds) {
    JobState& job = server.job();
    // An offline job has no client to ask, so the sleep takes the place of the wait and polling
    // callers keep their pace. A cancel then shows only through the job's flag.
    if (server.isOffline()) {
        ::sleep(static_cast<unsigned>(seconds));
        return job.cancelled;
    }
    JobDecision decision = server.conversation().awaitDecision(seconds);
    // The flag is set here but not cleared, so a cancel made once is reported by later calls too.
    if (decision.kind == JobDecision::Kind::CANCEL) job.cancelled = true;
    // reservedBy gives -1 while this thread holds no entry, as when it still queues for its first
    // one.
    if (decision.kind == JobDecision::Kind::ANSWER)
        server.applyAnswer(decision.answer, decision.key, WriterTable::reservedBy(::pthread_self()));
    return job.cancelled;
}

int WriterReservation::reserveDevice(ServerPro& server, int item) {
    std::shared_ptr<WriterQueues> queues = WriterQueues::instance();
    ServiceWait client;
    client.rank = [&server](int places) { server.conversation().tell(JobEvent::ofRank(places)); };
    client.isOffline = [&server] { return server.isOffline(); };
    client.writerStatus = [&server] { server.writerStatus(); };
    client.waitForCancel = [&server] { return clientCancelled(server, 1); };
    WriterQueues::Waiter waiter;
    waiter.user = server.userName();
    waiter.host = server.peerAddress();
    // A negative item asks for a reader and is queued with medium "CD"; a writer job that names no
    // medium is queued as "CD-R".
    waiter.medium = item >= 0 ? server.options().medium : std::string("CD");
    if (waiter.medium.empty()) waiter.medium = "CD-R";
    queues->describe(item, waiter);
    if (waitForService(*queues, 0, item, client) != 0)
        throw new Exception("waiting for %s cancelled", item >= 0 ? "writer" : "reader");
    int w = queues->take(item);
    // This check has to come before the table access, because WriterTable::entry does not check
    // its index.
    if (w < 0) throw new Exception("Internal error: Has no writer");
    WriterEntry& entry = WriterTable::entry(w);
    if (entry.state != WriterEntry::FREE)
        log(1, "FIXME: Server::reserveDevice " + std::to_string(item) + " " + std::to_string(w));
    WriterHolder holder;
    holder.user = server.userName();
    holder.host = server.peerAddress();
    holder.connection = server.connectionNumber();
    WriterTable::setHolder(w, holder);
    entry.ownerThread = ::pthread_self();
    entry.deadline = ::time(nullptr) + Config::current().waitForCDMinutes() * 60;
    // The state is set after holder, owner thread and deadline: other threads read the entry
    // without a lock, and reservedBy looks at the owner only once the state is no longer free.
    entry.state = WriterEntry::RESERVED;
    prepareDevice(Config::current().device(w).rawDevice.str());
    return w;
}

// Returns at once when the node is already readable and writable, or in simulation. Otherwise the
// program at rootGatePath is run with the device and our user id; access() tests with the real
// user id, the same one that getuid() passes on.
void WriterReservation::prepareDevice(const std::string& node) {
    if (::access(node.c_str(), R_OK | W_OK) == 0 || Config::current().getActiveBoolean("simulation")) return;
    log(3, "Owner of " + node + " changed");
    struct stat st;
    // A trailing slash makes stat fail on anything but a directory, so "/dev/sr0/" is looked up as
    // "/dev/sr0".
    if (::stat(trimmedSlashes(node).c_str(), &st) != 0) {
        log(3, "FIXME: " + node + " does not exist");
        return;
    }
    Process gate(Config::current().copyActiveValue("rootGatePath").c_str());
    gate.addPlainArg("-prepareDevice");
    gate.addArg("dev=%s", node.c_str());
    gate.addArg("uid=%d", static_cast<int>(::getuid()));
    gate.logCommandLine();
    // the gate's result is not looked at: a failed preparation shows when
    // the device cannot be opened
    gate.run();
}

// ------------------------------------------------------------ the medium

void WriterReservation::sendReservationMessage(ServerPro& server, int index) {
    const std::string medium = server.options().medium;
    // The "e" closes the file on exec, so programs started meanwhile do not inherit it. If the
    // file cannot be opened, the client gets a single built-in prompt instead.
    FILE* file = std::fopen(Config::current().waitForCDFile().path(), "re");
    if (file == nullptr) {
        server.conversation().tell(JobEvent::ofMessage("Please insert a " + medium + "!"));
        return;
    }
    int minutes = Config::current().waitForCDMinutes();
    int number = Config::current().deviceInt(index, "no");
    std::string type = Config::current().device(index).description.str();
    char line[1024];
    // fgets takes at most 1023 characters at a time, so a longer line of the file goes out as
    // several messages.
    while (std::fgets(line, sizeof line, file) != nullptr)
        server.conversation().tell(JobEvent::ofMessage(messageLine(line, minutes, number, type, medium)));
    std::fclose(file);
}

void WriterReservation::waitForMedium(ServerPro& server) {
    int index = JobStep::myWriter();
    WriterEntry& entry = WriterTable::entry(index);
    if (Config::current().getActiveBoolean("ejectOnReservation")) MediumInspection(server).eject();
    entry.medium.reset();
    // Replaces the deadline from reserveDevice, so the user has the full time from here on,
    // whatever was spent since the reservation.
    entry.deadline = ::time(nullptr) + Config::current().waitForCDMinutes() * 60;
    sendReservationMessage(server, index);
    JobOptions& options = server.options();
    if (!options.offline)
        server.conversation().tell(JobEvent::ofStage(JobStage::WRITER_RESERVED));
    else
        server.conversation().tell(JobEvent::ofOffline());
    // Switched only after the offline event has been told; from here on clientCancelled sleeps
    // instead of asking the client.
    if (options.offline) server.setOffline(true);
    log(2, "writer reserved - waiting for " + (options.medium.empty() ? std::string("medium") : options.medium));
    // Starting from the job's flag lets a job that was cancelled earlier skip the loop and go
    // straight to the exception.
    bool cancelled = server.job().cancelled;
    bool timedOut = false;
    while (!cancelled && !timedOut) {
        MediumInspection inspection(server);
        // The disc is checked before the first wait, so one that is already in the writer is
        // accepted without a delay.
        if (inspection.noDisc(false, 1) == 0 && inspection.isMediumOK()) break;
        cancelled = clientCancelled(server, 5);
        // Looked at once per round, so a timeout can be noticed some five seconds late, plus the
        // time the inspection takes.
        timedOut = entry.deadline < ::time(nullptr);
    }
    if (cancelled || timedOut) {
        MediumInspection(server).load();
        // When cancel and timeout fall into the same round, the cancel is the one reported.
        throw new Exception(cancelled ? "reservation cancelled" : "reservation timeout");
    }
    server.conversation().tell(JobEvent::ofStage(JobStage::MEDIUM_DETECTED));
}

// ------------------------------------------------------------ the listing

void WriterReservation::writerStatus(ServerPro& server) {
    bool showUsers = Config::current().getActiveBoolean("showUsers");
    time_t now = ::time(nullptr);
    for (int i = 0; i < Config::current().deviceCount(); ++i) {
        const WriterEntry& entry = WriterTable::entry(i);
        // Negative once the deadline has passed; statusText shows that as 00:00:00.
        long left = static_cast<long>(entry.deadline - now);
        std::string text = Config::current().device(i).description.str() + " " +
                           statusText(entry.state, entry.percent, showUsers ? WriterTable::holder(i).label() : "",
                                      left);
        server.conversation().tell(JobEvent::ofWriterState(i + 1, text));
    }
}

std::string WriterReservation::statusText(int state, int percent, const std::string& owner, long secondsLeft) {
    // A state outside the known range is shown as free, so stateName gets only values from FREE to
    // READING.
    if (state < WriterEntry::FREE || state > WriterEntry::READING) state = WriterEntry::FREE;
    std::string text = WriterEntry::stateName(state);
    // States from 2 up show progress, such as " 42%", and state 0 just its name. Only state 1 goes
    // on to the owner and the time left.
    if (state >= 2) return text + " " + std::to_string(percent) + "%";
    if (state == 0) return text;
    if (!owner.empty()) text += " by " + owner;
    long s = secondsLeft < 0 ? 0 : secondsLeft;
    char left[32];
    // 3725 seconds give " 01:02:05". The hours wrap at 24, so 90000 seconds (25 hours) show as "
    // 01:00:00".
    std::snprintf(left, sizeof left, " %02ld:%02ld:%02ld", (s / 3600) % 24, (s / 60) % 60, s % 60);
    return text + left;
}

// The replacements run one after the other on the same text, so later ones also see what earlier
// ones put in. "%d" and "$reservedMinutes" both stand for the minutes. "CD-R(W)" is exchanged only
// for a DVD medium, which lets one message file serve both kinds of disc.
std::string WriterReservation::messageLine(std::string line, int minutes, int writerNo, const std::string& writerType,
                                           const std::string& medium) {
    size_t end = line.find('\n');
    if (end != std::string::npos) line.erase(end);
    TextMatch::replaceAll(line, "%d", std::to_string(minutes));
    TextMatch::replaceAll(line, "$reservedMinutes", std::to_string(minutes));
    TextMatch::replaceAll(line, "$writerNo", std::to_string(writerNo));
    TextMatch::replaceAll(line, "$writerType", writerType);
    if (MediumTable::isDvd(medium)) TextMatch::replaceAll(line, "CD-R(W)", medium);
    return line;
}
