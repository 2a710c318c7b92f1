// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class AcceptLanguage;
class Config;
class Status;

// The filling of a page before it is sent, in its fixed order: the page in
// the visitor's language, the content its route names (the about and
// status tables, the configuration listing or editor fields), the
// directory listing, the head, header and
// footer parts with the error and translation boxes, the style sheet,
// logo and @NAME@ variables, the translation of "<i18n>" phrases, the date,
// the UTF-8 "ö" and the client arguments of a launch file. Works on text
// and files; knows no connection and decides nothing by the URI.
class PagePipeline {
public:
    // Shown for @AUTHOR@, and for @AUTHORHOME@ and @PROJECTHOME@.
    static constexpr const char* kDefaultAuthor = "The Spindrake developers";
    static constexpr const char* kDefaultHome = "https://spindrake.example/";

    struct Request;
    // What a route fills its pages with, before the shared parts.
    using Content = void (PagePipeline::*)(std::string& page, const Request& r);

    struct Request {
        std::string uri;   // the URI after routing, shown in a directory listing's heading
        std::string path;  // the page file: root + uri
        std::string root;  // the document root (httpDir or a per-host directory)
        std::string httpDir;
        std::string host;    // the Host value, "" when the request had none
        std::string client;  // the client's address
        int port = 0;        // the port the request reached (@PORT@); 0: portNo
        int refreshInterval = 0;
        bool showLog = false;       // the configuration fields may show the log
        Content content = nullptr;  // the route's own content, null for none
        bool helpPage = false;      // a help page: the error box links nowhere
        std::string refusal;        // why a configuration post was refused, "" when it was not
        bool saved = false;         // the page answers a configuration post that was taken
    };

    PagePipeline(Config& config, Status& status, AcceptLanguage& languages);

    // The page for r. Throws Exception* "Cannot open " + path for a page,
    // header or footer that cannot be read.
    std::string build(const Request& r);

    // The contents the route table gives pages: the about page in place of
    // the file's text, the status tables, the configuration listing, the
    // configuration editor's fields.
    void aboutPage(std::string& page, const Request& r);
    void statusTables(std::string& page, const Request& r);
    void configListing(std::string& page, const Request& r);
    void configFields(std::string& page, const Request& r);

    // An HTML page starts with the standards-mode doctype and names its
    // language on its html element.
    static void standardsMode(std::string& page, const std::string& language);

private:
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
