// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Integer.h"

#include <cstring>

#include "core/String.h"

// Adds the class's own name to the inherited type test and renders the held number as a new
// String.
bool Integer::instanceOf(const char* className) const {
    return className != nullptr && (std::strcmp(className, "Integer") == 0 || Object::instanceOf(className));
}

String* Integer::toString() const {
    return new String(String::valueOf(value_));
}
