// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

class ApiExchange;
class HTTPResponse;

// The spool sessions of the HTTP API's caller: only those of the login's
// owner (ApiAccess::owner) are ever named, as the command protocol's
// listSessions names a user's.
class ApiSessions {
public:
    // The most sessions one listing names, as the command protocol's.
    static constexpr int kMaxListed = 100;

    // GET /api/sessions: {"sessions": [{"id": ..., "files": N, "tracks":
    // N}, ...]}.
    static std::unique_ptr<HTTPResponse> list(ApiExchange& exchange);
};
