// SPDX-License-Identifier: GPL-2.0-or-later
#include "ScsiRescan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "HelperError.h"
#include "core/UniqueFd.h"

namespace {

// Asks each SCSI host for a full scan by writing three wildcards, for channel, target and LUN, to
// its "scan" file. rescan() takes the sorted hosts from hostNames() and tries every one, gathering
// failures instead of stopping at the first. It throws only after the loop, so hosts that worked
// have already been reported.
const char kScanAll[] = "- - -";

}  // namespace

void ScsiRescan::rescan(const std::string& hostClass, FILE* out) {
    int rescanned = 0;
    std::string failures;
    for (const std::string& host : hostNames(hostClass)) {
        std::string scan = hostClass + "/" + host + "/scan";
        UniqueFd fd(open(scan.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        // Sends 5 bytes, without the terminating NUL; a shorter write counts as a failure.
        ssize_t written = fd.valid() ? write(fd.get(), kScanAll, sizeof kScanAll - 1) : -1;
        if (written == static_cast<ssize_t>(sizeof kScanAll - 1)) {
            fprintf(out, "rescanned SCSI %s\n", host.c_str());
            ++rescanned;
            continue;
        }
        // errno is read while fd is still open, before closing it could change the value.
        failures += (failures.empty() ? "" : ", ") + host + " (" + std::strerror(errno) + ")";
    }
    if (!failures.empty()) throw HelperError(HelperError::kFailed, "cannot rescan SCSI " + failures);
    // No hosts, or no class directory, is a success with a message.
    if (rescanned == 0) fprintf(out, "no SCSI hosts to rescan\n");
}

std::vector<std::string> ScsiRescan::hostNames(const std::string& hostClass) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(hostClass.c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            if (isHostName(entry->d_name)) names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    // Text order, so "host10" comes before "host2".
    std::sort(names.begin(), names.end());
    return names;
}

bool ScsiRescan::isHostName(const std::string& name) {
    return name.size() > 4 && name.compare(0, 4, "host") == 0 &&
           std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}
