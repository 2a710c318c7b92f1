/*
 * Answers one request on a connection. run() reads the request and picks the path by its method:
 * GET and HEAD look for a file, a POST below /cgi-bin/ runs a program, and KVXP and KVXPS pass the
 * socket on to Spindrake. serve() turns the URI into a file path, with redirects and fallbacks,
 * and builds the response; answer() sends it and then writes the access log line. The URI in the
 * request is rewritten on the way, so later steps see the resolved one.
 */
#include "web/HTTPServer.h"

#include <ctime>
#include <memory>
#include <sys/stat.h>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "core/PrintWriter.h"
#include "core/TextMatch.h"
#include "net/Socket.h"
#include "net/SocketReader.h"
#include "net/Spindrake.h"
#include "web/CGIProgram.h"
#include "web/ClientPages.h"
#include "web/DocumentRoot.h"
#include "web/HTTPRequest.h"
#include "web/HTTPResponse.h"
#include "web/RegularFile.h"

namespace {

const char* const kIntervalPrefix = "/status.html?interval=";

Config& config() {
    Config* config = Config::instance();
    if (config == nullptr) throw new Exception("httpDir does not exist");
    return *config;
}

SocketReader& readerOf(Socket& socket) {
    SocketReader* reader = socket.getReader();
    if (reader == nullptr) throw new Exception("HTTPServer: connection without a reader");
    return *reader;
}

}  // namespace

// The reader is fetched during construction, so a socket without one throws before run() can
// start.
HTTPServer::HTTPServer(Socket& socket) : socket_(socket), source_(readerOf(socket)) {}

HTTPServer::~HTTPServer() = default;

void HTTPServer::handle(Socket& socket) {
    HTTPServer(socket).run();
}

// The leading "/" is required because serve() appends the URI directly to the root directory. ".."
// is refused wherever it stands, so "/a..b.html" is turned down too.
bool HTTPServer::isServableUri(const std::string& uri) {
    return TextMatch::beginsWith(uri, "/") && uri.find("..") == std::string::npos;
}

// Returns -1 when the URI is no refresh request. Reading stops at the first character that is no
// digit: "30x" gives 30, and no digits at all give 0, which still counts as a refresh request.
int HTTPServer::refreshInterval(const std::string& uri) {
    if (!TextMatch::beginsWith(uri, kIntervalPrefix)) return -1;
    int interval = 0;
    for (size_t i = std::char_traits<char>::length(kIntervalPrefix); i < uri.size(); ++i) {
        if (uri[i] < '0' || uri[i] > '9') break;
        interval = interval * 10 + (uri[i] - '0');
        // Tested after each digit, so a long row of digits ends here instead of overflowing the
        // int.
        if (interval >= kMaxRefreshInterval) return kMaxRefreshInterval;
    }
    return interval;
}

bool HTTPServer::isPage(const std::string& path) {
    return TextMatch::endsWith(path, ".html") || TextMatch::endsWith(path, ".htm") ||
           TextMatch::endsWith(path, ".jnlp");
}

// The peer name is looked up on first use and kept for the later log lines.
const std::string& HTTPServer::client() {
    if (client_.empty()) client_ = socket_.getPeerName().str();
    return client_;
}

void HTTPServer::run() {
    log(6, "HTTPServer::run() start " + std::to_string(socket_.getFd()));
    HTTPRequest request(source_);
    if (request.isHTTPMethod()) {
        log(6, client() + " <" + request.method() + "> <" + request.uri() + "> <" + request.protocol() + ">");
        // Done before any handler runs, so a refused URI never becomes part of a file path.
        if (!isServableUri(request.uri())) {
            answerError(request, *HTTPResponse::notFound());
            log(6, "HTTPServer::run() end");
            return;
        }
    }
    if (request.isMethod("GET") || request.isMethod("HEAD")) {
        answerGet(request);
        log(6, "HTTPServer::run() OK");
    } else if (request.isMethod("KVXP")) {
        Spindrake::startCommandProtocol(socket_);
    } else if (request.isMethod("KVXPS")) {
        Spindrake::switchToSSL(socket_);
    } else if (request.isMethod("POST") && TextMatch::beginsWith(request.uri(), "/cgi-bin/")) {
        answerCGI(request);
    } else {
        // Any other method, and a POST to anything else (the configuration
        // editor's posts included, until it is there).
        answerError(request, *HTTPResponse::notImplemented());
    }
    log(6, "HTTPServer::run() end");
}

