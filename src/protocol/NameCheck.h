#pragma once

#include <string>

// The check every name argument of a command passes: no path component may
// be "..", so no name leads out of the directory it is meant for.
class NameCheck {
public:
    // Throws Exception* "file name contains /../".
    static void check(const std::string& name);
    static bool hasParentComponent(const std::string& name);
};
