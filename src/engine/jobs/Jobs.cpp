// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/Jobs.h"

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "config/Config.h"
#include "config/MediumTable.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "core/TextMatch.h"
#include "core/ThreadRoot.h"
#include "engine/steps/CdCopier.h"
#include "engine/steps/CdWriter.h"
#include "engine/steps/DiscVerifier.h"
#include "engine/steps/DvdWriter.h"
#include "engine/writers/EngineWriterLink.h"
#include "engine/steps/IsoImage.h"
#include "engine/jobs/JobStep.h"
#include "engine/steps/MediumInspection.h"
#include "engine/commands/ServerPro.h"
#include "engine/jobs/ServerWorker.h"
#include "engine/writers/WriterQueues.h"
#include "engine/writers/WriterReservation.h"
#include "engine/writers/WriterTable.h"
#include "protocol/JobReport.h"
#include "spool/Session.h"

namespace {

// Runs the disc jobs of a connection: burning the session, copying a disc, blanking, reading a
// disc and making an image. Except for making an image, a job enqueues an item, reserves a writer
// through a Reservation, waits for the medium, runs the tools and tells a result. A burn may start
// further workers that draw copies from the shared JobState, while the connection's thread writes
// as worker 0. Exceptions travel as pointers, so a catch takes ownership first and releases it
// only to throw again.
void stage(ServerPro& server, JobStage stage) {
    server.conversation().tell(JobEvent::ofStage(stage));
}

// Frees the writer and leaves the queues, whatever way the job ends.
class Reservation {
public:
    explicit Reservation(int item) : item_(item) {}
    // The lines are cleared while the writer is still held, as another job may take it once it is
    // released. The item leaves the queues even when no writer was reserved.
    ~Reservation() {
        if (index_ >= 0) {
            EngineWriterLink::instance().clearLines(index_);
            WriterTable::release(index_);
        }
        WriterQueues::instance()->remove(item_);
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    // index_ is set only when reserveDevice returns, so it stays -1 when that throws, and callers
    // test it before they eject.
    void reserve(ServerPro& server) { index_ = WriterReservation::reserveDevice(server, item_); }
    int index() const { return index_; }

private:
    int item_;
    int index_ = -1;
};

// The copy source drive of the job, known to its steps while the job runs.
class CopySource {
public:
    CopySource(JobState& job, int index) : job_(job) { job_.copySource = index; }
    // Reset on each way out, because writtenBytes takes an index of 0 or more as the sign of a
    // copy.
    ~CopySource() { job_.copySource = -1; }
    CopySource(const CopySource&) = delete;
    CopySource& operator=(const CopySource&) = delete;

private:
    JobState& job_;
};

}  // namespace

// ------------------------------------------------------------ texts

std::string Jobs::blankMode(const std::string& commandLine) {
    // The added space lets a mode at the end of the line match as a whole word: "blank fast"
    // becomes "blank fast " and holds " fast ", while "faster" does not match.
    std::string line = commandLine + " ";
    // The order decides when a line names several modes: "all" wins over "fast", and "fast" over
    // "session".
    for (const char* mode : {"all", "fast", "session"})
        if (line.find(std::string(" ") + mode + " ") != std::string::npos) return mode;
    return "help";
}

std::string Jobs::jobWord(const std::string& firstTrack, bool directory) {
    if (directory) return "S";
    return TextMatch::endsWith(firstTrack, ".wav") ? "A" : "I";
}

// ------------------------------------------------------------ burn

void Jobs::takeTracks(ServerPro& server) {
    std::vector<std::string> tracks;
    Session* session = server.session();
    if (session != nullptr) {
        // The check comes before the job's state is touched, so if it throws, the job keeps the
        // tracks it had.
        session->checkLinkedFiles();
        for (const File* t = session->firstTrack(); t != nullptr; t = session->nextTrack()) tracks.push_back(t->str());
    }
    // Without a session the three settings become empty or false, so nothing of an earlier job
    // remains in them.
    server.job().setTracks(std::move(tracks));
    server.job().setLinkedFiles(session != nullptr ? session->linkedDescriptors() : std::vector<int>());
    server.job().setKeepLinks(session != nullptr && session->linkKind() == Session::LinkKind::CLIENT);
}

void Jobs::burnSession(ServerPro& server) {
    JobState& job = server.job();
    JobOptions& options = server.options();
    job.sessionStart = ::time(nullptr);
    takeTracks(server);
    if (job.tracks().empty()) throw new Exception("empty session");
    int capable = WriterQueues::instance()->capableWriters(options.medium, options.speed);
    // Three copies with two capable writers give 2. With no capable writer the result is still 1,
    // so this thread queues and leaves the outcome to the reservation.
    int writers = std::max(1, std::min(capable, options.copies));
    writers = std::min(writers, JobState::kMaxWorkers);
    // Has to come before the workers start, since they draw from the copy counter and set the done
    // flags that this call resets.
    job.start(options.copies, writers);
    server.setJobWriterCount(writers);
    // Each connection has 100 item numbers, as many as kMaxWorkers: connection 3 uses 300 for this
    // thread and 301 upwards for its workers.
    int base = server.connectionNumber() * 100;
    for (int k = 1; k < writers; ++k) {
        auto* worker = new ServerWorker(server, base + k);
        if (worker->start() != 0) {
            // No thread runs for this worker, so it is deleted here and its flag set, or the wait
            // below would not end. Copies are not assigned to workers in advance, so the others
            // write its share.
            delete worker;
            job.setDone(k);
        }
    }
    // Held back until the workers are through, because they go on using server and its JobState.
    ExceptionPtr failure;
    try {
        // whatever way it fails, this thread waits for the workers below
        ThreadRoot::asException([&] { runWorker(server, base); });
    } catch (Exception* e) {
        failure.reset(e);
    }
    // Flag 0 is this thread's own; allDone cannot turn true without it.
    job.setDone(0);
    // The client's answers for the other writers still reach them: this
    // thread reads the client for all of them.
    while (!job.allDone()) WriterReservation::clientCancelled(server, 1);
    server.setJobWriterCount(0);
    // A failure on this thread goes before one of a worker.
    if (failure) throw failure.release();
    // a copy that failed on another writer is missing: not a success
    if (writers > 1 && job.copiesDone() < options.copies) {
        std::string text = job.workerFailure();
        // Passed through %s, so that a percent sign in a tool's message is not read as a format.
        throw new Exception("%s", text.empty() ? "not all copies were written" : text.c_str());
    }
    server.conversation().tell(JobEvent::ofResult(true, "cdrecord success"));
}

// Does one writer's share of a burn, on the connection's thread as well as on a worker's. The
// Reservation lasts until the method returns, so the eject and the emptying of the image file
// still happen while the writer is held.
void Jobs::runWorker(ServerPro& server, int item) {
    JobOptions& options = server.options();
    WriterQueues::instance()->enqueue(item, options.medium, options.speed);
    Reservation reservation(item);
    reservation.reserve(server);
    int index = reservation.index();
    ExceptionPtr failure;
    try {
        copyLoop(server, index);
    } catch (Exception* e) {
        // Kept so that the disc is ejected after a failure too, before the exception goes on.
        failure.reset(e);
    }
    ejectWhenDone(server);
    if (failure) throw failure.release();
    // Reached only when no copy failed, so a failed job leaves the image file as it is.
    if (Config::current().removeSessions() && !Config::current().imageOnTheFly()) emptyImageFile(index);
}

void Jobs::copyLoop(ServerPro& server, int index) {
    JobState& job = server.job();
    // Gives report a start time even when a copy fails before its tool begins to write, for
    // example while waiting for the medium.
    WriterTable::entry(index).writeStarted = ::time(nullptr);
    // A writer that finishes early takes the next copy: of 5 copies on 2 writers, one may write 3
    // and the other 2.
    while (job.takeCopy()) {
        // word and command go to writeOneCopy by reference and change there for a DVD, so the
        // report and the success text name what was really used.
        std::string word = jobWord(job.firstTrack(), job.dataDisc());
        std::string command = "cdrecord";
        try {
            ThreadRoot::asException([&] { writeOneCopy(server, index, word, command); });
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            report(server, index, word, e->message());
            // Ends this writer's loop; the copy taken is not put back, so copiesDone stays below
            // the number wanted.
            throw owned.release();
        }
        if (server.options().copies > 1)
            server.conversation().tell(JobEvent::ofCopyDone(command, job.copyDone()));
        else
            log(3, command + " success");
    }
}

void Jobs::writeOneCopy(ServerPro& server, int index, std::string& word, std::string& command) {
    JobOptions& options = server.options();
    WriterReservation::waitForMedium(server);
    // The kind of disc is known only after the wait above, so the choice between DVD and CD is
    // made here, anew for each copy.
    if (onDVD(index)) {
        command = "growisofs";
        word = "D";
        DvdWriter(server).writeDVD(server.job().dataDisc() ? DvdWriter::FILES : DvdWriter::IMAGE);
        finishCopy(server, index, word, server.options().verify != 0, false);
        return;
    }
    if (options.blankTOC) {
        stage(server, JobStage::BLANKING_TOC);
        CdWriter(server).run_cdrecordBlank("fast");
    }
    // Only a directory has to be made into an image first; other tracks go to the recorder without
    // this step.
    if (server.job().dataDisc()) {
        stage(server, JobStage::MAKING_IMAGE);
        IsoImage(server).run_mkisofs();
        stage(server, JobStage::IMAGE_READY);
    }
    stage(server, JobStage::RECORDER_STARTED);
    CdWriter(server).run_cdrecord();
    finishCopy(server, index, word, server.options().verify != 0, false);
}

bool Jobs::onDVD(int index) {
    return MediumTable::isDvd(WriterTable::entry(index).medium.typeName.str());
}

void Jobs::finishCopy(ServerPro& server, int index, const std::string& word, bool verify, bool alwaysEject) {
    // Verification runs before the report, so when it throws, the caller's catch reports the
    // failure in place of "OK".
    if (verify) DiscVerifier(server).verify();
    report(server, index, word, "OK");
    if (alwaysEject || Config::current().getActiveBoolean("ejectOnDone")) MediumInspection(server).eject();
}

void Jobs::ejectWhenDone(ServerPro& server) {
    if (!Config::current().getActiveBoolean("ejectOnDone")) return;
    try {
        MediumInspection inspection(server);
        // finishCopy may have ejected the disc already, so the tray is opened only when a disc is
        // found.
        if (inspection.noDisc(false) == 0) inspection.eject();
    } catch (Exception* e) {
        // the job's own result counts, not the eject's
        ExceptionPtr owned(e);
        log(3, std::string("Jobs: eject: ") + e->message());
    }
}

void Jobs::emptyImageFile(int index) {
    std::string path = Config::current().device(index).imageFile.str();
    // Empties the file in place. Without O_CREAT a missing file is not made, and O_NOFOLLOW makes
    // the open fail when the path itself is a symbolic link. A failed open is passed over.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) ::close(fd);
}

void Jobs::report(ServerPro& server, int index, const std::string& word, const std::string& result) {
    const WriterEntry& entry = WriterTable::entry(index);
    const MediumInfo& medium = entry.medium;
    JobReport r;
    r.jobWord = word;
    r.result = result;
    r.reservedAt = entry.writeStarted;
    long long bytes = writtenBytes(server, medium);
    r.writtenBytes = bytes;
    r.writerNumber = Config::current().deviceInt(index, "no");
    r.speed = medium.writeSpeed;
    r.copies = server.options().copies;
    r.mediumType = medium.typeName.str().substr(0, 14);
    r.mediumKind = MediumTable::isDvd(medium.typeName.str()) ? "DV" : "CD";
    // Rounded down to whole MB: 1572864 bytes, one and a half MB, give 1.
    r.sizeMB = static_cast<int>(bytes / (1024 * 1024));
    r.writeSeconds = static_cast<int>(::time(nullptr) - entry.writeStarted);
    // Anything but "OK" counts as a failure, which is why the callers pass the exception's text as
    // the result.
    r.errorCode = result == "OK" ? 0 : 1;
    r.writerDescription = Config::current().device(index).description.str();
    server.jobReport(r);
}

long long Jobs::writtenBytes(ServerPro& server, const MediumInfo& medium) {
    // a copy has no image of its own: its tool counts what went onto the disc
    if (server.job().copySource >= 0) return medium.writtenBytes;
    // The size in KB goes before the sectors: 1000 KB give 1024000 bytes, and with imageKB at 0,
    // 500 sectors of 2048 bytes give the same.
    long long bytes = medium.imageKB > 0 ? static_cast<long long>(medium.imageKB) * 1024
                                         : static_cast<long long>(medium.imageSectors) * 2048;
    // The session may be read only on the connection's thread; a worker with no image size reports
    // 0 instead.
    if (bytes == 0 && server.session() != nullptr && server.onOwnThread()) bytes = server.session()->size();
    return bytes;
}

// ------------------------------------------------------------ copy

void Jobs::burnCopy(ServerPro& server) {
    JobOptions& options = server.options();
    JobState& job = server.job();
    int item = server.connectionNumber();
    // A copy does not go through JobState::start, so the cancel of an earlier job is cleared here.
    job.cancelled = false;
    // negative for the reader, and other than the writer's also for the
    // connection numbered 0
    int sourceItem = -item - 1;
    WriterQueues::instance()->enqueue(sourceItem, "CD", 1);
    // Declared before the writer's Reservation, so the source drive is given back after the
    // writer.
    Reservation source(sourceItem);
    source.reserve(server);
    // the same thread reserves the writer next: the source is held by none
    WriterTable::entry(source.index()).ownerThread = 0;
    CopySource copySource(job, source.index());
    // The index is given because the lookup by thread would no longer find the source drive.
    MediumInspection master(server, source.index());
    master.ejectReader();
    try {
        WriterQueues::instance()->enqueue(item, options.medium, options.speed);
        Reservation writer(item);
        // Two levels, because the eject of the written disc needs the writer still reserved. When
        // the exception leaves this block the writer is released, and only then does the outer
        // catch eject the master.
        try {
            writer.reserve(server);
            WriterTable::entry(writer.index()).writeStarted = ::time(nullptr);
            Config& config = Config::current();
            server.conversation().tell(JobEvent::ofMessage("Please insert the master CD into the drive No. " +
                                                           std::to_string(config.deviceInt(source.index(), "no")) +
                                                           " (" + config.device(source.index()).description.str() +
                                                           ")!"));
            for (int n = 1; n <= options.copies; ++n) copyOnce(server, writer.index(), source.index(), n);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            if (writer.index() >= 0) ejectWhenDone(server);
            throw owned.release();
        }
        master.ejectReader();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        ejectMaster(master);
        throw owned.release();
    }
    server.conversation().tell(JobEvent::ofResult(true, "cdrecord success"));
}

void Jobs::copyOnce(ServerPro& server, int index, int source, int n) {
    const JobOptions& options = server.options();
    WriterReservation::waitForMedium(server);
    log(5, "Choosing command...");
    std::string word = "C";
    std::string command = "cdrecord";
    WriterTable::entry(source).state = WriterEntry::READING;
    try {
        if (onDVD(index)) {
            word = "D";
            command = "growisofs";
            DvdWriter(server).writeDVD(DvdWriter::COPY);
        } else {
            if (options.blankTOC) {
                stage(server, JobStage::BLANKING_TOC);
                CdWriter(server).run_cdrecordBlank("fast");
            }
            if (Config::current().getActiveBoolean("cdrdao")) {
                // Has to change together with the tool, as the test for a verifiable disc and the
                // logged result depend on it.
                command = "cdrdao";
                CdCopier(server).run_cdrdaoCopy();
            } else {
                CdCopier(server).run_cdrecordCopy();
            }
        }
        // an audio CD copied whole has nothing the verifier could compare
        bool verifiable = command != "cdrdao" || WriterTable::entry(index).medium.firstTrackIsData;
        // The last argument ejects the disc whatever ejectOnDone says, so that the next copy can
        // wait for another one.
        finishCopy(server, index, word, options.verify && verifiable, true);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        report(server, index, word, e->message());
        throw owned.release();
    }
    std::string result = command + " success";
    // The second of three copies logs "cdrecord success (copy 2)"; a single copy has no number.
    if (options.copies > 1) result += " (copy " + std::to_string(n) + ")";
    log(3, result);
}

void Jobs::ejectMaster(MediumInspection& master) {
    try {
        master.ejectReader();
    } catch (Exception* e) {
        // the job's own failure counts, not the eject's
        ExceptionPtr owned(e);
        log(3, std::string("Jobs: eject the master: ") + e->message());
    }
}

// ------------------------------------------------------------ blank, read, image

void Jobs::blank(ServerPro& server, const std::string& commandLine) {
    JobOptions& options = server.options();
    int item = server.connectionNumber();
    server.job().cancelled = false;
    WriterQueues::instance()->enqueue(item, options.medium, options.speed);
    // Stands outside the try, so the writer is still held when the catch ejects the disc.
    Reservation reservation(item);
    try {
        reservation.reserve(server);
        std::string mode = blankMode(commandLine);
        WriterReservation::waitForMedium(server);
        MediumInspection inspection(server);
        inspection.readATIP();
        inspection.readTOC();
        stage(server, JobStage::RECORDER_STARTED);
        DvdWriter(server).run_cdrecordBlank(mode);
        if (Config::current().getActiveBoolean("ejectOnDone")) inspection.eject();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        if (reservation.index() >= 0) ejectWhenDone(server);
        throw owned.release();
    }
    log(3, "cdrecord success");
    server.conversation().tell(JobEvent::ofResult(true, "cdrecord success"));
}

void Jobs::readImage(ServerPro& server) {
    JobOptions& options = server.options();
    int item = server.connectionNumber();
    server.job().cancelled = false;
    // No walk through the tracks: the disc goes into the track the command
    // started, never into one stored before it.
    WriterQueues::instance()->enqueue(item, options.medium, 1);
    Reservation reservation(item);
    try {
        reservation.reserve(server);
        WriterReservation::waitForMedium(server);
        MediumInspection(server).readTOC();
        WriterEntry& entry = WriterTable::entry(reservation.index());
        entry.percent = 0;
        entry.state = WriterEntry::READING;
        DiscVerifier reader(server);
        // The first call's result is the end argument of the second, so the two cannot change
        // places.
        int size = reader.run_readcd(0, 0);
        reader.run_readcd(0, size);
        entry.percent = 100;
        // Ejects without asking ejectOnDone, unlike the failure path below, where ejectWhenDone
        // asks for it.
        MediumInspection(server).eject();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        if (reservation.index() >= 0) ejectWhenDone(server);
        throw owned.release();
    }
    log(3, "readcd success");
    server.conversation().tell(JobEvent::ofResult(true, "readcd success"));
}

void Jobs::createImage(ServerPro& server) {
    // Fills the JobState first, since a job's steps read the tracks from there and not from the
    // session. No writer is reserved.
    takeTracks(server);
    IsoImage(server, nullptr).createISOImage();
}
