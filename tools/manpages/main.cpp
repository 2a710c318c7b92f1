// SPDX-License-Identifier: GPL-2.0-or-later
// spindrake-configman MEANINGS TEMPLATE OUT: writes spindrake-config(5)
// from the item table of a configuration made with the built-in defaults.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ConfigManPage.h"
#include "config/Config.h"

namespace {

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MEANINGS TEMPLATE OUT\n", argv[0]);
        return 2;
    }
    // The defaults as an installation without these variables has them.
    for (const char* variable : {"CONFIGDIR", "SpindrakeConfig", "BINDIR", "TOOLSDIR", "LOGDIR", "SPOOLDIR",
                                 "PROJECTSDIR", "EXPORTDIR", "HTTPDIR"})
        ::unsetenv(variable);
    try {
        Config config;
        std::string page = ConfigManPage::render(config, ConfigManPage::parseMeanings(readFile(argv[1])),
                                                 readFile(argv[2]));
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out << page;
        if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
