// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/HTTPServer.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/GuessBackOff.h"
#include "core/Log.h"
#include "core/MutexLock.h"
#include "core/PrintWriter.h"
#include "core/TextMatch.h"
#include "net/SSLSocket.h"
#include "net/Socket.h"
#include "net/SocketReader.h"
#include "net/Spindrake.h"
#include "web/api/ApiExchange.h"
#include "web/http/CGIProgram.h"
#include "web/pages/ClientArguments.h"
#include "web/pages/ClientPages.h"
#include "web/editor/ConfigEditor.h"
#include "web/http/DocumentRoot.h"
#include "web/http/FormBody.h"
#include "web/http/HTTPRequest.h"
#include "web/http/HTTPResponse.h"
#include "web/pages/PagePipeline.h"
#include "web/http/RequestHeadLimits.h"
#include "web/http/RequestOrigin.h"
#include "web/http/RouteTable.h"
#include "web/http/SocketByteSource.h"
#include "web/status/Status.h"
#include "web/status/StatusJson.h"
#include "web/status/StatusMetrics.h"
#include "web/status/StatusServer.h"
#include "web/http/StreamByteSource.h"

namespace {

// The connections that wait for their next request.
std::atomic<int> keptAlive{0};

// Shown beside the password field after an accepted post. The Reset in answerConfigPost clears it
// again once the page is built.
const char* const kPasswordNoteOK = "<font color=\"#008000\">OK</font>";

// Chooses how request bytes are read. The returned source works on the socket's own stream or
// reader, so the socket must outlive it. It runs in the constructor's initializer list, so a throw
// here means no HTTPServer comes into being.
std::unique_ptr<ByteSource> sourceOf(Socket& socket, bool tls) {
    if (tls) {
        InputStream* in = socket.getInputStream();
        if (in == nullptr) throw new Exception("HTTPServer: connection without an input stream");
        return std::unique_ptr<ByteSource>(new StreamByteSource(*in));
    }
    SocketReader* reader = socket.getReader();
    if (reader == nullptr) throw new Exception("HTTPServer: connection without a reader");
    return std::unique_ptr<ByteSource>(new SocketByteSource(*reader));
}

// True when the first byte the client sent (still unread) opens a TLS
// handshake.
bool opensTLS(Socket& socket) {
    SocketReader* reader = socket.getReader();
    // Bytes already in the reader's buffer are gone from the descriptor, so a peek there would not
    // show the first byte. Such a connection counts as plain, and so does one without a reader.
    if (reader == nullptr || reader->available() > 0) return false;
    unsigned char first = 0;
    // MSG_PEEK leaves the byte in place for the TLS handshake or the request parser. MSG_DONTWAIT
    // makes recv return -1 when nothing has arrived, which counts as plain.
    return ::recv(socket.getFd(), &first, 1, MSG_PEEK | MSG_DONTWAIT) == 1 && first == HTTPServer::kTLSHandshake;
}

}  // namespace

// Keeps a reference to the socket, so the caller must keep the socket alive as long as this
// object. One object serves all requests of a kept-open connection and shares source_ between
// them, so bytes read ahead are not lost.
HTTPServer::HTTPServer(Socket& socket, bool tls, Port port)
    : socket_(socket), tls_(tls), port_(port), source_(sourceOf(socket, tls)) {}

// Defined here because the header only declares ByteSource, and unique_ptr needs the complete type
// to delete it.
HTTPServer::~HTTPServer() = default;

void HTTPServer::handle(Socket& socket) {
    handleOn(socket, Port::Main);
}

void HTTPServer::handleWebPort(Socket& socket) {
    handleOn(socket, Port::Web);
}

void HTTPServer::handleOn(Socket& socket, Port port) {
    // The web port's connection comes straight from accept: its first byte
    // tells TLS from plain HTTP only once it is there (the command port's
    // dispatch has waited for it already). A peer silent that long is
    // closed, never greeted.
    SocketReader* reader = socket.getReader();
    // The wait is given in milliseconds. Without a reader it is skipped, opensTLS says false, and
    // the plain HTTPServer's constructor then throws.
    if (port == Port::Web && reader != nullptr && !reader->waitForInput(RequestHeadLimits::kSeconds * 1000)) return;
    if (!opensTLS(socket)) {
        HTTPServer(socket, false, port).runWhileKeptAlive();
        return;
    }
    log(3, "HTTPServer: TLS connection");
    // The temporary HTTPServer below refers to this socket and is destroyed at the end of its
    // statement, before tls goes. One run() is enough, because keepsAlive() refuses TLS
    // connections.
    SSLSocket tls(socket, Spindrake::certificateFile());
    HTTPServer(tls, true, port).run();
}

