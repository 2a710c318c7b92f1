// SPDX-License-Identifier: GPL-2.0-or-later
#include "Sense.h"

const Sense Sense::kTrayClosedEmpty{0x2, 0x3A, 0x01, "medium not present - tray closed"};
const Sense Sense::kTrayOpen{0x2, 0x3A, 0x02, "medium not present - tray open"};
const Sense Sense::kBecomingReady{0x2, 0x04, 0x01, "logical unit is in process of becoming ready"};
const Sense Sense::kPowerCalibration{0x3, 0x73, 0x03, "power calibration area error"};
const Sense Sense::kWriteError{0x3, 0x0C, 0x00, "write error"};
const Sense Sense::kOutOfRange{0x5, 0x21, 0x00, "lba out of range"};
const Sense Sense::kIncompatibleMedium{0x5, 0x30, 0x05, "cannot write medium - incompatible format"};
