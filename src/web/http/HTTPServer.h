// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "web/http/FormBody.h"

class ByteSource;
class Config;
class HTTPRequest;
class HTTPResponse;
class InputStream;
class PrintWriter;
class Socket;
struct StatusFacts;

// Answers the one web request of a connection by the row of the route
// table (RouteTable) that matches it: files and pages below the web
// directory (or a per-host directory below it), pages filled by the page
// pipeline, the machine-readable status (/status.json, /metrics), the
// client distribution's start pages, the documentation redirect, the
// configuration editor's posts, CGI programs for POST, and the hand-over to
// the command protocol for the method words "KVXP" and "KVXPS". A
// connection whose first byte opens a TLS handshake is answered over TLS.
// Works on a socket that the connection thread owns.
class HTTPServer {
public:
    // Programs for POST requests to "/cgi-bin/..." are taken from here.
    static constexpr const char* kCGIDirectory = "/var/Spindrake/http";
    // The setting with the address of the client documentation site (the
    // URI is appended); while it is not in the configuration the address
    // below is used.
    static constexpr const char* kDocumentationItem = "documentationURL";
    static constexpr const char* kDefaultDocumentationSite = "http://docs.spindrake.example";
    // The client version whose marker file the start pages require.
    static constexpr const char* kClientVersion = SPINDRAKE_VERSION;
    // The status page with a refresh interval: kRefreshUri + N.
    static constexpr const char* kRefreshUri = "/status.html?interval=";
    // The longest refresh interval of the status page, in seconds.
    static constexpr int kMaxRefreshInterval = 86400;
    // The time the body of a configuration post may take to arrive, all of
    // it.
    static constexpr int kPostBodySeconds = 30;
    // The first byte of a TLS handshake record.
    static constexpr int kTLSHandshake = 0x16;
    // An HTTP/1.1 client's plain connection stays open after a GET or HEAD
    // for its next request this long, while no more than
    // kMaxKeepAliveConnections connections wait so; then it is closed,
    // never greeted.
    static constexpr int kKeepAliveSeconds = 5;
    static constexpr int kMaxKeepAliveConnections = 1024;

    // The two ports the web interface is served on: the main port, shared
    // with the command protocol, and the web port (statusPortNo), which
    // speaks HTTP alone and never greets: a browser's spare connection that
    // stays silent there is never taken for a command client.
    enum class Port { Main, Web };

    // tls: socket is an encrypted connection (no buffered reader).
    HTTPServer(Socket& socket, bool tls, Port port = Port::Main);
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    // The connection handler of the main port: answers over TLS when the
    // client opens a handshake, else HTTPServer(socket, false) runs while
    // the connection is kept alive.
    static void handle(Socket& socket);
    // The same for the web port: the method words of the command protocol
    // are answered 501 there.
    static void handleWebPort(Socket& socket);

    // The address of uri on port at address (the one the peer reached; an
    // IPv6 address goes in brackets), over TLS or not.
    static std::string locationAt(bool tls, const std::string& address, int port, const std::string& uri);
    // The pages that move to the web port when there is one: "/", a
    // directory and every ".html" or ".htm" page. Files, the machine-readable
    // status and the client's ".jnlp" stay on the main port.
    static bool movesToWebPort(const std::string& uri);

    // Reads the request and answers it through the route table; returns
    // when the answer is written or the command session the connection was
    // handed to has ended. The request line and headers must arrive within
    // 30 seconds and keep to the size limits of RequestHeadLimits.
    // Throws Exception* for a request that cannot be parsed or a file that
    // cannot be opened (no answer is given then).
    void run();
    // run() for every request of a connection that stays open after its
    // answer (see kKeepAliveSeconds).
    void runWhileKeptAlive();
    // Answers a GET or HEAD of the request's URI with the file or page the
    // route table's file rows give it. showLog is for the configuration
    // pages; refusal, when not empty, is why a configuration post was
    // refused, said at the top of the page; saved says there that it was
    // taken.
    void serve(PrintWriter& writer, HTTPRequest& request, bool showLog, const std::string& refusal = "",
               bool saved = false);

