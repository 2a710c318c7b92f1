// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/NoSuchElementException.h"

#include <cstring>

// Passes its own name to the base class as the text, and adds that name to the inherited type
// test.
NoSuchElementException::NoSuchElementException() : Exception(Plain{}, "NoSuchElementException") {}

bool NoSuchElementException::instanceOf(const char* className) const {
    return className != nullptr &&
           (std::strcmp(className, "NoSuchElementException") == 0 || Exception::instanceOf(className));
}
