// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "engine/jobs/JobStep.h"

// What is in the writer the job holds: the disc presence check with its
// retries and the SCSI reload, the tray, the ATIP, the multi-session
// information, the table of contents, the preparer text of the ISO header,
// the identification of DVD media, and the rules that decide whether the
// waiting job may use the disc (else a medium question, then eject).
// The results go into the writer entry's medium record. Every operation
// runs the recorder (or the verifier, the DVD identifier) as a child
// process that ends with the call.
class MediumInspection : public JobStep {
public:
    // The writer held by the calling thread.
    explicit MediumInspection(ServerPro& server);
    // The drive of writer-table entry writerIndex (the copy source).
    MediumInspection(ServerPro& server, int writerIndex);

    // 1 when no usable disc is in the writer, 0 when one is; at most tries
    // presence checks.
    int noDisc(bool ejectWhenEmpty, int tries = 20);
    void load();
    void eject();
    // The copy source drive's tray, unconditionally.
    void ejectReader();
    void readATIP();
    // "invalid session offset"
    void readMultiSession();
    void readTOC();
    void readISOHeader();
    // The DVD identification: typeName and blank of the medium record.
    void identifyMedium();
    // True when the job may use the disc; false after it was ejected.
    bool isMediumOK();
    // Only for a writer whose raw device names scd0: the root gate's SCSI
    // reload, then waiting until the drive answers again.
    void scsiReload();

    // ---- the texts read (lines in, facts out) ----
    // "%d,%d" of the multi-session query.
    static bool parseMultiSession(const char* line, int& sessionStart, int& nextWritable);
    // The user ID of a preparer text "Key: <word>: <id>, ..." or
    // "Key: <id>, ...", or "".
    static std::string userIdOf(const std::string& preparerText);

private:
    // The recorder run to its end with the blank-separated arguments.
    void runRecorder(const char* arguments) const;
    // The acceptance rules without write protection: with
    // reject-without-user-id only a blank disc is taken.
    bool isCDMediumOK();
    // A CD's kind from its ATIP: "CD-RW" when erasable, else "CD-R".
    void identifyCD();
    // The question why the disc is refused, then the tray opens; always
    // false.
    bool refuse(MediumQuestion question, const std::string& text);
};
