// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The cancel marker "/tmp/KVXcancel-" + this process's id: the server
// creates it when it cannot signal the verifier. Seeing it (made by the
// verifier's own user or by root), the verifier removes it and stops.
class CancelMarker {
public:
    CancelMarker();
    // A marker left over from an earlier process with the same id is removed.
    void clearStale() const;
    bool raised() const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
