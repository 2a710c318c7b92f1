// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/ServerWorker.h"

#include <string>

#include "core/Log.h"
#include "core/ThreadRoot.h"
#include "engine/jobs/Jobs.h"
#include "engine/commands/ServerPro.h"

ServerWorker::ServerWorker(ServerPro& server, int item) : server_(server), item_(item), options_(server.options()) {}

void ServerWorker::run() {
    Server::OwnOptions own(server_, options_);
    // any failure is this worker's copy failed; the job goes on
    if (std::optional<ThreadRoot::Failure> failure = ThreadRoot::run([this] { Jobs::runWorker(server_, item_); })) {
        log(5, "worker " + std::to_string(item_) + ": " + failure->text);
        // Stored before the done flag is set, since the waiting thread may go on as soon as it
        // sees the flag.
        server_.job().setWorkerFailure(failure->text);
    }
    log(5, "worker " + std::to_string(item_) + " ready");
    // Item 302 sets flag 2. This also runs after a failure, or the connection's thread would wait
    // for ever.
    server_.job().setDone(item_ % 100);
}
