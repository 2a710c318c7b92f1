// SPDX-License-Identifier: GPL-2.0-or-later
#include "ScsiTrace.h"

namespace {

const char* keyName(int key) {
    switch (key) {
    case 0x2: return "Not Ready";
    case 0x3: return "Medium Error";
    case 0x5: return "Illegal Request";
    // Every key without a case ends up here, so a new Sense constant with another key needs its
    // own case.
    default: return "Unit Attention";
    }
}

std::string hexBytes(const std::vector<int>& bytes) {
    std::string text;
    for (int b : bytes) text += Output::format(" %02X", b & 0xff);
    return text;
}

}  // namespace

void ScsiTrace::header(Output& to, const char* command, const std::vector<int>& cdb) {
    // A failed command shows its CDB even without the verbose flag; only this line depends on it.
    if (verbose_) to.line("Executing '%s' command on Bus 0 Target 0, Lun 0 timeout 40s", command);
    to.line("CDB: %s", hexBytes(cdb).c_str());
}

void ScsiTrace::ok(const char* command, const std::vector<int>& cdb) {
    if (!verbose_) return;
    header(out_, command, cdb);
    out_.line("cmd finished after 0.001s timeout 40s");
}

void ScsiTrace::fail(const char* command, const std::vector<int>& cdb, const Sense& sense) {
    if (silent_) return;
    err_.line("%s: Input/output error. %s: scsi sendcmd: no error", tool_.c_str(), command);
    header(err_, command, cdb);
    err_.line("status: 0x2 (CHECK CONDITION)");
    // Fixed-format sense data: the key is in byte 2, the code in byte 12 and the qualifier in byte
    // 13.
    err_.line("Sense Bytes: 70 00 %02X 00 00 00 00 0A 00 00 00 00 %02X %02X 00 00", sense.key, sense.code,
              sense.qualifier);
    err_.line("Sense Key: 0x%X %s, Segment 0", sense.key, keyName(sense.key));
    err_.line("Sense Code: 0x%02X Qual 0x%02X (%s) Fru 0x0", sense.code, sense.qualifier, sense.text);
    err_.line("Sense flags: Blk 0 (not valid) ");
    err_.line("cmd finished after 0.001s timeout 40s");
}

void ScsiTrace::modeSense(int mediumType) {
    if (!verbose_) return;
    header(out_, "mode sense g1", {0x5A, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFC, 0x00});
    out_.line("Mode Sense Data 00 1E %02X 00 00 00 00 00", mediumType & 0xff);
    out_.line("cmd finished after 0.001s timeout 40s");
}
