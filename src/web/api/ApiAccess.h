// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "web/api/ApiLogins.h"

class ApiExchange;
class HTTPResponse;

// Logging in and out of the HTTP API, and who a request comes from. A
// login is checked as the command protocol's (the accounts file or PAM,
// the per-address back-off shared with every password check); an empty
// user name is an anonymous login, allowed while anonymousUse is on. The
// answer sets the session cookie (HttpOnly, SameSite=Strict, Secure over
// TLS, lasting as the login) and gives the token every request that changes
// something must send in "X-Spindrake-Token".
class ApiAccess {
public:
    static constexpr const char* kCookie = "spindrakeSession";

    // POST /api/login with the fields user and password.
    static std::unique_ptr<HTTPResponse> login(ApiExchange& exchange);
    // GET /api/login: who is logged in, with the token.
    static std::unique_ptr<HTTPResponse> current(ApiExchange& exchange);
    // POST /api/logout.
    static std::unique_ptr<HTTPResponse> logout(ApiExchange& exchange);

    // The login the request's cookie names, into login: null when there is
    // one and, where the request changes something, it sent the login's
    // token; else the refusal (401 no login, 403 no or a wrong token).
    static std::unique_ptr<HTTPResponse> caller(ApiExchange& exchange, bool changes, ApiLogins::Login& login);
    // The spool owner of a login: its user, or ":web-" + its address for an
    // anonymous one.
    static std::string owner(const ApiLogins::Login& login);

private:
    static std::string cookie(const std::string& value, long seconds, bool tls);
    // The login as the answers give it: user, anonymous, token.
    static std::string describe(const ApiLogins::Login& login);
};
