// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// "-listIDEDevices": one line per IDE drive the kernel lists in /proc/ide,
// as "/dev/" + name, its media ("cdrom", "disk" ...) and the first word of
// its driver ("ide-cdrom", "ide-scsi" ...), separated by blanks; "unknown"
// for a field the kernel does not give. Nothing on a kernel without IDE
// drives (every current one: their drives appear as SCSI devices).
class IdeSurvey {
public:
    // procIde: "/proc/ide", below the test root in test mode.
    static std::vector<std::string> lines(const std::string& procIde);

private:
    static bool isDriveName(const std::string& name);
    static std::string firstWord(const std::string& path);
};
