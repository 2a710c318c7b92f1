#pragma once

#include <functional>
#include <string>

#include "core/Exception.h"

// The message of the Exception* that fn throws (taken over and deleted),
// or "<no exception>".
inline std::string thrownMessage(const std::function<void()>& fn) {
    try {
        fn();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return owned->message();
    }
    return "<no exception>";
}
