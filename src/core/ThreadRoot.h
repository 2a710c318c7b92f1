// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>

// What the root of a thread (or one turn of a thread's loop) does with
// whatever its work throws: it catches all of it, an Exception* (which it
// deletes), a std::exception such as std::bad_alloc, anything else, so
// that a failure ends only that work (one connection, one worker's copy,
// one status request) and never the daemon. Thread runs every thread's
// run() through it; loops that must go on catch per turn.
class ThreadRoot {
public:
    struct Failure {
        bool exception = false;  // an Exception*, not a std::exception or another kind
        std::string text;        // its message, what(), or "unknown exception"

        // The log's form: "Exception: " + message, or "Catched: " + text.
        std::string logLine() const;
    };

    // Runs work; what it threw, nothing when it returned.
    static std::optional<Failure> run(const std::function<void()>& work);
    // Runs work; an Exception* passes as it is, anything else is thrown on
    // as an Exception* with its text, for code that handles only those.
    static void asException(const std::function<void()>& work);
};
