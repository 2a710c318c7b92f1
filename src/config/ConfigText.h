// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class Config;

// The text of a configuration file made from the values in force: seven
// sections of name=value lines, or the same as an HTML listing for the
// configuration page. createConfigFile writes it as the default
// configuration file when there is none.
class ConfigText {
public:
    // The seven sections, "# 1. Features" to "# 7. Options", in the file
    // form.
    static std::string writeConfigText(const Config& config, bool htmlForm = false);
    // Writes the default configuration file (created with mode 0644 when
    // missing, not truncated) and gives it to the daemon user and group.
    // Throws "Cannot create configFile " + path.
    static void createConfigFile(const Config& config);

    // Shown in the commented-out eMailOnError line while no address is set.
    static constexpr const char* kPlaceholderAddress = "admin@localhost";

private:
    ConfigText(const Config& config, bool htmlForm) : config_(config), html_(htmlForm) {}
    void heading(const char* title);
    void line(const std::string& name, const std::string& value);
    void item(const char* name);
    void tool(const char* itemName, const char* tool);
    void flag(const char* name, bool value);
    void number(const char* name, int value);
    void features();
    void server();
    void directories();
    void cache();
    void drives();
    void programs();
    void options();

    const Config& config_;
    bool html_;
    std::string text_;
};
