// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "core/Exception.h"

// Thrown by StringTokenizer::nextToken when no token is left.
class NoSuchElementException : public Exception {
public:
    NoSuchElementException();
    bool instanceOf(const char* className) const override;
};
