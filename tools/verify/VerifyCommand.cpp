// SPDX-License-Identifier: GPL-2.0-or-later
#include "VerifyCommand.h"

#include <memory>
#include <sys/stat.h>

#include "DiscReader.h"
#include "IsoFileSystem.h"
#include "Verifier.h"
#include "core/Exception.h"

// Parses the arguments, runs one of two jobs and turns its outcome into the exit result.
// Exceptions from either job end here as a printed message and result 2, while verify settles
// differences and cancellation itself. The cancel marker is cleared of stale state before anything
// else, and the verifier then polls that same marker throughout its work.
int VerifyCommand::run(const std::vector<std::string>& arguments) {
    cancel_.clearStale();
    try {
        args_.parse(arguments);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        out_.line("KVXverify: %s", e->message());
        out_.line("usage: KVXverify [maxSpeed=N] SOURCE DEVICE");
        out_.line("       KVXverify -readISOHeader START DEVICE");
        return 2;
    }
    // An empty device means that -version stood alone. Given together with a source and a device,
    // it doesn't stop the comparison.
    if (args_.version && args_.device.empty()) {
        out_.line("KVXverify 1.0 (Spindrake)");
        return 0;
    }
    try {
        return args_.readHeader ? readHeader() : verify();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        out_.line("%s", e->message());
        return 2;
    }
}

int VerifyCommand::readHeader() {
    DiscReader disc(args_.device);
    long start = args_.start >= 0 ? args_.start : disc.lastSessionStart();
    IsoFileSystem fs(disc, start);
    const IsoVolumeDescriptor& volume = fs.primary();
    out_.line("volume ID = %s", volume.volumeId.c_str());
    out_.line("publisher ID = %s", volume.publisherId.c_str());
    out_.line("preparer ID = %s", volume.preparerId.c_str());
    out_.line("application ID = %s", volume.applicationId.c_str());
    return 0;
}

int VerifyCommand::verify() {
    DiscReader disc(args_.device);
    disc.limitSpeed(args_.maxSpeed);
    Verifier verifier(out_, cancel_);
    if (args_.keepLinks) verifier.keepLinks();
    struct stat info;
    bool directory = ::stat(args_.source.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    try {
        // The reader is declared before the file system built on it, so it is destroyed after it.
        std::unique_ptr<DiscReader> source;
        std::unique_ptr<IsoFileSystem> sourceFs;
        if (!directory) {
            source = std::make_unique<DiscReader>(args_.source);
            try {
                sourceFs = std::make_unique<IsoFileSystem>(*source, source->lastSessionStart());
            } catch (Exception* e) {
                ExceptionPtr owned(e);  // no file system: compare the blocks
            }
        }
        // Only a source that is no directory and has no readable file system gets here. Its first
        // block is set against the start of the disc's last session.
        if (source != nullptr && sourceFs == nullptr) {
            verifier.compareBlocks(*source, disc, disc.lastSessionStart());
        } else {
            std::unique_ptr<IsoFileSystem> discFs;
            try {
                discFs = std::make_unique<IsoFileSystem>(disc, disc.lastSessionStart());
            } catch (Exception* e) {
                ExceptionPtr owned(e);
                // The source has files but the disc shows no file system, so nothing can be
                // paired. The verifier has counted nothing yet, hence the fixed count of one.
                out_.line("error: %s: %s", args_.device.c_str(), e->message());
                out_.line("verify failed: 1 difference");
                return 1;
            }
            if (directory)
                verifier.compareDirectory(args_.source, *discFs);
            else
                verifier.compareFileSystems(*sourceFs, *discFs);
        }
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        // Cancellation arrives as an ordinary exception, and only the verifier's flag tells it
        // apart. Other errors are thrown on to run, which gives result 2.
        if (!verifier.cancelled()) throw new Exception("%s", e->message());
        out_.line("verify cancelled");
        return 3;
    }
    verifier.finish();
    if (verifier.differences() > 0) {
        out_.line("verify failed: %d difference%s", verifier.differences(), verifier.differences() == 1 ? "" : "s");
        return 1;
    }
    out_.line("verify OK: no differences");
    return 0;
}
