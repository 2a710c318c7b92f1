// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// How long a job step waits for a tool that has gone silent before it ends
// the tool and fails, one row for each kind of wait; no step waits for a
// tool without one. The daemon keeps the defaults; a test shortens them for
// its own length with an Override, which holds for the whole process (so a
// test sets it before it starts the steps and their threads).
struct ToolTimeouts {
    // The recorder and the copy tools between two lines while they write.
    int recorder = 3600;
    // Every other tool between two lines: the inspection runs, the
    // identification, the formatter, the reader, the verifier, the DVD
    // writer before its lead-out.
    int tool = 120;
    // The DVD writer once its lead-out began.
    int leadOut = 300;
    // A blank, which the recorder does in silence, may take this many times
    // its estimate beyond the recorder's limit.
    int blankEstimates = 2;

    // The limit of a whole blank estimated to take estimateSeconds.
    int blankLimit(int estimateSeconds) const { return blankEstimates * estimateSeconds + recorder; }

    static const ToolTimeouts& current();

    class Override;
};

// The limits given, in force while the object lives.
class ToolTimeouts::Override {
public:
    explicit Override(const ToolTimeouts& limits);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    ToolTimeouts before_;
};
