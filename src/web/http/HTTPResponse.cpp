// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/HTTPResponse.h"

#include <cstdio>
#include <sys/stat.h>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/PrintWriter.h"
#include "web/http/HTTPDate.h"
#include "web/http/HTTPRequest.h"
#include "web/http/MimeTypes.h"
#include "web/http/RegularFile.h"

namespace {

// Builds an HTTP answer and writes it to the client. The setters store finished header lines, each
// with its own line end, together with a body text or an open file; header joins the lines in a
// fixed order, and send writes them followed by the content. The ready-made answers all start from
// errorPage. accessLogLine reports the status and the bytes counted by send, so it belongs after
// sending.
const char* phrase(int code) {
    switch (code) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return nullptr;
    }
}

// Without a configuration the table is empty.
std::string mimeTable() {
    Config* config = Config::instance();
    return config != nullptr ? config->mimeTypes() : std::string();
}

}  // namespace

HTTPResponse::HTTPResponse() = default;

HTTPResponse::~HTTPResponse() = default;

void HTTPResponse::setStatus(int code) {
    status_ = code;
    // A code that phrase does not know changes the number only; the former status text stays.
    if (const char* text = phrase(code)) statusText_ = text;
}

void HTTPResponse::setLocation(const std::string& url) {
    locationLine_ = "Location: " + url + "\r\n";
}

void HTTPResponse::addHeader(const std::string& name, const std::string& value) {
    extraHeaders_ += name + ": " + value + "\r\n";
}

void HTTPResponse::setBody(const std::string& text, const std::string& type) {
    body_ = text;
    // Counted in bytes, as Content-Length requires, not in characters.
    contentLengthLine_ = "Content-Length: " + std::to_string(text.size()) + "\r\n";
    contentTypeLine_ = "Content-Type: " + type + "\r\n";
}

void HTTPResponse::setFile(const std::string& path, time_t ifModifiedSince) {
    struct stat st;
    // Without an If-Modified-Since time nothing is "not modified", not even
    // a file dated 1970.
    if (ifModifiedSince > 0 && ::stat(path.c_str(), &st) == 0 && st.st_mtime <= ifModifiedSince) {
        // A 304 carries no content, so whatever length, type, body or file an earlier call has set
        // is dropped.
        setStatus(304);
        contentLengthLine_.clear();
        contentTypeLine_.clear();
        body_.clear();
        file_.reset();
        return;
    }
    // Kept open until sendFile reads from it; the announced length below and the amount sent both
    // come from its size().
    file_.reset(new RegularFile(path));
    contentLengthLine_ = "Content-Length: " + std::to_string(static_cast<long long>(file_->size())) + "\r\n";
    // The table is copied only when the path's type depends on it.
    const char* fixed = MimeTypes::fixedType(path);
    contentTypeLine_ = "Content-Type: " + (fixed ? std::string(fixed) : MimeTypes::forPath(path, mimeTable())) + "\r\n";
    // This assignment replaces the lines collected by addHeader, so headers of the caller's own
    // have to be added after setFile.
    extraHeaders_ = "Last-Modified: " + HTTPDate::format(file_->modified()) + "\r\n";
}

std::string HTTPResponse::header() const {
    // keepAlive_ decides both the version here and the "Connection: close" line below, so the two
    // agree.
    std::string text = (keepAlive_ ? "HTTP/1.1 " : "HTTP/1.0 ") + std::to_string(status_) + " " + statusText_ + "\r\n";
    text += locationLine_;
    text += "Server: Spindrake/" SPINDRAKE_VERSION "\r\n";
    if (!keepAlive_) text += "Connection: close\r\n";
    // No page of this server may be framed by another, nor load anything
    // from elsewhere.
    text += "X-Frame-Options: DENY\r\n";
    text += "Content-Security-Policy: default-src 'self'; frame-ancestors 'none'\r\n";
    // Lines that were not set are empty strings and leave no trace; the empty line at the end
    // closes the header.
    text += contentLengthLine_;
    text += contentTypeLine_;
    text += extraHeaders_;
    text += "\r\n";
    return text;
}

void HTTPResponse::sendHeader(PrintWriter& writer) {
    // Only the header goes out, and bytesSent_ is left as it is.
    std::string text = header();
    writer.write(text.data(), 0, text.size());
}

void HTTPResponse::send(PrintWriter& writer) {
    // Header, body and the first block of the file go out in one write.
    std::string pending = header();
    pending += body_;
    // The header is not counted, only the body and, in sendFile, the file's bytes.
    bytesSent_ = static_cast<long long>(body_.size());
    if (file_) sendFile(writer, pending);
    // sendFile empties pending with its first write. For an empty file, or when the first read
    // fails, the header is still waiting and goes out here.
    if (!pending.empty()) writer.write(pending.data(), 0, pending.size());
}

// Sends no more than the length announced, even when the file has grown.
void HTTPResponse::sendFile(PrintWriter& writer, std::string& pending) {
    char block[kFileBlock];
    off_t left = file_->size();
    while (left > 0) {
        size_t want = left < static_cast<off_t>(sizeof block) ? static_cast<size_t>(left) : sizeof block;
        ssize_t n = file_->read(block, want);
        // A file that ends early or cannot be read stops the loop; bytesSent_ then holds what was
        // really sent.
        if (n <= 0) break;
        pending.append(block, static_cast<size_t>(n));
        writer.write(pending.data(), 0, pending.size());
        // The header went out with the first block and must not be repeated with the next.
        pending.clear();
        bytesSent_ += n;
        left -= n;
    }
}

std::unique_ptr<HTTPResponse> HTTPResponse::errorPage(int code) {
    std::unique_ptr<HTTPResponse> response(new HTTPResponse());
    response->setStatus(code);
    // Refers to the response's own status text, which setBody leaves unchanged.
    const std::string& text = response->statusText_;
    response->setBody("<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>" + text + "</title></head>\n<body><h1>Error " + std::to_string(code) +
                          ": " + text + "</h1></body>\n</html>\n",
                      "text/html");
    return response;
}

std::unique_ptr<HTTPResponse> HTTPResponse::movedPermanently(const std::string& url) {
    // The page of the 301 stays as the body, for clients that do not follow the Location.
    std::unique_ptr<HTTPResponse> response = errorPage(301);
    response->setLocation(url);
    return response;
}

std::unique_ptr<HTTPResponse> HTTPResponse::notFound() {
    return errorPage(404);
}

std::unique_ptr<HTTPResponse> HTTPResponse::notImplemented() {
    return errorPage(501);
}

std::string HTTPResponse::accessLogLine(const std::string& client, const HTTPRequest& request, time_t when) const {
    struct tm t;
    // The log uses local time, unlike the dates in the headers.
    localtime_r(&when, &t);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    // The URI is the request's current one, so a target changed through setUri is logged in its
    // new form.
    return client + " - - [" + stamp + "] \"" + request.method() + " " + request.uri() + " " + request.protocol() +
           "\" " + std::to_string(status_) + " " + std::to_string(bytesSent_);
}
