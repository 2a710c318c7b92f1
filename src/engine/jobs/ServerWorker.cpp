// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/ServerWorker.h"

#include <string>

#include "core/Exception.h"
#include "core/Log.h"
#include "engine/jobs/Jobs.h"
#include "engine/commands/ServerPro.h"

ServerWorker::ServerWorker(ServerPro& server, int item) : server_(server), item_(item), options_(server.options()) {}

void ServerWorker::run() {
    Server::OwnOptions own(server_, options_);
    try {
        Jobs::runWorker(server_, item_);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(5, "worker " + std::to_string(item_) + ": " + e->message());
        server_.job().setWorkerFailure(e->message());
    }
    log(5, "worker " + std::to_string(item_) + " ready");
    server_.job().setDone(item_ % 100);
}
