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
    ChildRegistry::Contents contents;
    if (!ChildRegistry::parse(text, contents)) return 0;
    std::string written = ChildRegistry::format(contents);
    ChildRegistry::Contents again;
    if (!ChildRegistry::parse(written, again) || again.records.size() != contents.records.size()) std::abort();
    if (ChildRegistry::format(again) != written) std::abort();
    return 0;
}
