// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// One line the server sends, taken apart: the "W<n> " writer prefix of a
// job that drives several writers, the kind (final OK/ERR reply, INFO,
// HINT, three-digit numbered reply, tool output), and the text after the
// tag. The hint and numbered texts of a disc job are read by the helpers
// below. Plain functions over text, so the client's reading of the
// protocol is testable without a server.
class ServerLine {
public:
    enum Kind { FINAL, INFO, HINT, NUMBERED, TOOL, OTHER };

    // What a 199 line tells about one writer.
    struct WriterStatus {
        int number = 0;           // 1-based
        std::string description;  // the drive's identity text
        std::string state;        // "free", "reserved ...", "writing 45%", ...
        int percent = -1;         // of a working state, else -1
    };

    // Reads line as the server writes it to a client that announced
    // protocolLevel (a level-5 client gets "<code> W<index> " in numbered
    // replies instead of the leading prefix).
    static ServerLine parse(const std::string& line, int protocolLevel);

    Kind kind = OTHER;
    int writer = 0;    // from the prefix, 1-based; 0 when none
    bool ok = false;   // FINAL: "OK" rather than "ERR"
    int code = 0;      // NUMBERED
    std::string tag;   // TOOL: "CDRECORD", "MKISOFS" or "KVXverify"
    std::string text;  // after the tag, code or prefix

    // HINT "percentDone <number>".
    bool percentDone(double& percent) const;
    // HINT "Track 01: <written> of <total>" of the recorder, as a percentage.
    bool trackPercent(double& percent) const;
    // HINT "rank <n>": the position in the writer queue.
    bool rank(int& position) const;
    // HINT with one of the stage words of a job ("writer reserved", ...).
    bool stage() const;
    // A stage word as the user reads it ("cdrecord started" is "writing the
    // disc").
    static std::string stageInWords(const std::string& stage);
    // The name of a capability line of the greeting ("maxCopies 5" is
    // maxCopies).
    static std::string hintWord(const std::string& hint);
    // HINT "capacity TOTAL CURRENT FREE" (kilobytes) as "disc: 703 MB, 490
    // MB free".
    bool capacity(std::string& words) const;
    // A HINT only a program makes use of ("KByte N", "msinfo A B").
    bool internal() const;
    // NUMBERED 199.
    bool writerStatus(WriterStatus& status) const;
    // NUMBERED 901, 902, 904, 905: the server ejected the disc and waits
    // for another one or for an accept line.
    bool question() const;
};
