#pragma once

#include <string>
#include <vector>

#include "support/TempDir.h"

// A temporary root for one daemon under test: configuration, log, spool,
// projects, export and web directories, and the environment that points the
// daemon at them.
class DaemonRoot {
public:
    DaemonRoot() : dir_("daemon") {
        for (const char* d : {"etc", "log", "spool", "projects", "export", "http"}) dir_.mkdir(d);
    }
    const TempDir& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ / name; }
    std::vector<std::string> environment() const {
        return {"CONFIGDIR=" + path("etc"),      "LOGDIR=" + path("log"),       "SPOOLDIR=" + path("spool"),
                "PROJECTSDIR=" + path("projects"), "EXPORTDIR=" + path("export"), "HTTPDIR=" + path("http"),
                "pidFile=" + path("spindrake.pid")};
    }

private:
    TempDir dir_;
};
