// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// One JSON object written member by member, for the client's --json
// output: strings are escaped, numbers and truth values written as they
// are, and an already written object or array may be put in whole.
class JsonLine {
public:
    JsonLine& add(const std::string& name, const std::string& value);
    JsonLine& add(const std::string& name, const char* value) { return add(name, std::string(value)); }
    JsonLine& add(const std::string& name, long long value);
    JsonLine& add(const std::string& name, int value) { return add(name, static_cast<long long>(value)); }
    JsonLine& add(const std::string& name, double value);
    JsonLine& add(const std::string& name, bool value);
    // value is JSON text already (an object, an array, null).
    JsonLine& raw(const std::string& name, const std::string& value);

    std::string text() const { return "{" + members_ + "}"; }
    // Prints the object as one line on standard output and flushes it.
    void print() const;

    static std::string quoted(const std::string& text);

private:
    std::string members_;
};
