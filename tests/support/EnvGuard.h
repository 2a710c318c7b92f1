// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// Sets and unsets environment variables for the life of the object and puts
// the old values back.
class EnvGuard {
public:
    ~EnvGuard() {
        for (auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }
    // Every variable the configuration reads at construction.
    void unsetAll() {
        for (const char* name : {"CONFIGDIR", "SpindrakeConfig", "BINDIR", "TOOLSDIR", "HTTPDIR", "LOGDIR", "SPOOLDIR",
                                 "PROJECTSDIR", "EXPORTDIR"})
            unset(name);
    }

private:
    void remember(const std::string& name) {
        if (saved_.count(name)) return;
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};
