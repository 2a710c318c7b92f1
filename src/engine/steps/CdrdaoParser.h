// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

struct MediumInfo;

// Reads the disc-at-once tool's output one line at a time: whether the
// source disc's first track is a data track (into the medium record, when
// one is given) and the copy progress with the fill of the tool's buffer.
// The medium record belongs to the writer entry.
class CdrdaoParser {
public:
    explicit CdrdaoParser(MediumInfo* medium) : medium_(medium) {}
    virtual ~CdrdaoParser() = default;
    CdrdaoParser(const CdrdaoParser&) = delete;
    CdrdaoParser& operator=(const CdrdaoParser&) = delete;

    // One output line, without its line end.
    void parseLine(const char* line);

    // True when the line just parsed was a progress line.
    bool progressLine() const { return progressLine_; }
    MediumInfo* medium() const { return medium_; }
    int bufferPercent() const { return bufferPercent_; }
    int writtenMB() const { return writtenMB_; }
    int totalMB() const { return totalMB_; }

private:
    bool trackLine(const char* line);
    bool progress(const char* line);
    bool blocksWritten(const char* line);

    bool progressLine_ = false;
    MediumInfo* medium_;
    int bufferPercent_ = 0;
    int writtenMB_ = 0;
    int totalMB_ = 0;
};
