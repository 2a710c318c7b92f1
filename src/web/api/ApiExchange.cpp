// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/api/ApiExchange.h"

#include "core/Log.h"
#include "web/http/CGIProgram.h"
#include "web/http/HTTPRequest.h"
#include "web/http/HTTPResponse.h"
#include "web/status/JsonText.h"

// The request, the body and the client's address are kept as references, so the caller must keep
// all three alive as long as the exchange.
ApiExchange::ApiExchange(HTTPRequest& request, ByteSource& body, const std::string& client, bool tls,
                         std::function<InputStream&()> bodyStream)
    : request_(request), body_(body), client_(client), tls_(tls), bodyStream_(std::move(bodyStream)) {}

std::unique_ptr<HTTPResponse> ApiExchange::readFields(ApiFields::Fields& fields) {
    int length = request_.contentLength();
    // After this the length is between 0 and kMaxFieldsBody, so the cast to size_t below cannot
    // wrap.
    if (length < 0 || length > kMaxFieldsBody) return refusal(413, "the body is too large");
    std::string text = CGIProgram::readBody(body_, length, kBodySeconds);
    // A short body must be refused before parsing, because a form that was cut off can still look
    // whole: "copies=12" without its last byte reads as "copies=1".
    if (text.size() != static_cast<size_t>(length)) {
        log(1, "HTTP API: the body of " + client_ + " did not arrive whole in time");
        return refusal(400, "the body did not arrive whole in time");
    }
    if (!ApiFields::parse(text, request_.contentType(), fields)) return refusal(400, "malformed body");
    return nullptr;
}

std::unique_ptr<HTTPResponse> ApiExchange::json(int status, const std::string& text) {
    std::unique_ptr<HTTPResponse> response(new HTTPResponse());
    response->setStatus(status);
    response->setBody(text + "\n", "application/json");
    // Keeps the answers out of caches; those about a login carry its token.
    response->addHeader("Cache-Control", "no-store");
    return response;
}

std::unique_ptr<HTTPResponse> ApiExchange::refusal(int status, const std::string& message) {
    return json(status, "{\"error\":" + JsonText::quoted(message) + "}");
}
