// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The client's answers to a waiting job's medium question, each also an
// accept line of the command protocol (in brackets). Server::applyAnswer
// puts one into the job's options.
enum class JobAnswer {
    GO_OFFLINE,           // the job goes on without the client (setBurnOffline)
    USE_BLANK_DISC,       // a blank disc will do (setAcceptEmptyCD)
    USE_MEDIUM_IN_WRITER, // the medium type now in the writer will do (setAcceptMedium)
    USE_WITHOUT_USER_ID,  // a written disc without user ID will do (setAcceptWithoutUserID)
    USE_KEY,              // the key for a protected disc (setAcceptKey, setAcceptKey2)
};
