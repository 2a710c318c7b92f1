// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "config/DeviceRecord.h"
#include "config/DeviceToolText.h"
#include "config/MediumTable.h"

// Every row of the medium table against the facts the rest of the server
// takes from it: a row that is wrong in one column shows here.

namespace {

using Row = MediumTable::Row;

TEST(MediumTable, EveryRowsNamesRoundTrip) {
    std::set<std::string> names;
    for (int i = 0; i < MediumTable::size(); ++i) {
        const Row& r = MediumTable::row(i);
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(names.insert(r.name).second) << "a name twice";
        EXPECT_EQ(MediumTable::byName(r.name), &r);
        EXPECT_EQ(MediumTable::byConfigName(r.configName), &r);
        EXPECT_EQ(MediumTable::find(r.name), &r);
        EXPECT_EQ(MediumTable::find(r.configName), &r);
        EXPECT_EQ(MediumTable::clientName(r.configName), r.name);
        // the speed column is the per-device key of the configuration
        EXPECT_EQ(r.speedColumn(), i + 1);
        EXPECT_STREQ(DeviceRecord::keyName(r.speedColumn()), r.configName);
        EXPECT_EQ(DeviceToolText::keyIndex(r.configName), r.speedColumn());
    }
    EXPECT_EQ(DeviceRecord::kKeys, MediumTable::size() + 1);
    EXPECT_STREQ(DeviceRecord::keyName(0), "no");
    // only the double layer has two spellings, and either finds it
    EXPECT_EQ(MediumTable::find("DVD+R_DL"), MediumTable::find("DVD+R DL"));
    EXPECT_EQ(MediumTable::byName("DVD+R_DL"), nullptr);
    EXPECT_EQ(MediumTable::find("DVD+R D"), nullptr);
    EXPECT_EQ(MediumTable::clientName("LS-120"), "LS-120");
}

// The family alone decides which tool writes (the DVD writer tool for a
// DVD, the CD recorder otherwise) and how the disc is identified.
TEST(MediumTable, TheFamilyDecidesTheWriterAndTheIdentification) {
    for (int i = 0; i < MediumTable::size(); ++i) {
        const Row& r = MediumTable::row(i);
        SCOPED_TRACE(r.name);
        bool dvd = r.family == MediumTable::Family::DVD;
        EXPECT_EQ(r.isDvd(), dvd);
        EXPECT_EQ(MediumTable::isDvd(r.name), dvd);
        EXPECT_EQ(MediumTable::isDvd(r.configName), dvd);
        // a written DVD is named by the DVD identifier, a CD by its ATIP
        EXPECT_EQ(r.identification != nullptr, dvd && r.writable);
        if (r.identification != nullptr) {
            std::string line = std::string("Mounted Media: ") + r.identification + " Sequential";
            EXPECT_EQ(MediumTable::identified(line.c_str()), &r) << line;
        }
        if (!dvd && r.writable) {
            EXPECT_EQ(&MediumTable::cd(r.rewritable), &r);
        }
        // only a rewritable DVD is formatted
        if (r.formatted) {
            EXPECT_TRUE(dvd && r.rewritable);
        }
    }
    EXPECT_FALSE(MediumTable::isDvd(""));
    EXPECT_EQ(MediumTable::identified("Mounted Media: 8h, CD-ROM"), nullptr);
    EXPECT_EQ(MediumTable::identified("Mounted Media: 13h, DVD-RW Restricted Overwrite"),
              MediumTable::byName("DVD-RW"));
}

TEST(MediumTable, CapacitiesArePositiveAndGrowWithTheLayers) {
    for (int i = 0; i < MediumTable::size(); ++i) {
        const Row& a = MediumTable::row(i);
        SCOPED_TRACE(a.name);
        EXPECT_GT(a.capacityBlocks, 0);
        EXPECT_GE(a.layers, 1);
        if (a.isDvd()) {
            EXPECT_EQ(MediumTable::dvdCapacity(a.configName), a.capacityBlocks);
        }
        for (int j = 0; j < MediumTable::size(); ++j) {
            const Row& b = MediumTable::row(j);
            if (a.family != b.family) continue;
            if (a.layers < b.layers) {
                EXPECT_LT(a.capacityBlocks, b.capacityBlocks) << b.name;
            }
            if (a.layers == b.layers) {
                EXPECT_EQ(a.capacityBlocks, b.capacityBlocks) << b.name;
            }
        }
    }
    EXPECT_EQ(MediumTable::dvdCapacity("DVD+R DL"), 4173824);
    EXPECT_EQ(MediumTable::dvdCapacity("DVD+R"), 2295104);
    EXPECT_EQ(MediumTable::dvdCapacity("CD-R"), 2295104) << "what no row names as a DVD is a single-layer DVD";
}

// Each speed column has one place among the editor's selections, and its
// steps offer the speed detection gives it.
TEST(MediumTable, EditorStepsMatchTheSpeedColumns) {
    std::set<int> columns;
    for (int i = 0; i < MediumTable::size(); ++i) {
        const Row& r = MediumTable::row(i);
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(columns.insert(r.editorColumn).second) << "an editor column twice";
        EXPECT_GE(r.editorColumn, 0);
        EXPECT_LT(r.editorColumn, MediumTable::size());
        EXPECT_FALSE(r.editorSteps.offers(0));
        EXPECT_TRUE(r.editorSteps.offers(1));
        EXPECT_FALSE(r.editorSteps.offers(r.editorSteps.top + 1));
        if (r.detectedSpeed > 0) {
            EXPECT_TRUE(r.editorSteps.offers(r.detectedSpeed));
        }
        if (r.capability != nullptr) {
            EXPECT_GT(r.detectedSpeed, 0);
        }
        // a DVD is written no faster than 16x; only CDs go up to 64x
        if (r.isDvd() && r.writable) {
            EXPECT_LE(r.editorSteps.top, 16);
        }
        if (!r.isDvd()) {
            EXPECT_EQ(r.editorSteps.top, 64);
        }
    }
}

}  // namespace
