#pragma once

#include <string>
#include <vector>

// The writer table of the server's web status page: fetched over HTTP
// from the command port (which answers HTTP as well) and read from the
// page's rows of five cells whose first cell is the writer number.
class StatusPage {
public:
    struct Writer {
        std::string number, description, media, state, detail;
    };

    // The HTTP status code and the body of GET path, 0 when the server
    // closed the connection without an answer; throws ClientError when the
    // server cannot be reached or answers something else than HTTP.
    static int fetch(const std::string& host, int port, const std::string& path, std::string& body);
    // The writer rows of a status page, in page order.
    static std::vector<Writer> writers(const std::string& html);
    // The text of an HTML cell: tags left out, entities replaced, blanks
    // folded and trimmed.
    static std::string cellText(const std::string& html);
};
