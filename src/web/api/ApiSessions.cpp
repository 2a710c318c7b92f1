// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/api/ApiSessions.h"

#include <atomic>
#include <climits>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "core/Exception.h"
#include "core/Log.h"
#include "protocol/NameCheck.h"
#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/SessionTree.h"
#include "spool/Store.h"
#include "web/api/ApiAccess.h"
#include "web/api/ApiExchange.h"
#include "web/http/HTTPRequest.h"
#include "web/http/HTTPResponse.h"
#include "web/status/JsonText.h"

namespace {

// The store's session queue knows its waiters by number: a command
// connection by its number (0 and up), a creation here by one below 0.
int nextQueueItem() {
    static std::atomic<int> next{-1};
    // fetch_sub returns the value before the subtraction, so the first item is -1 and threads
    // calling at once get different numbers.
    int item = next.fetch_sub(1);
    // Starts again at -1 halfway down to INT_MIN, long before the counter could wrap round to
    // positive numbers, which belong to command connections.
    if (item <= INT_MIN / 2) next.store(-1);
    return item;
}

}  // namespace

std::unique_ptr<HTTPResponse> ApiSessions::list(ApiExchange& exchange) {
    ApiLogins::Login login;
    // The owner comes from the login and not from the request, so a caller can list only the
    // sessions under its own owner name.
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

std::unique_ptr<HTTPResponse> ApiSessions::create(ApiExchange& exchange) {
    ApiLogins::Login login;
    if (std::unique_ptr<HTTPResponse> refused = ApiAccess::caller(exchange, true, login)) return refused;
    // Refused before the body is read, as nothing in it could change the answer.
    if (login.anonymous()) return ApiExchange::refusal(403, "an anonymous login keeps no sessions");
    ApiFields::Fields fields;
    if (std::unique_ptr<HTTPResponse> refused = exchange.readFields(fields)) return refused;
    // A missing "id" reads as an empty text, which acceptableId() refuses.
    const std::string& id = fields["id"];
    if (!acceptableId(id)) return ApiExchange::refusal(400, "a session id has 1 to 64 bytes, no control characters");
    std::string owner = ApiAccess::owner(login);
    try {
        // Only the creation is wanted: the returned Session is destroyed at the end of this
        // statement, before the answer is built.
        open(owner, id, true);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return ApiExchange::refusal(409, owned->message());
    }
    log(3, "HTTP API: " + owner + " created the session " + Store::sessionName(owner, id));
    // Gives the id as sessionName() writes it into the session's name, which need not be the text
    // that was sent.
    return ApiExchange::json(200, "{\"id\":" + JsonText::quoted(listedId(owner, id)) + "}");
}

std::unique_ptr<HTTPResponse> ApiSessions::remove(ApiExchange& exchange) {
    ApiLogins::Login login;
    if (std::unique_ptr<HTTPResponse> refused = ApiAccess::caller(exchange, true, login)) return refused;
    // Relies on the URI being at least as long as kSessionUri, otherwise substr throws. In a path
    // "+" stands for itself, hence the false.
    std::string id = ApiFields::percentDecoded(exchange.request().uri().substr(std::string(kSessionUri).size()), false);
    std::string owner = ApiAccess::owner(login);
    // The id is checked first, so exists() never builds a path from an unacceptable one. An
    // unknown session gets its 404 here, which leaves 409 for a removal that the store refuses.
    if (!acceptableId(id) || !exists(owner, id)) return ApiExchange::refusal(404, "no such session");
    std::string name = Store::sessionName(owner, id);
    try {
        Store::instance().removeSession(name);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return ApiExchange::refusal(409, owned->message());
    }
    log(3, "HTTP API: " + owner + " removed the session " + name);
    return ApiExchange::json(200, "{}");
}

// Everything that can be judged from the head is checked before the body's stream is taken, so
// those refusals leave the session untouched.
std::unique_ptr<HTTPResponse> ApiSessions::putFile(ApiExchange& exchange) {
    ApiLogins::Login login;
    if (std::unique_ptr<HTTPResponse> refused = ApiAccess::caller(exchange, true, login)) return refused;
    if (login.anonymous()) return ApiExchange::refusal(403, "an anonymous login keeps no sessions");
    std::string rest = exchange.request().uri().substr(std::string(kSessionUri).size());
    // The cut is made before decoding, so encoded bytes in the id cannot form a separator. The
    // first match counts, and a path may contain the same text again.
    size_t cut = rest.find(kFilesPart);
    if (cut == std::string::npos) return ApiExchange::refusal(404, "no such call");
    std::string id = ApiFields::percentDecoded(rest.substr(0, cut), false);
    std::string path = ApiFields::percentDecoded(rest.substr(cut + std::string(kFilesPart).size()), false);
    std::string owner = ApiAccess::owner(login);
    if (!acceptableId(id) || !exists(owner, id)) return ApiExchange::refusal(404, "no such session");
    long long length = exchange.request().contentLength();
    // Zero passes: an empty file can be stored.
    if (length < 0) return ApiExchange::refusal(400, "no length");
    try {
        // Has its own try block so that a bad name is answered with 400, while trouble with the
        // session or the storing below gives 409.
        NameCheck::check(path);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return ApiExchange::refusal(400, owned->message());
    }
    try {
        // With isNew false this opens the session found above. It stays open until the try block
        // is left, whether putFile() returns or throws.
        std::unique_ptr<Session> session = open(owner, id, false);
        session->continueLastDataTrack();
        // The request supplies only the bytes, the path and the length; the mode is always
        // kFileMode and the time is the server's present one.
        session->putFile(exchange.bodyStream(), path, length, kFileMode, ::time(nullptr));
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(3, "HTTP API: an upload of " + owner + " is refused: " + owned->message());
        return ApiExchange::refusal(409, owned->message());
    }
    return ApiExchange::json(200,
                             "{\"stored\":" + JsonText::quoted(path) + ",\"size\":" + std::to_string(length) + "}");
}

std::unique_ptr<HTTPResponse> ApiSessions::tree(ApiExchange& exchange) {
    ApiLogins::Login login;
    if (std::unique_ptr<HTTPResponse> refused = ApiAccess::caller(exchange, false, login)) return refused;
    std::string rest = exchange.request().uri().substr(std::string(kSessionUri).size());
    const std::string files = "/files";
    // The rest must end in "/files" with something before it: "music/files" is 11 bytes long, its
    // last 6 match and the id is "music". A bare "/files" is refused by the size test, which also
    // keeps the subtraction from wrapping.
    if (rest.size() <= files.size() || rest.compare(rest.size() - files.size(), files.size(), files) != 0)
        return ApiExchange::refusal(404, "no such call");
    std::string id = ApiFields::percentDecoded(rest.substr(0, rest.size() - files.size()), false);
    std::string owner = ApiAccess::owner(login);
    if (!acceptableId(id) || !exists(owner, id)) return ApiExchange::refusal(404, "no such session");
    bool truncated = false;
    // The list stops at kMaxTreeEntries to bound the answer; truncated is passed on so that the
    // client can tell a cut list from a complete one.
    std::vector<SessionTree::Entry> entries = SessionTree::list(
        Store::instance().spoolDir().str() + "/" + Store::sessionName(owner, id), kMaxTreeEntries, truncated);
    std::string text = "{\"files\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const SessionTree::Entry& e = entries[i];
        // Types other than these three letters are reported as "other", so the client always gets
        // one of four words.
        const char* type = e.type == 'f' ? "file" : e.type == 'd' ? "directory" : e.type == 'l' ? "link" : "other";
        text += std::string(i ? "," : "") + "{\"track\":" + std::to_string(e.track) +
                ",\"path\":" + JsonText::quoted(e.path) + ",\"type\":\"" + type +
                "\",\"size\":" + std::to_string(e.size) + "}";
    }
    return ApiExchange::json(200, text + "],\"truncated\":" + (truncated ? "true" : "false") + "}");
}

