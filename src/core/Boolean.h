// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "core/Object.h"

// One truth value, as held by a Boolean configuration item.
class Boolean : public Object {
public:
    explicit Boolean(bool value = false) : value_(value) {}
    bool booleanValue() const { return value_; }
    void set(bool value) { value_ = value; }
    bool instanceOf(const char* className) const override;
    // "true" or "false".
    String* toString() const override;

private:
    bool value_;
};
