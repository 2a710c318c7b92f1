// SPDX-License-Identifier: GPL-2.0-or-later
#include "ReadcdArgs.h"

#include <cstdio>

#include "ArgumentValue.h"
#include "core/Exception.h"

// Turns the argument list into the public fields in one pass, testing each argument against the
// known keys and flags in turn. A repeated option overwrites the earlier value, while each -v adds
// one to verbose. Fields whose option is absent keep their defaults, and whether a device or file
// was given at all is left to the caller.
void ReadcdArgs::parse(const std::vector<std::string>& arguments) {
    for (const std::string& a : arguments) {
        std::string value;
        if (ArgumentValue::keyValue(a, "dev", value)) {
            device = value;
        } else if (ArgumentValue::keyValue(a, "f", value)) {
            if (value.empty()) throw new Exception("Bad Option: %s.", a.c_str());
            file = value;
        } else if (ArgumentValue::keyValue(a, "speed", value)) {
            speed = static_cast<int>(ArgumentValue::number(a, value, 0, 999));
        } else if (ArgumentValue::keyValue(a, "sectors", value)) {
            // "sectors=16-32" gives first 16 and end 32, so 16 blocks. Equal numbers pass as an
            // empty range; a missing dash or a falling range is refused.
            std::string::size_type dash = value.find('-');
            if (dash == std::string::npos) throw new Exception("Bad sector range in option: %s.", a.c_str());
            first = ArgumentValue::number(a, value.substr(0, dash), 0, 100000000);
            end = ArgumentValue::number(a, value.substr(dash + 1), 0, 100000000);
            if (end < first) throw new Exception("Bad sector range in option: %s.", a.c_str());
        } else if (ArgumentValue::keyValue(a, "retries", value) || ArgumentValue::keyValue(a, "timeout", value)) {
            // The number is checked against its range and then dropped, as nothing here uses it.
            ArgumentValue::number(a, value, 0, 100000);
        } else if (ArgumentValue::keyValue(a, "ts", value)) {
            ArgumentValue::size(a, value);
        } else if (a == "-noerror") {
            noError = true;
        } else if (a == "-v" || a == "-verbose") {
            verbose++;
        } else if (a == "-s" || a == "-silent" || a == "-nocorr") {
            // accepted; a virtual medium has nothing to correct
        } else if (a == "-version") {
            version = true;
        } else if (a == "-help") {
            help = true;
        } else {
            throw new Exception("Bad Option: %s.", a.c_str());
        }
    }
}
