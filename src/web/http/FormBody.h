// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

// The body of a configuration form post decoded into one name=value line
// per field: "&" ends a field, "+" is a blank, "%" and two hexadecimal
// digits is that byte; a byte of 128 or more becomes "_", and a CR (a CR LF
// pair counts once) is a line end, so no value holds a line end.
class FormBody {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    static std::string decode(const std::string& body);
    // The same body as name and value pairs in their order, by the same
    // byte rules, but a line end stays within its value (a text field's
    // lines); a field without "=" is left out.
    static Fields fields(const std::string& body);
};
