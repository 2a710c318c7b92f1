// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>

#include "core/Exception.h"

// What the Exception* that fn throws says and is (taken over and deleted);
// "<no exception>" of the kind GENERAL when nothing is thrown.
struct Thrown {
    std::string message;
    Exception::Kind kind;
};

inline Thrown thrownBy(const std::function<void()>& fn) {
    try {
        fn();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return {owned->message(), owned->kind()};
    }
    return {"<no exception>", Exception::Kind::GENERAL};
}

// The message alone.
inline std::string thrownMessage(const std::function<void()>& fn) {
    return thrownBy(fn).message;
}
