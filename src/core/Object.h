// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class String;

// Root of the value classes. A value answers a type test by class name and
// renders itself as a new String, which the caller owns.
class Object {
public:
    virtual ~Object() = default;
    // True for the class's own name and for "Object".
    virtual bool instanceOf(const char* className) const;
    // A new String the caller owns.
    virtual String* toString() const;
};
