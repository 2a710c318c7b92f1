// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/HTTPRequest.h"

#include <strings.h>

#include "config/ValueParser.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "web/http/HTTPDate.h"
#include "web/http/HTTPTokenizer.h"

namespace {

// A value whose words are the parts of one URL or address (the tokenizer
// cuts at ":" and ","), put together again.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += w;
    return text;
}

// The host of a Host value without its port: the first word, or a bracketed
// IPv6 address whole ("[::1]"), whose colons the tokenizer gave as words of
// their own.
std::string hostOf(const std::vector<std::string>& words) {
    if (words.empty()) return "";
    // For "localhost:8080" the words are "localhost", ":" and "8080", so the first one is the
    // host.
    if (words[0].rfind("[", 0) != 0) return words[0];
    std::string host;
    for (const std::string& w : words) {
        host += w;
        // Stops at the closing bracket, so the port words after "[::1]" are not taken in.
        if (w.back() == ']') break;
    }
    // Between the brackets only hexadecimal digits, colons and dots may stand: in "[::1]" the
    // first other character after the opening bracket is at index 4, the last one. Anything else
    // falls back to the first word.
    bool literal = host.size() > 2 && host.back() == ']' &&
                   host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
    return literal ? host : words[0];
}

}  // namespace

HTTPRequest::HTTPRequest(ByteSource& in) {
    HTTPTokenizer tokens(in);
    readRequestLine(tokens);
    if (isHTTPMethod() && !uriTooLong_) readHeaders(tokens);
}

HTTPRequest::~HTTPRequest() = default;

bool HTTPRequest::isMethod(const char* word) const {
    return strcasecmp(method_.c_str(), word) == 0;
}

bool HTTPRequest::keepsAlive() const {
    // The protocol is compared exactly, and it is still empty when reading stopped early, so such
    // a request does not keep its connection.
    return protocol_ == "HTTP/1.1" && !connectionClose_ && !transferEncoding_;
}

bool HTTPRequest::isHTTPMethod() const {
    return isMethod("GET") || isMethod("HEAD") || isMethod("POST");
}

void HTTPRequest::readRequestLine(HTTPTokenizer& tokens) {
    if (tokens.nextToken() != HTTPTokenizer::WORD) throw new Exception("method expected");
    method_ = tokens.token();
    if (!isHTTPMethod()) return;
    if (tokens.nextToken() != HTTPTokenizer::WORD) throw new Exception("URI expected");
    uri_ = tokens.token();
    // A target may hold colons, which the tokenizer gives as words of their own.
    for (;;) {
        // Asked after each word of the target, before the next token is fetched; uri_ then holds
        // what was read so far.
        if (tokens.cut()) {
            uriTooLong_ = true;
            return;
        }
        if (tokens.nextToken() != HTTPTokenizer::WORD) throw new Exception("protocol expected");
        // A colon continues the target, and the first other word is the protocol: "/a:b" arrives
        // as "/a", ":" and "b" and is joined to "/a:b" again.
        if (tokens.token() != ":") break;
        uri_ += ":";
        if (tokens.nextToken() != HTTPTokenizer::WORD) throw new Exception("protocol expected");
        uri_ += tokens.token();
    }
    protocol_ = tokens.token();
    if (tokens.nextToken() != HTTPTokenizer::EOL) throw new Exception("EOL expected");
}

void HTTPRequest::readHeaders(HTTPTokenizer& tokens) {
    std::vector<std::string> words;
    for (;;) {
        int kind = tokens.nextToken();
        // A line end where a name should stand is the empty line that closes the headers.
        if (kind == HTTPTokenizer::EOL) return;
        // Copied now, because fetching the next token replaces it.
        std::string name = tokens.token();
        if (kind != HTTPTokenizer::WORD || tokens.nextToken() != HTTPTokenizer::WORD || tokens.token() != ":")
            throw new Exception(": expected");
        words.clear();
        while (tokens.nextToken() == HTTPTokenizer::WORD)
            if (words.size() < kMaxValueWords) words.push_back(tokens.token());
        useHeader(name, words);
    }
}

// Names are compared without regard to letter case, and unknown headers are only logged. When a
// header is repeated, the last Host, Origin, Referer, Content-Type, Content-Length or
// If-Modified-Since counts, while Accept-Language words add up.
void HTTPRequest::useHeader(const std::string& name, const std::vector<std::string>& words) {
    std::string value;
    for (const std::string& w : words) {
        if (!value.empty()) value += ' ';
        value += w;
    }
    debugf("HTTPRequest", "- <%s> <%s>", name.c_str(), value.c_str());
    const char* n = name.c_str();
    if (strcasecmp(n, "Host") == 0) {
        host_ = hostOf(words);
        hostAndPort_ = joined(words);
    } else if (strcasecmp(n, "Origin") == 0) {
        origin_ = joined(words);
    } else if (strcasecmp(n, "Referer") == 0) {
        referer_ = joined(words);
    } else if (strcasecmp(n, "Accept-Language") == 0) {
        for (const std::string& w : words)
            if (w != ",") acceptLanguage_.add(w);
    } else if (strcasecmp(n, "If-Modified-Since") == 0) {
        ifModifiedSince_ = HTTPDate::parse(words);
    } else if (strcasecmp(n, "Content-Length") == 0) {
        // A value that is no number throws, which ends the construction of the whole request.
        contentLength_ = ValueParser::parseInteger(value.c_str());
    } else if (strcasecmp(n, "Content-Type") == 0) {
        contentType_ = value;
    } else if (strcasecmp(n, "Connection") == 0) {
        // Once "close" was seen, a later word or a second Connection header cannot take it back.
        for (const std::string& w : words) connectionClose_ = connectionClose_ || strcasecmp(w.c_str(), "close") == 0;
    } else if (strcasecmp(n, "Transfer-Encoding") == 0) {
        transferEncoding_ = true;
    }
}