std::string HTTPServer::locationAt(bool tls, const std::string& address, int port, const std::string& uri) {
    std::string host = address.find(':') == std::string::npos ? address : "[" + address + "]";
    return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port) + uri;
}

bool HTTPServer::movesToWebPort(const std::string& uri) {
    // The query must not decide: "/status.html?interval=5" is judged as "/status.html" and moves,
    // "/status.json" does not. Without a "?" find gives npos and substr keeps the whole URI.
    std::string path = uri.substr(0, uri.find('?'));
    return TextMatch::endsWith(path, "/") || TextMatch::endsWith(path, ".html") || TextMatch::endsWith(path, ".htm");
}

bool HTTPServer::sentToWebPort(HTTPRequest& request) {
    // Other methods are answered where they arrive, since many clients follow a 302 after a POST
    // with a GET that has lost the body.
    if (port_ != Port::Main || !(request.isMethod("GET") || request.isMethod("HEAD"))) return false;
    int webPort = StatusServer::portInService();
    if (webPort == 0 || !movesToWebPort(request.uri())) return false;
    // The address the peer reached, never a host the request names: the
    // redirect leads nowhere but to this server.
    std::unique_ptr<HTTPResponse> response = HTTPResponse::errorPage(302);
    // Scheme and full URI, query included, are carried over, so a request that came over TLS is
    // sent on to an https address.
    response->setLocation(locationAt(tls_, socket_.getLocalAddress(), webPort, request.uri()));
    answerError(request, *response);
    return true;
}

void HTTPServer::runWhileKeptAlive() {
    // The first request is run without a wait here. run() sets keepAlive_ anew each time, so a
    // head refused by readRequest leaves it false and ends the loop; an exception from run()
    // leaves the loop as well.
    do {
        run();
    } while (keepAlive_ && awaitNextRequest());
}

// A request with a body is excluded because body bytes left unread would be taken for the head of
// the next request.
bool HTTPServer::keepsAlive(const HTTPRequest& request) const {
    return !tls_ && request.keepsAlive() && (request.isMethod("GET") || request.isMethod("HEAD")) &&
           request.contentLength() == 0 && keptAlive.load() < kMaxKeepAliveConnections;
}

