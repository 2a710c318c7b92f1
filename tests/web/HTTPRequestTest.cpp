// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>

#include "TextSource.h"
#include "core/Exception.h"
#include "web/http/HTTPRequest.h"

namespace {

// The parse error of input, or "" when it parses.
std::string parseError(const std::string& input) {
    // The request reads from the source by reference, so the source is declared outside the try
    // block.
    TextSource source(input);
    try {
        // The constructor does the whole parse, so building the object is enough to get the error.
        HTTPRequest request(source);
    } catch (Exception* e) {
        // Exceptions are thrown as pointers here. The owner releases this one on return, after the
        // message has been copied into the result.
        ExceptionPtr owned(e);
        return e->message();
    }
    return "";
}

}  // namespace

TEST(HTTPRequest, ParsesTheRequestLineAndTheHeadersItUses) {
    // Header names match in any case, as "host" shows, and a header the request has no use for,
    // such as User-Agent, is read over without an error. The host loses its port, while the
    // content type keeps its parameter.
    TextSource source(
        "GET /docs/a.html HTTP/1.0\r\n"
        "host: example:8080\r\n"
        "User-Agent: Some Browser 1.0 (X11; Linux)\r\n"
        "Content-Length: 42\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
        "\r\n"
        "body");
    HTTPRequest request(source);
    EXPECT_EQ(request.method(), "GET");
    EXPECT_EQ(request.uri(), "/docs/a.html");
    EXPECT_EQ(request.protocol(), "HTTP/1.0");
    EXPECT_EQ(request.host(), "example");
    EXPECT_EQ(request.contentLength(), 42);
    EXPECT_EQ(request.contentType(), "text/plain; charset=utf-8");
    EXPECT_EQ(request.ifModifiedSince(), 784111777);
    EXPECT_EQ(source.rest(), "body") << "the body stays unread";
}

TEST(HTTPRequest, DefaultsWithoutHeaders) {
    // Bare line feeds end lines as well as CR LF does, and the method word is matched in any case.
    TextSource source("head /x HTTP/1.1\n\n");
    HTTPRequest request(source);
    EXPECT_TRUE(request.isMethod("HEAD"));
    EXPECT_TRUE(request.isHTTPMethod());
    EXPECT_EQ(request.host(), "");
    EXPECT_EQ(request.contentLength(), 0);
    EXPECT_EQ(request.ifModifiedSince(), 0);
    // Without an Accept-Language header the list is still there, only empty, so callers can ask
    // for its count at once.
    EXPECT_EQ(request.acceptLanguage().count(), 0);
}

TEST(HTTPRequest, ATargetMayHoldColons) {
    // The tokenizer splits at each colon, so this target arrives as "http", ":", "//h", ":",
    // "80/x", ":" and "y" and has to be joined again up to the blank before the protocol.
    TextSource source("GET http://h:80/x:y HTTP/1.0\r\n\r\n");
    HTTPRequest request(source);
    EXPECT_EQ(request.uri(), "http://h:80/x:y");
    EXPECT_EQ(request.protocol(), "HTTP/1.0");
}

// A target word over 1,024 bytes stops the parse; one of 1,024 is whole.
TEST(HTTPRequest, ATargetWordOverTheLimitIsTooLong) {
    struct Case {
        std::string target;
        bool tooLong;
    };
    // The slash and 1,023 letters make exactly 1,024 bytes, the longest word the tokenizer returns
    // whole. One more byte would come as a second word and could pass for the protocol. The third
    // case shows that the limit also holds for a word after a colon.
    const std::string longest = "/" + std::string(1023, 'a');
    const Case cases[] = {{longest, false}, {longest + "a", true}, {"/x:" + std::string(1025, 'b'), true}};
    for (const Case& c : cases) {
        TextSource source("GET " + c.target + " HTTP/1.0\r\nHost: h\r\n\r\n");
        HTTPRequest request(source);
        EXPECT_EQ(request.uriTooLong(), c.tooLong) << c.target.size();
        // The parse has stopped at the target, so the Host header that follows was never read.
        EXPECT_EQ(request.host(), c.tooLong ? "" : "h");
        if (!c.tooLong) {
            EXPECT_EQ(request.uri(), c.target);
        }
    }
}

// The host of a Host value: a bracketed IPv6 address is whole, its port and
// anything that is no address are not part of it.
TEST(HTTPRequest, AnIPv6HostKeepsItsBrackets) {
    // Without a valid bracketed address the value is cut at its first colon like any other host:
    // "[::1" leaves "[" and "[x::1]" leaves "[x".
    const std::pair<const char*, const char*> cases[] = {
        {"[::1]:8080", "[::1]"}, {"[::1]", "[::1]"}, {"[fd00::2]:80", "[fd00::2]"}, {"[::ffff:127.0.0.1]", "[::ffff:127.0.0.1]"},
        {"[::1", "["},           {"[x::1]", "[x"},   {"example:80", "example"},
    };
    for (const auto& [value, host] : cases) {
        TextSource source(std::string("GET / HTTP/1.0\r\nHost: ") + value + "\r\n\r\n");
        EXPECT_EQ(HTTPRequest(source).host(), host) << value;
    }
}

// The API's methods are read whole, headers and all, and change state as a
// post does.
TEST(HTTPRequest, PutAndDeleteAreReadWhole) {
    // One method in capitals and one in small letters, since both spellings must count as the same
    // method.
    for (const char* method : {"PUT", "delete"}) {
        TextSource source(std::string(method) + " /api/sessions/a HTTP/1.0\r\nContent-Length: 7\r\nOrigin: x\r\n\r\n");
        HTTPRequest request(source);
        EXPECT_TRUE(request.isHTTPMethod()) << method;
        EXPECT_TRUE(request.changesState()) << method;
        EXPECT_EQ(request.uri(), "/api/sessions/a");
        EXPECT_EQ(request.contentLength(), 7);
        EXPECT_EQ(request.origin(), "x");
    }
    for (const char* method : {"GET", "HEAD"}) {
        TextSource source(std::string(method) + " / HTTP/1.0\r\n\r\n");
        EXPECT_FALSE(HTTPRequest(source).changesState()) << method;
    }
}

