// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <string>

class ServerPro;

// Taking a writer for a job and waiting for the medium: the wait in the
// writer queues with the position hints and the writer listing, the
// reservation of the writer at the head (with the device file handed to the
// daemon user by the root gate), the reservation message from the waitForCD
// file, and the wait until a disc the job may use is in the writer, polled
// every five seconds until the reservation's deadline. Also the writer
// listing itself (a writer-state event per writer). All of it is told
// through the job's conversation.
class WriterReservation {
public:
    // Waits in the queues and reserves the writer item heads; the index of
    // its writer entry. "waiting for writer cancelled" ("reader" for a
    // negative item).
    static int reserveDevice(ServerPro& server, int item);
    // The reservation wait of the writer the calling thread holds.
    // "reservation cancelled", "reservation timeout".
    static void waitForMedium(ServerPro& server);
    // One wait of up to seconds for the client's decision through the job's
    // conversation; an answer is applied to the job's options. True for
    // cancel (also one made before).
    static bool clientCancelled(ServerPro& server, int seconds);
    // The 199 lines of all writers.
    static void writerStatus(ServerPro& server);

    // ---- texts ----
    // The state text of a writer entry; owner "" leaves out " by ...".
    static std::string statusText(int state, int percent, const std::string& owner, long secondsLeft);
    // One line of the reservation message with its replacements.
    static std::string messageLine(std::string line, int minutes, int writerNo, const std::string& writerType,
                                   const std::string& medium);

private:
    static void prepareDevice(const std::string& node);
    static void sendReservationMessage(ServerPro& server, int index);
};
