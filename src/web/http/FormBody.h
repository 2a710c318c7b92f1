// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The body of a configuration form post decoded into one name=value line
// per field: "&" ends a field, "+" is a blank, "%" and two hexadecimal
// digits is that byte; a byte of 128 or more becomes "_", and a CR (a CR LF
// pair counts once) is a line end, so no value holds a line end.
class FormBody {
public:
    static std::string decode(const std::string& body);
};
