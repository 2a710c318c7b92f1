// SPDX-License-Identifier: GPL-2.0-or-later
// The plain ISO 9660 names the verifier expects, against the names the real
// image tool wrote (tests/tools/data/plain-names.txt, made by
// capture-plain-names.py with the options the server passes).
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "PlainIsoName.h"

namespace {

struct Record {
    bool directory;
    std::string name, identifier;
};

std::vector<Record> captured() {
    std::ifstream in(SPINDRAKE_SOURCE_DIR "/tests/tools/data/plain-names.txt", std::ios::binary);
    std::vector<Record> records;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t first = line.find('\t'), second = line.rfind('\t');
        if (first == std::string::npos || first == second) {
            ADD_FAILURE() << "bad line: " << line;
            continue;
        }
        records.push_back(
            {line.compare(0, first, "directory") == 0, line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return records;
}

}  // namespace

// Every name that no other name of its directory maps alike gets exactly
// the image tool's identifier; of those that do, one gets it and the others
// a numbered form of it.
TEST(PlainIsoName, GivesTheImageToolsNames) {
    std::vector<Record> records = captured();
    ASSERT_GT(records.size(), 50u);
    std::map<std::string, std::vector<const Record*>> alike;
    for (const Record& r : records) alike[PlainIsoName::of(r.name, r.directory)].push_back(&r);
    for (const auto& [mapped, group] : alike) {
        int exact = 0;
        for (const Record* r : group) {
            SCOPED_TRACE(r->name);
            if (r->identifier == mapped) {
                exact++;
                continue;
            }
            EXPECT_GT(group.size(), 1u) << "the tool wrote " << r->identifier << ", expected " << mapped;
            EXPECT_TRUE(PlainIsoName::numberedForm(PlainIsoName::readable(r->identifier), PlainIsoName::readable(mapped)))
                << r->identifier << " is no numbered form of " << mapped;
        }
        EXPECT_EQ(exact, 1) << mapped;
    }
}

TEST(PlainIsoName, ReadableNamesAndNumberedForms) {
    struct Case {
        const char* identifier;
        const char* readable;
    } cases[] = {{"MY_FILE.TXT;1", "MY_FILE.TXT"}, {"NOEXT.;1", "NOEXT"}, {"SUB_DIR", "SUB_DIR"}, {"DIR.", "DIR"}};
    for (const Case& c : cases) EXPECT_EQ(PlainIsoName::readable(c.identifier), c.readable);

    EXPECT_TRUE(PlainIsoName::numberedForm("A_B000.TXT", "A_B.TXT"));
    EXPECT_TRUE(PlainIsoName::numberedForm("ABCDEFGHIJKLMNOPQRSTUVWX001.TXT", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0.TXT"));
    EXPECT_TRUE(PlainIsoName::numberedForm("D_1001", "D_1"));
    for (const char* other : {"A_B.TXT", "A_B00.TXT", "A_BX00.TXT", "A_C000.TXT", "A_B000.DOC", "A_B000", "000.TXT1"})
        EXPECT_FALSE(PlainIsoName::numberedForm(other, "A_B.TXT")) << other;
}