std::unique_ptr<Session> ApiSessions::open(const std::string& owner, const std::string& id, bool isNew) {
    ServiceWait wait;
    int waited = 0;
    // Each call sleeps for a second and counts it, and the call that brings the count to
    // kSlotWaitSeconds returns true, so a request does not hold its thread for ever. The counter
    // is captured by reference, so the function must not be called after open() has returned.
    wait.waitForCancel = [&waited] {
        ::sleep(1);
        return ++waited >= kSlotWaitSeconds;
    };
    // Takes ownership of the raw pointer at once. Each call uses a fresh queue number, so
    // creations waiting at the same time stay apart in the store's queue.
    return std::unique_ptr<Session>(Store::instance().createSession(nullptr, nextQueueItem(), wait, owner, id, isNew));
}

// Looks for the session's info file, so a directory without one does not count. Nothing is opened,
// and the call does not wait for a slot as open() may. The session can still vanish before the
// caller uses it; the store's own exceptions cover that.
bool ApiSessions::exists(const std::string& owner, const std::string& id) {
    return Session::infoFileExists(
        File((Store::instance().spoolDir().str() + "/" + Store::sessionName(owner, id)).c_str()));
}

bool ApiSessions::acceptableId(const std::string& id) {
    // Counts bytes, not characters: a letter that takes two bytes in UTF-8 uses up two of the
    // kMaxId.
    if (id.empty() || id.size() > kMaxId) return false;
    // Unsigned, so that the bytes of UTF-8 letters pass; 127 is the delete character, the one
    // ASCII control above 31.
    for (unsigned char c : id)
        if (c < 32 || c == 127) return false;
    return true;
}

std::string ApiSessions::listedId(const std::string& owner, const std::string& id) {
    // The name made for an empty id gives the length of the part before the id. This holds only
    // while sessionName() puts the owner's part first and makes it equally long for every id.
    return Store::sessionName(owner, id).substr(Store::sessionName(owner, "").size());
}
