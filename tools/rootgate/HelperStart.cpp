// SPDX-License-Identifier: GPL-2.0-or-later
#include "HelperStart.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HelperError.h"

// Puts the process into a known state and decides whether a test root may be used. secure()
// repairs the descriptors first, then takes the test root out of the environment before clearing
// it. Only an unprivileged run gets as far as checkedTestRoot().
std::string HelperStart::secure() {
    openStandardDescriptors();
    umask(022);
    const char* value = getenv(kTestRootVariable);
    // Copied before clearenv(), which may invalidate what getenv() returned. Afterwards value is
    // only compared with null, so a variable set to nothing is refused, not taken as unset.
    std::string testRoot = value ? value : "";
    clearenv();
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    if (!value) return "";
    if (privileged())
        throw HelperError(HelperError::kRefused,
                          std::string(kTestRootVariable) + " is not accepted in a privileged run");
    return checkedTestRoot(testRoot);
}

bool HelperStart::privileged() {
    // Real user root counts as privileged even without setuid; AT_SECURE also covers file
    // capabilities, which leave the ids equal.
    return getuid() == 0 || geteuid() != getuid() || getegid() != getgid() || getauxval(AT_SECURE) != 0;
}

void HelperStart::openStandardDescriptors() {
    // A caller may start us with 0, 1 or 2 closed; the next file we open
    // must not become our standard output by accident.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        int null = open("/dev/null", O_RDWR);
        if (null == -1) _exit(HelperError::kFailed);
        if (null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

std::string HelperStart::checkedTestRoot(const std::string& value) {
    // "/tmp/t//" becomes "/tmp/t", while "//" shrinks to "/" and is refused below.
    std::string root = value;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    struct stat st;
    if (root.empty() || root[0] != '/' || root == "/" || root.find("/..") != std::string::npos ||
        stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw HelperError(HelperError::kRefused,
                          std::string(kTestRootVariable) + " must name an existing directory: " + value);
    return root;
}
