// SPDX-License-Identifier: GPL-2.0-or-later
#include "GrowisofsArgs.h"

#include "ArgumentValue.h"
#include "core/Exception.h"

void GrowisofsArgs::parse(const std::vector<std::string>& arguments) {
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string& a = arguments[i];
        std::string value;
        if (a == "-Z" || a == "-M") {
            if (i + 1 >= arguments.size()) throw new Exception("%s needs a device", a.c_str());
            // The increment consumes the device as well, so the loop does not take it for an image
            // tool option.
            target(a == "-M", arguments[++i]);
        } else if ((a.compare(0, 2, "-Z") == 0 || a.compare(0, 2, "-M") == 0) && a.size() > 2 && a[2] == '/') {
            // The joined form needs a slash: "-Z/dev/dvd" gives "/dev/dvd", while other words
            // starting with -Z or -M go on to the image tool.
            target(a[1] == 'M', a.substr(2));
        } else if (a == "-dry-run") {
            dryRun = true;
        } else if (a == "-overburn") {
            overburn = true;
        } else if (a == "-dvd-compat") {
            dvdCompat = true;
        } else if (ArgumentValue::keyValue(a, "-speed", value)) {
            speed = static_cast<int>(ArgumentValue::number(a, value, 1, 99));
        } else if (a == "-use-the-force-luke") {
            continue;
        } else if (ArgumentValue::keyValue(a, "-use-the-force-luke", value)) {
            force(value);
        } else {
            imageArgs.push_back(a);
        }
    }
    if (device.empty()) throw new Exception("no -Z or -M option: nothing to write to");
    if (hasSource && !imageArgs.empty()) {
        throw new Exception("-Z %s=%s takes no image tool options", device.c_str(), source.c_str());
    }
    if (!hasSource && imageArgs.empty()) throw new Exception("no image tool options: nothing to write");
}

void GrowisofsArgs::target(bool isMerge, const std::string& text) {
    if (!device.empty()) throw new Exception("-Z or -M may be given only once");
    merge = isMerge;
    std::string::size_type equals = text.find('=');
    // Splits at the first '=' only, so "/dev/dvd=/a=b.iso" gives the source "/a=b.iso". Without
    // one, equals is npos and substr() takes the whole text.
    device = text.substr(0, equals);
    if (equals != std::string::npos) {
        if (merge) throw new Exception("-M %s cannot take a source after '='", text.c_str());
        source = text.substr(equals + 1);
        hasSource = true;
        if (source.empty()) throw new Exception("no source after '=' in %s", text.c_str());
    }
    if (device.empty()) throw new Exception("no device given to -%c", merge ? 'M' : 'Z');
}

void GrowisofsArgs::force(const std::string& list) {
    static const char* const known[] = {"notray", "tty", "dao", "noload", "wrvfy", "4gms", "null"};
    std::string::size_type from = 0;
    // The bound includes size() so that an empty last item is still seen: "dao," yields "dao" and
    // then "", which is refused as unknown.
    while (from <= list.size()) {
        std::string::size_type at = list.find(',', from);
        std::string item = list.substr(from, at == std::string::npos ? std::string::npos : at - from);
        bool ok = false;
        for (const char* name : known) ok = ok || item == name;
        if (!ok) throw new Exception("unknown -use-the-force-luke option: %s", item.c_str());
        forceOptions.push_back(item);
        if (at == std::string::npos) break;
        from = at + 1;
    }
}

bool GrowisofsArgs::forced(const char* option) const {
    for (const std::string& item : forceOptions) {
        if (item == option) return true;
    }
    return false;
}
