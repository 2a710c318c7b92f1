// SPDX-License-Identifier: GPL-2.0-or-later
#include "ArgumentValue.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/Exception.h"

// Turns the text of tool arguments into checked numbers and byte counts. number() lets only digits
// through to strtol(), so signs, blanks and empty values are refused; size() splits off the unit
// and passes the digits to number(). keyValue() answers a mismatch with false, so callers can try
// one key after another.
long ArgumentValue::number(const std::string& argument, const std::string& value, long min, long max) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
        throw new Exception("Bad number in option: %s.", argument.c_str());
    }
    // strtol() sets errno on overflow but does not clear it, so an older error would look like a
    // bad value.
    errno = 0;
    long n = std::strtol(value.c_str(), nullptr, 10);
    if (errno != 0 || n < min || n > max) {
        throw new Exception("Value out of range (%ld to %ld) in option: %s.", min, max, argument.c_str());
    }
    return n;
}

long long ArgumentValue::size(const std::string& argument, const std::string& value) {
    std::string::size_type digits = value.find_first_not_of("0123456789");
    // Without a unit, digits is npos and the whole text is taken. A lone "k" leaves an empty
    // number, which number() refuses.
    std::string number = value.substr(0, digits);
    std::string unit = digits == std::string::npos ? std::string() : value.substr(digits);
    long long factor = 1;
    if (unit == "s")
        factor = 2048;
    else if (unit == "k" || unit == "K")
        factor = 1024;
    else if (unit == "m" || unit == "M")
        factor = 1024 * 1024;
    else if (unit == "g" || unit == "G")
        factor = 1024LL * 1024 * 1024;
    else if (!unit.empty())
        throw new Exception("Bad size unit in option: %s.", argument.c_str());
    long long n = ArgumentValue::number(argument, number, 0, 1L << 40);
    // Dividing the limit avoids an overflow in the product: for "g" it is 2^42 / 2^30 = 4096, so
    // "4096g" passes and "4097g" throws.
    if (n > (1LL << 42) / factor) throw new Exception("Size too large in option: %s.", argument.c_str());
    return n * factor;
}

bool ArgumentValue::keyValue(const std::string& argument, const char* key, std::string& value) {
    size_t length = std::strlen(key);
    // The length test comes first so that argument[length] exists. "speed=" matches and yields an
    // empty value.
    if (argument.size() <= length || argument.compare(0, length, key) != 0 || argument[length] != '=') return false;
    value = argument.substr(length + 1);
    return true;
}
