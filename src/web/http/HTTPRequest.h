// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "web/pages/AcceptLanguage.h"

class ByteSource;
class HTTPTokenizer;

// One HTTP request: the request line and the headers the server uses,
// parsed completely from the connection on construction. A request whose
// method is none of GET, HEAD and POST stops after the method word (the
// command-protocol words arrive this way), and so does one whose target
// has a word longer than the tokenizer's limit (uriTooLong() tells it).
// Nothing of a body is read.
class HTTPRequest {
public:
    // A header value keeps its first word and at most this many more.
    static constexpr size_t kMaxValueWords = 1001;

    // Throws Exception* "method expected", "URI expected", "protocol
    // expected", "EOL expected", ": expected", or for a Content-Length that
    // is no number "invalid integer <" + text + ">".
    explicit HTTPRequest(ByteSource& in);
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    const std::string& method() const { return method_; }
    // Compared without regard to letter case.
    bool isMethod(const char* word) const;
    // GET, HEAD or POST.
    bool isHTTPMethod() const;
    const std::string& uri() const { return uri_; }
    // The target had a word over HTTPTokenizer::kMaxWord bytes; uri() holds
    // its beginning, and neither the protocol nor the headers were read.
    bool uriTooLong() const { return uriTooLong_; }
    // Routing rewrites the target (index files, fallbacks).
    void setUri(const std::string& uri) { uri_ = uri; }
    const std::string& protocol() const { return protocol_; }
    // The first word of "Host", or a bracketed IPv6 address ("[::1]"): a
    // port is not part of it.
    const std::string& host() const { return host_; }
    // The whole "Host" value, a port included.
    const std::string& hostAndPort() const { return hostAndPort_; }
    // The "Origin" and "Referer" values; "" when absent.
    const std::string& origin() const { return origin_; }
    const std::string& referer() const { return referer_; }
    const std::string& contentType() const { return contentType_; }
    AcceptLanguage& acceptLanguage() { return acceptLanguage_; }
    const AcceptLanguage& acceptLanguage() const { return acceptLanguage_; }
    // 0 when absent.
    int contentLength() const { return contentLength_; }
    // Seconds since 1970, UTC; 0 when absent or unparsable.
    time_t ifModifiedSince() const { return ifModifiedSince_; }
    // An HTTP/1.1 request that may leave its connection open for the next:
    // no "Connection: close", no body of unknown length (Transfer-Encoding).
    bool keepsAlive() const;

private:
    void readRequestLine(HTTPTokenizer& tokens);
    void readHeaders(HTTPTokenizer& tokens);
    void useHeader(const std::string& name, const std::vector<std::string>& words);

    std::string method_;
    std::string uri_;
    std::string protocol_;
    std::string host_;
    std::string hostAndPort_;
    std::string origin_;
    std::string referer_;
    std::string contentType_;
    AcceptLanguage acceptLanguage_;
    int contentLength_ = 0;
    time_t ifModifiedSince_ = 0;
    bool uriTooLong_ = false;
    bool connectionClose_ = false;
    bool transferEncoding_ = false;
};
