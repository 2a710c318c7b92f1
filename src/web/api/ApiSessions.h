// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

class ApiExchange;
class HTTPResponse;
class Session;

// The spool sessions of the HTTP API's caller: only those of the login's
// owner (ApiAccess::owner) are ever named, as the command protocol names a
// user's, so no login reaches another user's session. A session made here
// is created as the protocol's newSession creates it (the store's queue for
// a free slot, within kSlotWaitSeconds) and released at once, so it waits
// in the spool, as any closed session, for its uploads and its burn.
class ApiSessions {
public:
    // The most sessions one listing names, as the command protocol's.
    static constexpr int kMaxListed = 100;
    // The longest session id.
    static constexpr size_t kMaxId = 64;
    // How long a creation waits for a free slot of the store.
    static constexpr int kSlotWaitSeconds = 30;
    // A session's calls: kSessionUri + its id (percent-encoded).
    static constexpr const char* kSessionUri = "/api/sessions/";

    // GET /api/sessions: {"sessions": [{"id": ..., "files": N, "tracks":
    // N}, ...]}.
    static std::unique_ptr<HTTPResponse> list(ApiExchange& exchange);
    // POST /api/sessions with the field id: a new, empty session of that id
    // (one of the same id is replaced, as by newSession); {"id": the id as
    // listed}. Only for a login with an account.
    static std::unique_ptr<HTTPResponse> create(ApiExchange& exchange);
    // DELETE /api/sessions/ID: removes the caller's session ID; 404 when it
    // has none of that id, 409 while a connection holds it.
    static std::unique_ptr<HTTPResponse> remove(ApiExchange& exchange);
    // PUT /api/sessions/ID/files/PATH with Content-Length: the body is the
    // file PATH (percent-encoded; "/" between directories) of the data
    // track, stored by the session's putFile as the command protocol's
    // putFile stores it (its names checked by NameCheck, its limits, its
    // temporary name), read from the connection in pieces, never whole;
    // mode 0644, the time of now. {"stored": PATH, "size": N}.
    static std::unique_ptr<HTTPResponse> putFile(ApiExchange& exchange);
    // GET /api/sessions/ID/files: what the session's data tracks hold
    // (SessionTree), at most kMaxTreeEntries: {"files": [{"track": N,
    // "path": ..., "type": "file", "directory" or "link", "size": N}, ...],
    // "truncated": false}.
    static std::unique_ptr<HTTPResponse> tree(ApiExchange& exchange);
    static constexpr size_t kMaxTreeEntries = 10000;

private:
    static constexpr const char* kFilesPart = "/files/";
    static constexpr int kFileMode = 0644;

    // owner's session id, opened (created anew when isNew) through the
    // store's queue for a free slot, waiting at most kSlotWaitSeconds.
    static std::unique_ptr<Session> open(const std::string& owner, const std::string& id, bool isNew);
    // Whether owner has a session id in the spool.
    static bool exists(const std::string& owner, const std::string& id);
    // An id a session may have: 1 to kMaxId bytes, none a control character.
    static bool acceptableId(const std::string& id);
    // The id as the store lists it (its "/" and "-" as "_", cut).
    static std::string listedId(const std::string& owner, const std::string& id);
};
