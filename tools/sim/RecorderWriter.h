// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CdrecordArgs.h"
#include "ScsiTrace.h"
#include "drive/Output.h"
#include "drive/Track.h"
#include "drive/VirtualDrive.h"

// The data phase of a recorder write: opens the track sources (files,
// standard input, or a drive read by its ISO 9660 size), works out their
// sizes, and copies them onto the virtual medium with progress lines. It
// owns the source descriptors and any source drive it locked.
class RecorderWriter {
public:
    RecorderWriter(const CdrecordArgs& args, Output& out, Output& err) : args_(args), out_(out), err_(err) {}
    ~RecorderWriter();
    RecorderWriter(const RecorderWriter&) = delete;
    RecorderWriter& operator=(const RecorderWriter&) = delete;

    // Opens every source; throws Exception* for one that cannot be used.
    void plan();
    // "Track 01: data   300 MB" lines and the totals.
    void announce(int firstTrack) const;
    // Blocks of the tracks whose size is known before writing.
    long knownBlocks() const;
    // Writes the tracks from block start on (nothing reaches the medium in
    // dummy mode). Throws Exception* after printing a failure.
    void write(VirtualDrive& drive, ScsiTrace& trace, long start, int firstTrack, int speed, bool writeFault);
    const std::vector<Track>& tracks() const { return written_; }

private:
    struct Source {
        TrackRequest request;
        int fd = -1;
        bool owned = false;
        long long bytes = -1;  // data bytes; -1 until the input ends
        long padBlocks = 0;
        std::unique_ptr<VirtualDrive> drive;
        bool readFault = false;  // the source drive fails halfway
    };

    void open(Source& source);
    void openIsoSize(Source& source);
    void skipWaveHeader(Source& source, long long fileSize);
    Track writeTrack(VirtualDrive& drive, ScsiTrace& trace, Source& source, long start, int number, int speed,
                     bool& writeFault);
    void progress(int number, long long doneBytes, long long sizeMB, int speed) const;

    const CdrecordArgs& args_;
    Output& out_;
    Output& err_;
    std::vector<std::unique_ptr<Source>> sources_;
    std::vector<Track> written_;
};
