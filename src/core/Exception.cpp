// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Exception.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Builds errors from a printf-style format, a finished text, or a message with a hint. The
// formatting constructors share a fixed buffer size, and the C library ends the cut text with a
// zero byte; the others do not interpret percent signs. Without a Kind argument the kind stays
// GENERAL.
Exception::Exception(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    message_ = text;
}

Exception::Exception(const char* format, const char* argument) {
    char text[4096];
    std::snprintf(text, sizeof text, format, argument);
    message_ = text;
}

Exception::Exception(const String& message, const String& hint) : message_(message), hint_(hint) {}

Exception::Exception(Kind kind, const char* message) : message_(message), kind_(kind) {}

Exception::Exception(Plain, const char* message) : message_(message) {}

bool Exception::instanceOf(const char* className) const {
    return className != nullptr && (std::strcmp(className, "Exception") == 0 || Object::instanceOf(className));
}

String* Exception::toString() const {
    return new String(message_);
}
