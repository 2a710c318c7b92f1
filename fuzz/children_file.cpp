// SPDX-License-Identifier: GPL-2.0-or-later
// The daemon's children file and the /proc stat lines it is checked
// against: records that parse are written out in a form that reads back to
// the same records.
#include <cstdlib>

#include "FuzzText.h"
#include "core/ChildRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText::of(data, size);
    ChildRegistry::ProcessFacts facts;
    if (ChildRegistry::parseStat(text, facts)) ChildRegistry::shortName(facts.name);
    std::string boot;
    std::vector<ChildRegistry::Record> records;
    if (!ChildRegistry::parse(text, boot, records) || boot.find('\n') != std::string::npos) return 0;
    for (const ChildRegistry::Record& r : records)
        if (r.program.find('\n') != std::string::npos) return 0;
    std::string written = ChildRegistry::format(boot, records);
    std::string again;
    std::vector<ChildRegistry::Record> read;
    if (!ChildRegistry::parse(written, again, read) || again != boot || read.size() != records.size()) std::abort();
    if (ChildRegistry::format(again, read) != written) std::abort();
    return 0;
}
