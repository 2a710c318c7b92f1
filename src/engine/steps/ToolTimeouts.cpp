// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/ToolTimeouts.h"

namespace {

// Keeps one process-wide set of tool limits, which current() reads and an Override replaces until
// its destructor restores the earlier set.
ToolTimeouts& inForce() {
    static ToolTimeouts limits;
    return limits;
}

}  // namespace

const ToolTimeouts& ToolTimeouts::current() {
    return inForce();
}

ToolTimeouts::Override::Override(const ToolTimeouts& limits) : before_(inForce()) {
    inForce() = limits;
}

ToolTimeouts::Override::~Override() {
    inForce() = before_;
}