bool HTTPServer::awaitNextRequest() {
    SocketReader* reader = socket_.getReader();
    if (reader == nullptr || socket_.isBroken()) return false;
    // A client may send its next request before the answer to the last one. Those bytes are in the
    // reader's buffer already, so waiting on the connection could miss them.
    if (reader->available() > 0) return true;
    // The count covers the wait alone, not the time spent answering, so busy connections do not
    // use up the places that keepsAlive() checks.
    keptAlive.fetch_add(1);
    bool next = reader->waitForInput(kKeepAliveSeconds * 1000) && !socket_.isBroken();
    keptAlive.fetch_sub(1);
    // A client that closes its connection ends it here, without a request
    // that cannot be read.
    unsigned char first = 0;
    // The byte is peeked at, not taken, so the next run() still finds the request whole. On a
    // closed connection recv returns 0 and the loop ends.
    return next && ::recv(socket_.getFd(), &first, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

// The search for ".." covers the whole URI, query included, and does not look at path segments:
// "/a..b.html" is refused just as "/../x" is.
bool HTTPServer::isServableUri(const std::string& uri) {
    return TextMatch::beginsWith(uri, "/") && uri.find("..") == std::string::npos;
}

// Reads digits up to the first other character: "/status.html?interval=12x" gives 1, then 12, and
// stops at "x". With no digit after "=" the result is 0, which differs from the -1 for another
// URI.
int HTTPServer::refreshInterval(const std::string& uri) {
    if (!TextMatch::beginsWith(uri, kRefreshUri)) return -1;
    int interval = 0;
    for (size_t i = std::char_traits<char>::length(kRefreshUri); i < uri.size(); ++i) {
        if (uri[i] < '0' || uri[i] > '9') break;
        interval = interval * 10 + (uri[i] - '0');
        // Capping inside the loop also prevents overflow: the value before each step is at most
        // 86399, so the next is at most 863999, however many digits follow.
        if (interval >= kMaxRefreshInterval) return kMaxRefreshInterval;
    }
    return interval;
}

bool HTTPServer::isPage(const std::string& path) {
    return TextMatch::endsWith(path, ".html") || TextMatch::endsWith(path, ".htm") ||
           TextMatch::endsWith(path, ".jnlp");
}

// The peer name is looked up at first use and kept for the later log lines, the guess back-off and
// the pages of this connection.
const std::string& HTTPServer::client() {
    if (client_.empty()) client_ = socket_.getPeerName().str();
    return client_;
}

// A plain connection is written through its descriptor. Over TLS the bytes must pass through the
// socket's own write() to be encrypted, and a write shorter than asked is reported as failed. The
// writer holds a pointer to the socket and must not outlive it.
std::unique_ptr<PrintWriter> HTTPServer::writer() {
    if (!tls_) return std::unique_ptr<PrintWriter>(new PrintWriter(socket_.getFd()));
    Socket* socket = &socket_;
    return std::unique_ptr<PrintWriter>(new PrintWriter([socket](const char* bytes, size_t length) {
        return socket->write(bytes, static_cast<int>(length)) == static_cast<int>(length);
    }));
}

void HTTPServer::run() {
    log(6, "HTTPServer::run() start " + std::to_string(socket_.getFd()));
    // The same object may run many requests, so what the last one left must not leak into this
    // one, least of all when the head cannot be read.
    keepAlive_ = false;
    refreshInterval_ = 0;
    std::unique_ptr<HTTPRequest> head = readRequest();
    if (!head) return;
    HTTPRequest& request = *head;
    // Decided before the first possible answer, because send() copies this value into each
    // response, error pages included.
    keepAlive_ = keepsAlive(request);
    if (request.isHTTPMethod()) {
        log(6, client() + " <" + request.method() + "> <" + request.uri() + "> <" + request.protocol() + ">");
        // Command words skip this check, since they are no HTTP methods. An overlong URI is
        // reported as 414 even when it would not be servable either.
        if (request.uriTooLong() || !isServableUri(request.uri())) {
            answerError(request, *HTTPResponse::errorPage(request.uriTooLong() ? 414 : 404));
            log(6, "HTTPServer::run() end");
            return;
        }
    }
    // Stands before the route lookup, so no handler has run and no body has been read when a
    // request is refused.
    if (request.changesState() &&
        !RequestOrigin::fromThisSite(request.origin(), request.referer(), request.hostAndPort(), tls_)) {
        // A page of another site may not post here, not even to be refused
        // by the password.
        log(1, "HTTPServer: the " + (request.isMethod("POST") ? std::string("post") : request.method()) + " of " +
                   client() + " from a page of another site is refused");
        answerError(request, *HTTPResponse::errorPage(403));
        log(6, "HTTPServer::run() end");
        return;
    }
    // From here on a page request on the main port has been redirected if a web port is in
    // service, so the handlers below see it only when there is none.
    if (sentToWebPort(request)) {
        log(6, "HTTPServer::run() sent to the web port");
        return;
    }
    const RouteTable::Route& route = RouteTable::find(request.method(), request.uri(), tls_);
    // The web port speaks no command protocol.
    bool commandWord = request.isMethod("KVXP") || request.isMethod("KVXPS");
    if (commandWord && port_ == Port::Web)
        answerNotImplemented(request);
    else
        (this->*route.handler)(request);
    log(6, "HTTPServer::run() end");
}

std::unique_ptr<HTTPRequest> HTTPServer::readRequest() {
    // The limits wrap source_ and watch the bytes as HTTPRequest parses them. Afterwards they can
    // tell a breached limit from a plain parse error.
    RequestHeadLimits limits(*source_);
    try {
        return std::unique_ptr<HTTPRequest>(new HTTPRequest(limits));
    } catch (Exception* e) {
        // a malformed request ends without an answer, logged by the caller
        if (limits.breach() == RequestHeadLimits::Breach::None) throw;
        // Exceptions are thrown as pointers, so whoever catches one must take ownership of it.
        ExceptionPtr owned(e);
        log(1, "HTTPServer: the request of " + client() + " is refused: " + e->message());
        int status = limits.status();
        // A status of 0 means that no answer is to be given; the connection is then just closed.
        if (status != 0) {
            std::unique_ptr<HTTPResponse> response = HTTPResponse::errorPage(status);
            try {
                // Sent directly and not through answer(), because there is no HTTPRequest to log.
                // The response keeps its default of closing the connection, and a failed write
                // changes nothing about the null result.
                response->send(*writer());
            } catch (Exception* sent) {
                ExceptionPtr ignored(sent);
            }
        }
        return nullptr;
    }
}

void HTTPServer::answerFiles(HTTPRequest& request) {
    serve(*writer(), request, false);
    log(6, "HTTPServer::run() OK");
}

void HTTPServer::answerClientPage(HTTPRequest& request) {
    std::string httpDir = Config::current().copyActiveValue("httpDir");
    // The routed URI replaces the requested one in the request, so serve() looks up the file under
    // it.
    request.setUri(ClientPages::route(request.uri(), httpDir, kClientVersion));
    answerFiles(request);
}

void HTTPServer::answerStatusJson(HTTPRequest& request) {
    answerStatus(request, StatusJson::text, "application/json");
}

void HTTPServer::answerMetrics(HTTPRequest& request) {
    answerStatus(request, StatusMetrics::text, StatusMetrics::kContentType);
}

// Both machine-readable formats share this path and differ only in the render function and the
// content type. The facts are fetched anew for each request.
void HTTPServer::answerStatus(HTTPRequest& request, std::string (*render)(const StatusFacts&), const char* type) {
    HTTPResponse response;
    response.setBody(render(Status::instance().facts()), type);
    answer(*writer(), request, response);
    log(6, "HTTPServer::run() OK");
}

// The session takes over the socket and this returns when it has ended. keepsAlive() accepts only
// GET and HEAD, so after a command word the connection is not read for another request.
void HTTPServer::answerCommandProtocol(HTTPRequest&) {
    Spindrake::startCommandProtocol(socket_);
}

void HTTPServer::answerSSLSwitch(HTTPRequest&) {
    Spindrake::switchToSSL(socket_);
}

void HTTPServer::answerNotImplemented(HTTPRequest& request) {
    answerError(request, *HTTPResponse::notImplemented());
}

void HTTPServer::answerApi(HTTPRequest& request) {
    // The stream is passed as a callback, so the hand-over in bodyStream() happens only if the API
    // call asks for it; otherwise source_ stays the place to read from.
    ApiExchange exchange(request, *source_, client(), tls_, [this]() -> InputStream& { return bodyStream(); });
    // The same lookup as in run(), this time for the row's api function instead of its handler.
    std::unique_ptr<HTTPResponse> response = RouteTable::find(request.method(), request.uri(), tls_).api(exchange);
    answer(*writer(), request, *response);
}

InputStream& HTTPServer::bodyStream() {
    InputStream* in = socket_.getInputStream();
    if (in == nullptr) throw new Exception("HTTPServer: connection without an input stream");
    // Must come before the first read from the stream: bytes that source_ has read past the head
    // would otherwise be missing from the start of the body.
    source_->handOver(*in);
    return *in;
}

void HTTPServer::answerError(HTTPRequest& request, HTTPResponse& response) {
    answer(*writer(), request, response);
}

void HTTPServer::answerCGI(HTTPRequest& request) {
    log(2, "POST2 " + request.uri());
    CGIProgram cgi(kCGIDirectory);
    std::string program = cgi.programFor(request.uri());
    if (program.empty()) {
        answerError(request, *HTTPResponse::notImplemented());
        return;
    }
    CGIProgram::Peer peer{client(), Config::current().getActiveInt("portNo")};
    // The program gets the rest of the request from source_ and writes straight to the client,
    // past send() and its keep-alive setting.
    cgi.run(program, request, *source_, *writer(), peer);
    // The program wrote the answer; the log counts it as 200 with no bytes.
    HTTPResponse counted;
    accessLog(request, counted);
    log(2, "POST2 end");
}

void HTTPServer::answerConfigPost(HTTPRequest& request) {
    log(2, "POST " + request.uri());
    // The body is read whole, within its size and time limits, before the
    // post waits for any other: a client that sends slowly holds nothing
    // but its own connection.
    std::string body;
    // Any status other than 0 refuses the post, and neither the post lock nor the configuration
    // has been touched by then.
    if (int refused = readPostBody(request, body)) {
        answerError(request, *HTTPResponse::errorPage(refused));
        return;
    }
    FormBody::Fields fields = FormBody::fields(body);
    Config& c = Config::current();
    // Posts are answered one at a time. The configuration lock covers the
    // post itself (values, password, commit, file); the reload request
    // and the answer run outside it, because the session registry runs a
    // deferred reload under its own lock and takes the configuration lock
    // there.
    static Mutex postLock;
    // Being static, the mutex is shared by all connection threads. It is taken before the
    // configuration lock that applyConfigPost() needs; keep that order.
    MutexLock serial(postLock);
    // Editor values and notes serve only the page that answers the post.
    struct Reset {
        // Declared after serial and so destroyed before it: the values are cleared while the post
        // lock is still held, on every way out, and the next post cannot see them.
        Config& config;
        ~Reset() { config.resetEditorValuesAndNotes(); }
    } reset{c};
    std::unique_ptr<PrintWriter> out = writer();
    bool support = request.uri().find("/support.html") != std::string::npos;
    try {
        applyConfigPost(fields, c);
        if (support) {
            c.clearWarning();
        } else {
            // The password's editor text is taken before the reload request and put back after it,
            // so that the answering page shows it whatever the reload does to the item.
            std::string kept = c.item(c.findItem("password")).text(ConfigItem::EDITOR);
            c.requestReload();
            c.setEditorValue(c.findItem("password"), kept.c_str());
        }
        // Reached only when applyConfigPost() has not thrown, and set after the reload request so
        // that the page built next shows it.
        c.item(c.findItem("password")).setNote(kPasswordNoteOK);
        // The support page shows the log to whoever gave the password.
        serve(*out, request, support, "", true);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(5, std::string("HTTPServer::run(): ") + e->message());
        // The result stands beside the button too, not only at the top.
        ConfigItem& password = c.item(c.findItem("password"));
        // A note that is already there, such as the one applyConfigPost() sets for a client that
        // must wait, is more specific and is kept.
        if (password.note().str().empty()) password.setNote(ConfigEditor::errorNote(owned->message()).c_str());
        // A refused post sees neither the log nor another page than its own.
        serve(*out, request, false, owned->message());
    }
}

int HTTPServer::readPostBody(const HTTPRequest& request, std::string& body) {
    // Nothing of a post that is too large is read or committed.
    if (request.contentLength() < 0 || static_cast<size_t>(request.contentLength()) > CGIProgram::kMaxBody) {
        log(1, "HTTPServer: the post of " + client() + " is refused: too large");
        return 413;
    }
    body = CGIProgram::readBody(*source_, request.contentLength(), kPostBodySeconds);
    // A body cut short by the time limit or a closed connection is shorter than announced. A
    // length of 0 matches an empty body and is accepted.
    if (body.size() == static_cast<size_t>(request.contentLength())) return 0;
    log(1, "HTTPServer: the post of " + client() + " is refused: its body did not arrive whole in time");
    return 400;
}

void HTTPServer::applyConfigPost(const FormBody::Fields& fields, Config& c) {
    // Held from the back-off check to the recording of a failure, so posts cannot slip guesses in
    // between the two.
    MutexLock guard(c.lock());
    GuessBackOff& backOff = GuessBackOff::shared();
    try {
        // Throws while the client has to wait, before the editor sees the fields, so even the
        // right password is not tried then.
        backOff.check(client());
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        c.item(c.findItem("password")).setNote(ConfigEditor::errorNote(owned->message()).c_str());
        // release() gives up ownership and passes the exception on to answerConfigPost(). A bare
        // rethrow would leave it with a pointer that owned has already deleted.
        throw owned.release();
    }
    try {
        ConfigEditor(c).applyPost(fields);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        // Only a wrong password counts as a guess; a post refused for another reason, such as a
        // bad value, does not make the client wait.
        if (owned->is(Exception::Kind::WRONG_PASSWORD)) backOff.failed(client());
        throw owned.release();
    }
}

void HTTPServer::serve(PrintWriter& writer, HTTPRequest& request, bool showLog, const std::string& refusal,
                       bool saved) {
    // A working copy that the steps below rewrite in turn: refresh query, client arguments,
    // directory index, substitute for a missing file. After each later change path and route must
    // be derived again, or they would describe another file.
    std::string uri = request.uri();
    if (RouteTable::forFile(uri).refresh) {
        refreshInterval_ = refreshInterval(uri);
        // "/status.html?interval=5" leaves 5 in refreshInterval_ and "/status.html" as the file.
        // Rows marked refresh must match only URIs with a "?", because erase throws when find
        // gives npos.
        uri.erase(uri.find('?'));
    }
    uri = ClientArguments::instance().storeClientArguments(client(), uri);
    std::string httpDir = Config::current().copyActiveValue("httpDir");
    std::string root = DocumentRoot::forHost(httpDir, request.host());
    std::string path = root + uri;
    struct stat st;
    bool found = ::stat(path.c_str(), &st) == 0;
    if (found && S_ISDIR(st.st_mode)) {
        // Without the final slash a browser would resolve the relative links of the index page
        // against the parent directory, so "/docs" is sent to "/docs/" first.
        if (!TextMatch::endsWith(uri, "/")) {
            answer(writer, request, *HTTPResponse::movedPermanently(uri + "/"));
            return;
        }
        // toc.html is chosen only when it exists and index.html does not. With neither, the name
        // becomes index.html and the rules for missing files below apply to it.
        uri += File::exists(path + "index.html") || !File::exists(path + "toc.html") ? "index.html" : "toc.html";
        path = root + uri;
        found = File::exists(path);
    }
    // Looked up after the directory step, since the index name may match another row than the
    // directory did. A pointer, because the substitute below replaces it.
    const RouteTable::Route* route = &RouteTable::forFile(uri);
    if (!found && route->documentationWhenMissing) {
        answer(writer, request, *HTTPResponse::movedPermanently(documentationSite() + uri));
        return;
    }
    // Done at most once: the substitute's own whenMissing is not followed, so rows that name each
    // other cannot loop. If the substitute is missing too, the check below answers 404.
    if (!found && route->whenMissing != nullptr) {
        uri = route->whenMissing;
        path = root + uri;
        route = &RouteTable::forFile(uri);
    }
    // From here the request carries the URI really served, and the access log is given the request
    // in that state. The redirects above have left it as it was.
    request.setUri(uri);
    // A page is looked for through the client's accepted languages, so it can be found even when
    // no file has exactly this path. Other files must exist under their exact name.
    if (isPage(path) ? !request.acceptLanguage().hasPage(path) : !File::exists(path)) {
        answer(writer, request, *HTTPResponse::notFound());
        return;
    }
    HTTPResponse response;
    if (!isPage(path)) {
        // A file that is there but cannot be opened ends the request
        // without an answer.
        response.setFile(path, request.ifModifiedSince());
        if (request.ifModifiedSince() != 0)
            debugf("HTTPRequest2", "ifModifiedSince = %lld", static_cast<long long>(request.ifModifiedSince()));
    } else {
        // Gathers all that the pipeline needs to know about this request. content and helpPage
        // come from the final route, which may be the substitute's.
        PagePipeline::Request page;
        page.uri = uri;
        page.path = path;
        page.root = root;
        page.httpDir = httpDir;
        page.host = request.host();
        page.client = client();
        page.port = socket_.getLocalPort();
        page.refreshInterval = refreshInterval_;
        page.showLog = showLog;
        page.content = route->content;
        page.helpPage = route->helpPage;
        page.refusal = refusal;
        page.saved = saved;
        std::string text = PagePipeline(Config::current(), Status::instance(), request.acceptLanguage()).build(page);
        // Pages are never answered with 304.
        response.setBody(text, TextMatch::endsWith(path, ".jnlp") ? "application/x-java-jnlp-file" : "text/html");
    }
    answer(writer, request, response);
}

// The log line is written after sending, when the response knows how many bytes went out, and also
// when sending failed.
void HTTPServer::answer(PrintWriter& writer, const HTTPRequest& request, HTTPResponse& response) {
    send(writer, request, response);
    accessLog(request, response);
}

void HTTPServer::send(PrintWriter& writer, const HTTPRequest& request, HTTPResponse& response) {
    // Must precede sending, because the setting decides the protocol version and the Connection
    // line of the header.
    response.setKeepAlive(keepAlive_);
    try {
        if (request.isMethod("HEAD"))
            response.sendHeader(writer);
        else
            response.send(writer);
    } catch (Exception* e) {
        // Stopping the exception here also keeps a lost connection from looking like a refused
        // post in answerConfigPost(), whose catch would otherwise answer a second time.
        ExceptionPtr owned(e);
        log(2, e->message());
    }
}

void HTTPServer::accessLog(const HTTPRequest& request, const HTTPResponse& response) {
    log(1, response.accessLogLine(client(), request, ::time(nullptr)));
}

std::string HTTPServer::documentationSite() const {
    Config& c = Config::current();
    return c.hasItem(kDocumentationItem) ? c.copyActiveValue(kDocumentationItem) : kDefaultDocumentationSite;
}
