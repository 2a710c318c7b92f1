// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "web/api/ApiFields.h"

class ByteSource;
class HTTPRequest;
class HTTPResponse;
class InputStream;

// One request of the HTTP API as its call sees it: the parsed head, the
// connection's bytes after it (the body), the client's address and whether
// it came over TLS; and the JSON answers every call gives. Lives for one
// request on the connection's thread.
class ApiExchange {
public:
    // The most a body of fields (a login, an order) may hold, and the time
    // it may take to arrive.
    static constexpr int kMaxFieldsBody = 16384;
    static constexpr int kBodySeconds = 30;

    // bodyStream: the connection's input stream for a body too large to
    // hold, positioned at the body's start (taken once, then read only
    // from there).
    ApiExchange(HTTPRequest& request, ByteSource& body, const std::string& client, bool tls,
                std::function<InputStream&()> bodyStream);

    HTTPRequest& request() { return request_; }
    ByteSource& body() { return body_; }
    const std::string& client() const { return client_; }
    bool tls() const { return tls_; }
    InputStream& bodyStream() { return bodyStream_(); }

    // The body's fields (ApiFields), read whole within kMaxFieldsBody bytes
    // and kBodySeconds; null when read, else the refusal to answer (413 too
    // large, 400 incomplete, late or malformed).
    std::unique_ptr<HTTPResponse> readFields(ApiFields::Fields& fields);

    // An answer of status with the JSON text.
    static std::unique_ptr<HTTPResponse> json(int status, const std::string& text);
    // An answer of status with {"error": message}.
    static std::unique_ptr<HTTPResponse> refusal(int status, const std::string& message);

private:
    HTTPRequest& request_;
    ByteSource& body_;
    const std::string& client_;
    bool tls_;
    std::function<InputStream&()> bodyStream_;
};

// A call of the API, named by its row of the route table.
using ApiCall = std::unique_ptr<HTTPResponse> (*)(ApiExchange& exchange);
