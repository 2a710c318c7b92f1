// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "core/Object.h"
#include "core/String.h"

// An error with a message, a hint (empty unless set; a configuration
// fault carries a help-page path or an HTML fragment as its hint) and a
// kind. The message is for people; code that decides what to do about an
// error asks for its kind, which the thrower sets.
// Thrown as a pointer; whoever catches it owns it and takes it over at once:
//   catch (Exception* e) { ExceptionPtr owned(e); ... }
class Exception : public Object {
public:
    enum class Kind {
        GENERAL,
        TIMEOUT,                // a wait for a tool or a peer ran out of time
        RESTART_WITHOUT_MULTI,  // the disc has no room for a later session
        POWER_CALIBRATION,      // the writer failed its power calibration
        DRIVE_NOT_OPENED,       // the writer tool could not open the drive (it may next time)
        CONNECTION_CLOSED,      // the peer ended an encrypted connection
        WRONG_PASSWORD,         // a password given to log in was refused
    };

    // printf-style; the message is cut at 4,095 characters.
    explicit Exception(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Two C texts are a format and its argument, as above; a message with a
    // hint is made from two Strings.
    Exception(const char* format, const char* argument) __attribute__((format(printf, 2, 0)));
    Exception(const String& message, const String& hint);
    // A message of the kind given, taken as it is.
    Exception(Kind kind, const char* message);
    ~Exception() override = default;

    const String& getMessage() const { return message_; }
    const String& getHint() const { return hint_; }
    const char* message() const { return message_.cText(); }
    const char* hint() const { return hint_.cText(); }
    void setHint(const String& hint) { hint_ = hint; }
    Kind kind() const { return kind_; }
    bool is(Kind kind) const { return kind_ == kind; }

    bool instanceOf(const char* className) const override;
    String* toString() const override;

protected:
    struct Plain {};
    Exception(Plain, const char* message);

private:
    String message_;
    String hint_;
    Kind kind_ = Kind::GENERAL;
};

using ExceptionPtr = std::unique_ptr<Exception>;
