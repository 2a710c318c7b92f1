// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "core/Thread.h"
#include "protocol/JobOptions.h"

class ServerPro;

// One more writer for a burn job that writes its copies on several writers
// at once: runs the job's worker part for its item (connection number *
// 100 + worker number) on its own thread, and finally sets the job's done
// flag of its number, which the connection's thread waits for. Started by
// the job, detached, deletes itself; the connection outlives it, since the
// job waits for every done flag before it returns.
class ServerWorker : public Thread {
public:
    // Made on the connection's thread, which copies the job's options for
    // the worker here.
    ServerWorker(ServerPro& server, int item);
    void run() override;

private:
    ServerPro& server_;
    int item_;
    JobOptions options_;
};
