// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The reason behind a refusal of the server, in words: what is off on the
// server or wrong with the disc, and what turns it on or mends it. The
// server's own text stays as it is; this is said after it. A plain
// function over the error text.
class Refusals {
public:
    // error: "command: ERR text" as the client reports it; "" when the
    // client knows no more than the server said.
    static std::string explain(const std::string& error);
    // The text for an item of the server's configuration that is off.
    static std::string itemOff(const std::string& what, const std::string& item);
};