TEST(HTTPRequest, OtherMethodsStopAfterTheMethodWord) {
    // An unknown method is no parse error: the constructor returns with URI and protocol empty,
    // and the caller can still look at the method word.
    for (const char* input : {"OPTIONS /x HTTP/1.0\r\n\r\n", "KVXP\r\n", "kvxps\n", "TRACE /x"}) {
        TextSource source(input);
        HTTPRequest request(source);
        EXPECT_FALSE(request.isHTTPMethod()) << input;
        EXPECT_EQ(request.uri(), "") << input;
        EXPECT_EQ(request.protocol(), "") << input;
    }
    // The word alone on its line is enough here, where "GET" alone fails with "URI expected".
    TextSource source("kvxp\r\n");
    EXPECT_TRUE(HTTPRequest(source).isMethod("KVXP"));
}

// Several cases rest on the tokenizer dropping a word that the input cuts off. "GET" without a
// line end therefore lacks a method, not a URI, and "GET /x HTTP/1.0" lacks its protocol, while a
// blank after it completes the word and only the line end is missing. The headers must end with an
// empty line: after "Host: example" the end of input is taken for a broken header.
TEST(HTTPRequest, EveryParseErrorHasItsText) {
    struct Case {
        const char* input;
        const char* error;
    } cases[] = {
        {"", "method expected"},
        {"\r\nGET / HTTP/1.0\r\n\r\n", "method expected"},
        {"GET\r\n", "URI expected"},
        {"GET", "method expected"},
        {"GET /x\r\n", "protocol expected"},
        {"GET /x:\r\n", "protocol expected"},
        {"GET /x HTTP/1.0 more\r\n", "EOL expected"},
        {"GET /a,b HTTP/1.0\r\n", "EOL expected"},
        {"GET /x HTTP/1.0", "protocol expected"},
        {"GET /x HTTP/1.0 ", "EOL expected"},
        {"GET /x HTTP/1.0\r\nHost example\r\n\r\n", ": expected"},
        {"GET /x HTTP/1.0\r\nHost: example\r\n", ": expected"},
        {"POST /x HTTP/1.0\r\n:\r\n\r\n", ": expected"},
        {"POST /x HTTP/1.0\r\nContent-Length: 12x\r\n\r\n", "invalid integer <12x>"},
        {"POST /x HTTP/1.0\r\nContent-Length: 1 2\r\n\r\n", "invalid integer <1 2>"},
    };
    for (const Case& c : cases) EXPECT_EQ(parseError(c.input), c.error) << c.input;
    // The counter-check: a complete request gives the empty string, so the helper doesn't report
    // errors of its own.
    EXPECT_EQ(parseError("GET /x HTTP/1.0\r\n\r\n"), "");
}

TEST(HTTPRequest, AHeaderValueKeepsItsFirst1001Words) {
    std::string words;
    // Each round adds two bytes, a blank and a digit. The error text quotes the joined value,
    // which makes the cut visible: 1,001 digits with 1,000 blanks between them are 2 * 1001 - 1 =
    // 2,001 bytes, taken from index 1 to skip the leading blank.
    for (int i = 0; i < 1500; ++i) words += " 1";
    // the first word and 1,000 more are joined; the rest is read and dropped
    EXPECT_EQ(parseError("POST /x HTTP/1.0\r\nContent-Length:" + words + "\r\nHost: h\r\n\r\n"),
              "invalid integer <" + words.substr(1, 2 * 1001 - 1) + ">");
}

TEST(HTTPRequest, UnparsableDatesGiveZero) {
    // The first two are the older date forms of HTTP, which are not understood. The 1969 date is
    // well formed but lies one second before 0. The result equals that of a request without the
    // header, so such a request is answered as if it had no condition.
    for (const char* date : {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "Sun, 06 Nov 1994 08:49",
                             "Wed, 31 Dec 1969 23:59:59 GMT", "soon"}) {
        TextSource source(std::string("GET / HTTP/1.0\r\nIf-Modified-Since: ") + date + "\r\n\r\n");
        EXPECT_EQ(HTTPRequest(source).ifModifiedSince(), 0) << date;
    }
}

// The API's login: a cookie among others by its exact name, the token
// header as sent.
TEST(HTTPRequest, CookiesByNameAndTheApiToken) {
    // The wanted cookie stands between one name that ends with it and one that begins with it,
    // with extra blanks around it that must not become part of the value.
    TextSource source(
        "POST /api/logout HTTP/1.0\r\n"
        "Cookie: xspindrakeSession=no;  spindrakeSession=abc12 ; spindrakeSessionx=no; empty=\r\n"
        "x-spindrake-token: f00d\r\n"
        "\r\n");
    HTTPRequest request(source);
    EXPECT_EQ(request.cookie("spindrakeSession"), "abc12");
    // An empty cookie and a missing one give the same result, so callers can't tell them apart.
    EXPECT_EQ(request.cookie("empty"), "");
    EXPECT_EQ(request.cookie("missing"), "");
    EXPECT_EQ(request.token(), "f00d");
    TextSource none("GET / HTTP/1.0\r\n\r\n");
    HTTPRequest bare(none);
    EXPECT_EQ(bare.cookie("spindrakeSession"), "");
    EXPECT_EQ(bare.token(), "");
}
