// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Object.h"

#include <cstring>

#include "core/String.h"

// Ends the chain of inherited type tests at "Object" and supplies the default text of a value.
bool Object::instanceOf(const char* className) const {
    return className != nullptr && std::strcmp(className, "Object") == 0;
}

String* Object::toString() const {
    return new String("Object");
}
