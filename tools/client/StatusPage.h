// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// The server's machine-readable status: fetched over HTTP from the command
// port (which answers HTTP as well) as /status.json and read into the
// writers with their states and queues.
class StatusPage {
public:
    static constexpr const char* kPath = "/status.json";

    struct Writer {
        std::string number, description, media, state, detail;
        int queueLength = 0;
        // a drive that writes nothing: a reader (the copy source)
        bool reader() const { return media.empty() || media == "-"; }
    };

    // The HTTP status code and the body of GET path, 0 when the server
    // closed the connection without an answer; throws ClientError when the
    // server cannot be reached or answers something else than HTTP.
    static int fetch(const std::string& host, int port, const std::string& path, std::string& body);
    // The writers of a /status.json text, in the server's order; the detail
    // is the percentage of a working writer, the time left of a reserved
    // one, and the holder when the server shows users. Throws ClientError
    // for a text that is not JSON.
    static std::vector<Writer> writers(const std::string& json);
};
