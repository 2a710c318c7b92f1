// SPDX-License-Identifier: GPL-2.0-or-later
// The virtual drive's state file: a state that parses and validates must
// be written out in a form that reads back to the same text.
#include <cstdlib>

#include "FuzzText.h"
#include "core/Exception.h"
#include "drive/DriveState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DriveState state;
    try {
        state.parse(FuzzText::of(data, size), "state");
        state.validate();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return 0;
    }
    std::string text = state.format();
    DriveState again;
    try {
        again.parse(text, "written state");
        again.validate();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        std::abort();
    }
    if (again.format() != text) std::abort();
    state.sessionCount();
    state.nextWritable();
    return 0;
}
