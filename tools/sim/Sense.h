// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Sense data of a failed SCSI command.
class Sense {
public:
    int key;
    int code;
    int qualifier;
    const char* text;

    static const Sense kTrayClosedEmpty;
    static const Sense kTrayOpen;
    static const Sense kBecomingReady;
    static const Sense kPowerCalibration;
    static const Sense kWriteError;
    static const Sense kOutOfRange;
    static const Sense kIncompatibleMedium;
};
