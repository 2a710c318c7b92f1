// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Who holds a writer, as the status lines and the queue listing show it:
// the connection's client user, its peer address and its number. Kept by
// value in the writer table, so a reader on another thread never reaches
// the connection itself, which may end at any moment.
struct WriterHolder {
    std::string user, host;
    int connection = -1;

    bool empty() const { return connection < 0; }
    // "user@host", or "" for nobody.
    std::string label() const { return empty() ? std::string() : user + "@" + host; }
};
