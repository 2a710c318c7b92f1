// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/api/ApiSessions.h"

#include <string>

#include "spool/Store.h"
#include "web/api/ApiAccess.h"
#include "web/api/ApiExchange.h"
#include "web/http/HTTPResponse.h"
#include "web/status/JsonText.h"

std::unique_ptr<HTTPResponse> ApiSessions::list(ApiExchange& exchange) {
    ApiLogins::Login login;
    if (std::unique_ptr<HTTPResponse> refused = ApiAccess::caller(exchange, false, login)) return refused;
    std::string owner = ApiAccess::owner(login);
    Store& store = Store::instance();
    std::string text = "{\"sessions\":[";
    bool first = true;
    for (const std::string& id : store.listSessions(owner, kMaxListed)) {
        int files = 0, tracks = 0;
        store.getSessionInfo(owner, id, files, tracks);
        text += std::string(first ? "" : ",") + "{\"id\":" + JsonText::quoted(id) +
                ",\"files\":" + std::to_string(files) + ",\"tracks\":" + std::to_string(tracks) + "}";
        first = false;
    }
    return ApiExchange::json(200, text + "]}");
}
