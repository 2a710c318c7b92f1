// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Boolean.h"

#include <cstring>

#include "core/String.h"

// Matches its own class name or whatever Object accepts, with null matching nothing, and renders
// the value as text.
bool Boolean::instanceOf(const char* className) const {
    return className != nullptr && (std::strcmp(className, "Boolean") == 0 || Object::instanceOf(className));
}

String* Boolean::toString() const {
    return new String(value_ ? "true" : "false");
}
