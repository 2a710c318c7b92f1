// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "core/Object.h"

// One 32-bit signed integer, as held by an Integer configuration item.
class Integer : public Object {
public:
    explicit Integer(int32_t value = 0) : value_(value) {}
    int32_t intValue() const { return value_; }
    void set(int32_t value) { value_ = value; }
    bool instanceOf(const char* className) const override;
    // The decimal number.
    String* toString() const override;

private:
    int32_t value_;
};