    // The answers the route table names; each answers the request whole.
    using Handler = void (HTTPServer::*)(HTTPRequest& request);
    void answerFiles(HTTPRequest& request);
    void answerClientPage(HTTPRequest& request);
    void answerStatusJson(HTTPRequest& request);
    void answerMetrics(HTTPRequest& request);
    void answerCommandProtocol(HTTPRequest& request);
    void answerSSLSwitch(HTTPRequest& request);
    void answerConfigPost(HTTPRequest& request);
    void answerCGI(HTTPRequest& request);
    void answerNotImplemented(HTTPRequest& request);
    // A call of the HTTP API: the row's ApiCall.
    void answerApi(HTTPRequest& request);

    // A URI that may be served: it starts with "/" and holds no "..".
    static bool isServableUri(const std::string& uri);
    // The refresh interval of "/status.html?interval=N" (the digits after
    // "=", at most kMaxRefreshInterval), or -1 for any other URI.
    static int refreshInterval(const std::string& uri);
    // Only ".html", ".htm" and ".jnlp" files are pages.
    static bool isPage(const std::string& path);

    // The refresh interval the status page was asked for (0: none).
    int requestedRefreshInterval() const { return refreshInterval_; }

private:
    // The request line and headers, read within the limits of
    // RequestHeadLimits; null, after a log line, for a head that breached
    // them: answered with 400 (the request line) or 431 (the headers), not at
    // all when it did not come in time. The connection is then to close.
    // Throws Exception* for a head that cannot be parsed.
    std::unique_ptr<HTTPRequest> readRequest();
    static void handleOn(Socket& socket, Port port);
    // Whether the answer to request leaves the connection open: a GET or HEAD
    // without a body from an HTTP/1.1 client on a plain connection, while
    // fewer than kMaxKeepAliveConnections wait for their next request.
    bool keepsAlive(const HTTPRequest& request) const;
    // Waits up to kKeepAliveSeconds for the next request, counted among
    // the connections that wait so; false when none came.
    bool awaitNextRequest();
    // On the main port, with a web port in service, a page request is sent
    // there (302); true when it was.
    bool sentToWebPort(HTTPRequest& request);
    // The body of a configuration post, whole, within kMaxBody bytes and
    // kPostBodySeconds; else, after a log line, the status to refuse the
    // post with (413 too large, 400 incomplete or late); 0 when read.
    int readPostBody(const HTTPRequest& request, std::string& body);
    // Applies the post's decoded fields under the configuration lock, unless
    // the peer must wait after failed guesses; a wrong password counts as one.
    void applyConfigPost(const FormBody::Fields& fields, Config& c);
    void answerError(HTTPRequest& request, HTTPResponse& response);
    // The status facts in the rendering given.
    void answerStatus(HTTPRequest& request, std::string (*render)(const StatusFacts&), const char* type);
    // Sends the response and writes the access-log line.
    void answer(PrintWriter& writer, const HTTPRequest& request, HTTPResponse& response);
    // Sends, header only for HEAD; a failed write is logged, not thrown.
    void send(PrintWriter& writer, const HTTPRequest& request, HTTPResponse& response);
    void accessLog(const HTTPRequest& request, const HTTPResponse& response);
    std::unique_ptr<PrintWriter> writer();
    // The connection's input stream with what the head's reader buffered
    // put back in front: a body too large to hold is read from it.
    InputStream& bodyStream();
    std::string documentationSite() const;
    const std::string& client();

    Socket& socket_;
    bool tls_;
    Port port_;
    std::unique_ptr<ByteSource> source_;
    std::string client_;
    int refreshInterval_ = 0;
    bool keepAlive_ = false;
};
