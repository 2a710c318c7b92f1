// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class AcceptLanguage;
class Config;
class Status;

// The filling of a page before it is sent, in its fixed order: the page in
// the visitor's language, the about and status tables, the configuration
// listing and editor fields, the directory listing, the head, header and
// footer parts with the error and translation boxes, the style sheet,
// logo and @NAME@ variables, the translation of "<i18n>" phrases, the date,
// the UTF-8 "ö" and the client arguments of a launch file. Works on text
// and files; knows no connection.
class PagePipeline {
public:
    // Shown for @AUTHOR@, and for @AUTHORHOME@ and @PROJECTHOME@.
    static constexpr const char* kDefaultAuthor = "The Spindrake developers";
    static constexpr const char* kDefaultHome = "https://spindrake.example/";

    struct Request {
        std::string uri;   // the URI after routing ("/status.html")
        std::string path;  // the page file: root + uri
        std::string root;  // the document root (httpDir or a per-host directory)
        std::string httpDir;
        std::string host;    // the Host value, "" when the request had none
        std::string client;  // the client's address
        int port = 0;        // the port the request reached (@PORT@); 0: portNo
        int refreshInterval = 0;
        bool showLog = false;
        bool configPost = false;
        std::string refusal;  // why a configuration post was refused, "" when it was not
    };

    PagePipeline(Config& config, Status& status, AcceptLanguage& languages);

    // The page for r. Throws Exception* "Cannot open " + path for a page,
    // header or footer that cannot be read.
    std::string build(const Request& r);

private:
    void statusTables(std::string& page);
    void directoryListing(std::string& page, const Request& r);
    void headParts(std::string& page, const Request& r);
    void bodyParts(std::string& page, const Request& r, bool outdated);
    void variables(std::string& page, const Request& r);
    void dates(std::string& page);
    // An include file below root in the visitor's language; "" when missing.
    std::string include(const std::string& path, bool required);

    Config& config_;
    Status& status_;
    AcceptLanguage& languages_;
};