void HTTPServer::answerGet(HTTPRequest& request) {
    std::string httpDir = config().copyActiveValue("httpDir");
    // Routing comes before serve(), so a substituted page goes through the same lookup as one
    // asked for directly.
    request.setUri(ClientPages::route(request.uri(), httpDir, kClientVersion));
    PrintWriter writer(socket_.getFd());
    serve(writer, request, false, false);
}

void HTTPServer::answerError(HTTPRequest& request, HTTPResponse& response) {
    PrintWriter writer(socket_.getFd());
    answer(writer, request, response);
}

void HTTPServer::answerCGI(HTTPRequest& request) {
    log(2, "POST2 " + request.uri());
    CGIProgram cgi(kCGIDirectory);
    std::string program = cgi.programFor(request.uri());
    // An empty name means that no program answers to this URI; the request body is then left
    // unread here.
    if (program.empty()) {
        answerError(request, *HTTPResponse::notImplemented());
        return;
    }
    PrintWriter writer(socket_.getFd());
    CGIProgram::Peer peer{client(), config().getActiveInt("portNo")};
    cgi.run(program, request, source_, writer, peer);
    // The program wrote the answer; the log counts it as 200 with no bytes.
    HTTPResponse counted;
    accessLog(request, counted);
    log(2, "POST2 end");
}

void HTTPServer::serve(PrintWriter& writer, HTTPRequest& request, bool showLog, bool configPost) {
    std::string uri = request.uri();
    int interval = refreshInterval(uri);
    // 0 is a valid interval, so only -1 leaves the URI alone. The query is cut off here because
    // the URI becomes a file name below.
    if (interval >= 0) {
        refreshInterval_ = interval;
        uri = "/status.html";
    }
    std::string httpDir = config().copyActiveValue("httpDir");
    std::string root = DocumentRoot::forHost(httpDir, request.host());
    std::string path = root + uri;
    struct stat st;
    bool found = ::stat(path.c_str(), &st) == 0;
    if (found && S_ISDIR(st.st_mode)) {
        // The browser resolves relative links against the directory only when the URI ends in "/".
        // The file names appended below need the slash as well.
        if (!TextMatch::endsWith(uri, "/")) {
            answer(writer, request, *HTTPResponse::movedPermanently(uri + "/"));
            return;
        }
        // toc.html is taken only when it exists and index.html does not. With neither, the URI
        // becomes index.html and found turns false, which leads to the fallbacks below.
        uri += File::exists(path + "index.html") || !File::exists(path + "toc.html") ? "index.html" : "toc.html";
        path = root + uri;
        found = File::exists(path);
    }
    // A root without an index shows the status page: "/" becomes "/index.html", then
    // "/status.html". Any other missing file keeps its path and is left to the file handling
    // below.
    if (!found) {
        if (uri == "/index.html") {
            uri = "/status.html";
            path = root + uri;
        } else if (TextMatch::beginsWith(uri, "/Fennecraft/doc/")) {
            answer(writer, request, *HTTPResponse::movedPermanently(documentationSite() + uri));
            return;
        }
    }
    request.setUri(uri);
    HTTPResponse response;
    if (!isPage(path)) {
        // A file that cannot be opened ends the request without an answer.
        response.setFile(path, request.ifModifiedSince());
        if (request.ifModifiedSince() != 0)
            debugf("HTTPRequest2", "ifModifiedSince = %lld", static_cast<long long>(request.ifModifiedSince()));
    } else {
        // Pages are sent as their files hold them; they are never answered
        // with 304.
        RegularFile page(path);
        response.setBody(page.readAll(),
                         TextMatch::endsWith(path, ".jnlp") ? "application/x-java-jnlp-file" : "text/html");
    }
    answer(writer, request, response);
}

void HTTPServer::answer(PrintWriter& writer, const HTTPRequest& request, HTTPResponse& response) {
    send(writer, request, response);
    accessLog(request, response);
}

void HTTPServer::send(PrintWriter& writer, const HTTPRequest& request, HTTPResponse& response) {
    // A failed send is logged and goes no further, so answer() still writes the access log line.
    // The exception was thrown as a pointer, and owned takes charge of it.
    try {
        if (request.isMethod("HEAD"))
            response.sendHeader(writer);
        else
            response.send(writer);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(2, e->message());
    }
}

void HTTPServer::accessLog(const HTTPRequest& request, const HTTPResponse& response) {
    log(1, response.accessLogLine(client(), request, ::time(nullptr)));
}

// A configured site takes precedence over the default. serve() appends a URI that starts with "/",
// so a value ending in "/" would give a double slash.
std::string HTTPServer::documentationSite() const {
    Config& c = config();
    return c.hasItem(kDocumentationItem) ? c.copyActiveValue(kDocumentationItem) : kDefaultDocumentationSite;
}
