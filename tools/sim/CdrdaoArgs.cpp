// SPDX-License-Identifier: GPL-2.0-or-later
#include "CdrdaoArgs.h"

#include "ArgumentValue.h"
#include "core/Exception.h"

// Walks the arguments once from left to right, keeping the settings a copy needs and consuming the
// values of options without effect. A repeated option overwrites the earlier value, and the
// required parts are checked only after the loop, so their order is free.
void CdrdaoArgs::parse(const std::vector<std::string>& arguments) {
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string& a = arguments[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw new Exception("Missing argument after option '%s'.", a.c_str());
            // Moving the index here makes the loop skip the value: after "--speed" "8" it goes on
            // behind the "8". The reference a still names the option, so error messages stay
            // right.
            return arguments[++i];
        };
        if (a == "--source-device")
            source = value();
        else if (a == "--device")
            device = value();
        else if (a == "--speed")
            speed = static_cast<int>(ArgumentValue::number(a, value(), 0, 999));
        else if (a == "-v")
            ArgumentValue::number(a, value(), 0, 9);
        else if (a == "--buffers" || a == "--paranoia-mode")
            ArgumentValue::number(a, value(), 0, 100000);
        else if (a == "--driver" || a == "--source-driver")
            value();
        else if (a == "--simulate")
            simulate = true;
        else if (a == "-n")
            noPause = true;
        else if (a == "--eject")
            eject = true;
        else if (a == "--overburn")
            overburn = true;
        else if (a == "--on-the-fly" || a == "--fast-toc" || a == "--force" || a == "--reload")
            continue;
        else if (!a.empty() && a[0] != '-' && command.empty())
            command = a;
        else
            throw new Exception("Illegal option or argument: %s", a.c_str());
    }
    // The first word without a dash became the command; a second one has already thrown in the
    // loop.
    if (command.empty()) throw new Exception("No command given.");
    if (command != "copy") throw new Exception("Illegal command: %s", command.c_str());
    if (source.empty() || device.empty()) throw new Exception("copy needs --source-device and --device.");
}
