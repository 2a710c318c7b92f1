// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Tells a command line that is in fact the request line of a web browser
// ("POST /config/server.html HTTP/1.1"): a browser that reaches the command
// protocol after its greeting sends its request, headers and form fields
// (a password among them) as if they were commands. Such a line is never a
// command of the protocol: no command word is an HTTP method followed by a
// target and an "HTTP/" version.
class HttpRequestLine {
public:
    // True for METHOD TARGET HTTP/D.D, one blank between the three, the
    // method one of HTTP's (in any case), the line cut at its line end.
    static bool looksLike(const char* line);
};
