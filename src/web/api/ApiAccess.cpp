// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/api/ApiAccess.h"

#include "config/Config.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "engine/commands/ConnectionCommands.h"
#include "web/api/ApiExchange.h"
#include "web/http/HTTPRequest.h"
#include "web/http/HTTPResponse.h"
#include "web/status/JsonText.h"

namespace {

bool hasControlCharacter(const std::string& text) {
    // Read as unsigned, since bytes of UTF-8 letters could be negative as plain char and would
    // then count as control characters.
    for (unsigned char c : text)
        if (c < 32) return true;
    return false;
}

}  // namespace

// Each check returns its refusal before the login is opened, so a refused attempt leaves no entry
// in ApiLogins and sets no cookie.
std::unique_ptr<HTTPResponse> ApiAccess::login(ApiExchange& exchange) {
    ApiFields::Fields fields;
    if (std::unique_ptr<HTTPResponse> refused = exchange.readFields(fields)) return refused;
    // A missing field is created empty, so a body without "user" asks for an anonymous login. The
    // reference stays good when fields["password"] adds an entry later, because inserting into a
    // std::map does not move the others.
    const std::string& user = fields["user"];
    // What a command line cannot carry, a login here may not either (the
    // root gate reads user and password as lines).
    if (hasControlCharacter(user) || hasControlCharacter(fields["password"]))
        return ApiExchange::refusal(400, "the login contains control characters");
    if (user.empty() && !Config::current().getActiveBoolean("anonymousUse"))
        return ApiExchange::refusal(403, "Anonymous use is not permitted.");
    // An anonymous login has no account to check; a password sent with it is ignored.
    if (!user.empty()) {
        try {
            ConnectionCommands::authenticate(exchange.client(), user, fields["password"]);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            log(3, "HTTP API: a login from " + exchange.client() + " is refused: " + owned->message());
            return ApiExchange::refusal(401, owned->message());
        }
    }
    ApiLogins::Login login = ApiLogins::shared().open(user, exchange.client());
    log(3, "HTTP API: login of " + (user.empty() ? std::string("an anonymous user") : user) + " from " +
               exchange.client());
    std::unique_ptr<HTTPResponse> answer = ApiExchange::json(200, describe(login));
    answer->addHeader("Set-Cookie", cookie(login.key, ApiLogins::lifetimeSeconds(), exchange.tls()));
    return answer;
}

std::unique_ptr<HTTPResponse> ApiAccess::current(ApiExchange& exchange) {
    ApiLogins::Login login;
    // Reading needs the cookie only. This lets a page that has lost its token, after a reload for
    // instance, get it again from the answer.
    if (std::unique_ptr<HTTPResponse> refused = caller(exchange, false, login)) return refused;
    return ApiExchange::json(200, describe(login));
}

std::unique_ptr<HTTPResponse> ApiAccess::logout(ApiExchange& exchange) {
    ApiLogins::Login login;
    // Logging out counts as a change, so it needs the token too; without it the login stays open.
    if (std::unique_ptr<HTTPResponse> refused = caller(exchange, true, login)) return refused;
    ApiLogins::shared().close(login.key);
    std::unique_ptr<HTTPResponse> answer = ApiExchange::json(200, "{}");
    // An empty value with Max-Age=0 makes the browser drop its cookie. It must carry the same name
    // and Path as the one set at login, which is why both come from cookie().
    answer->addHeader("Set-Cookie", cookie("", 0, exchange.tls()));
    return answer;
}

std::unique_ptr<HTTPResponse> ApiAccess::caller(ApiExchange& exchange, bool changes, ApiLogins::Login& login) {
    std::string key = exchange.request().cookie(kCookie);
    // An unknown key and a login that has run out give the same 401, as find() returns false for
    // both. The token can be compared only after this, since it belongs to the login found.
    if (key.empty() || !ApiLogins::shared().find(key, login)) return ApiExchange::refusal(401, "not logged in");
    if (changes && !ApiLogins::tokenMatches(login, exchange.request().token())) {
        log(1, "HTTP API: a request of " + exchange.client() + " without its login's token is refused");
        return ApiExchange::refusal(403, "the request lacks the login's token");
    }
    return nullptr;
}

std::string ApiAccess::owner(const ApiLogins::Login& login) {
    // Anonymous logins from the same address share one owner name.
    return login.anonymous() ? ":web-" + login.peer : login.user;
}

std::string ApiAccess::cookie(const std::string& value, long seconds, bool tls) {
    // The value goes in unescaped, which suits the hex key and the empty text passed here. Secure
    // is left out without TLS, as a browser does not send such a cookie over plain HTTP.
    return std::string(kCookie) + "=" + value + "; Path=/; Max-Age=" + std::to_string(seconds) +
           "; HttpOnly; SameSite=Strict" + (tls ? "; Secure" : "");
}

std::string ApiAccess::describe(const ApiLogins::Login& login) {
    std::string text = "{\"user\":" + JsonText::quoted(login.user) +
                       ",\"anonymous\":" + (login.anonymous() ? "true" : "false");
    return text + ",\"token\":" + JsonText::quoted(login.token) + "}";
}
