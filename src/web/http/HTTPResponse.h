// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <memory>
#include <string>

class HTTPRequest;
class PrintWriter;
class RegularFile;

// The answer to one request: status line, headers, a text body and
// optionally a file whose bytes follow the body. The response owns the open
// file and closes it when destroyed. An answer closes the connection
// ("HTTP/1.0" and "Connection: close") unless it is one that keeps it open
// for an HTTP/1.1 client's next request ("HTTP/1.1", no Connection line);
// every answer forbids framing and content from elsewhere (X-Frame-Options
// and Content-Security-Policy).
class HTTPResponse {
public:
    static constexpr size_t kFileBlock = 4096;

    HTTPResponse();
    ~HTTPResponse();
    HTTPResponse(const HTTPResponse&) = delete;
    HTTPResponse& operator=(const HTTPResponse&) = delete;

    // 200, 301, 302, 304, 400, 403, 404, 413, 414, 431 and 501 bring their reason
    // phrase; another code keeps the previous phrase.
    void setStatus(int code);
    void setLocation(const std::string& url);
    void setBody(const std::string& text, const std::string& type);
    // Serves the file at path: 304 with no body when the request had an
    // If-Modified-Since time and the file is not newer; otherwise length,
    // type (by the configuration's MIME table) and Last-Modified of the file.
    // Throws Exception* "Cannot open " + path for a file that cannot be
    // opened or is no regular file.
    void setFile(const std::string& path, time_t ifModifiedSince);
    // The connection stays open after this answer.
    void setKeepAlive(bool keepAlive) { keepAlive_ = keepAlive; }

    // Header, body and file.
    void send(PrintWriter& writer);
    // The header alone (HEAD).
    void sendHeader(PrintWriter& writer);

    static std::unique_ptr<HTTPResponse> movedPermanently(const std::string& url);
    static std::unique_ptr<HTTPResponse> notFound();
    static std::unique_ptr<HTTPResponse> notImplemented();

    // The access-log line for this answer to request from client, at local
    // time when.
    std::string accessLogLine(const std::string& client, const HTTPRequest& request, time_t when) const;

    int status() const { return status_; }
    const std::string& statusText() const { return statusText_; }
    const std::string& body() const { return body_; }
    bool hasFile() const { return file_ != nullptr; }
    long long bytesSent() const { return bytesSent_; }
    // Status line and header lines up to and including the empty line.
    std::string header() const;

    // A short page that names the status code.
    static std::unique_ptr<HTTPResponse> errorPage(int code);

private:
    void sendFile(PrintWriter& writer, std::string& pending);

    int status_ = 200;
    std::string statusText_ = "OK";
    std::string locationLine_;
    std::string contentLengthLine_;
    std::string contentTypeLine_;
    std::string body_;
    std::string extraHeaders_;
    std::unique_ptr<RegularFile> file_;
    long long bytesSent_ = 0;
    bool keepAlive_ = false;
};
