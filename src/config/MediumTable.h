// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <iterator>
#include <string>

// One row per kind of medium the server knows: its names, what the tools
// report of it, its family, its size and where its speed is kept. Every
// list of media (the per-device keys, the media a writer writes, the queue
// columns, the DVD media of the greeting, the editor's speed selections,
// the identification of a disc) is read from here, so a new medium is one
// row. The rows are in the order of the per-device speed columns (after
// the drive number), which is also the order of every list built from
// them. Constant data; any thread may read it.
class MediumTable {
public:
    enum class Family { CD, DVD };

    // The speeds the configuration editor offers for a column: every
    // number up to top, or 1, 2, the even numbers up to 12 and then the
    // multiples of 4 up to top.
    struct EditorSteps {
        int top;
        bool every;
        bool offers(int speed) const;
    };

    struct Row {
        // The name clients and the writer lists use ("DVD+R DL"); the
        // canonical one.
        const char* name;
        // The per-device key of the configuration ("DVD+R_DL"), which is
        // also the type the identification gives the disc.
        const char* configName;
        // The text of the DVD identifier's "Mounted Media:" line that names
        // the medium; null for CDs (their ATIP says CD-R or CD-RW).
        const char* identification;
        // The capability report's text that creates the key at detection
        // (null: not created by detection), and the speed it gets then.
        const char* capability;
        int detectedSpeed;
        Family family;
        // False for the reading columns "CD" and "DVD": no medium is
        // written as such.
        bool writable;
        bool rewritable;
        // A blank disc is formatted before it is written, and blanked by
        // the DVD writer tool.
        bool formatted;
        int layers;
        long long capacityBlocks;  // 2,048-byte blocks
        int editorColumn;          // position among the editor's speed selections
        EditorSteps editorSteps;

        // Index in a device record's speeds.
        int speedColumn() const;
        bool isDvd() const { return family == Family::DVD; }
    };

    static constexpr long long kCdBlocks = 360000;            // 80 minutes; the ATIP tells a disc's own
    static constexpr long long kDvdBlocks = 2295104;          // 4,700,372,992 bytes
    static constexpr long long kDoubleLayerBlocks = 4173824;  // 8,547,991,552 bytes
    static constexpr EditorSteps kCdSteps{64, false};
    static constexpr EditorSteps kDvdReadSteps{32, false};
    static constexpr EditorSteps kDvdSteps{16, false};
    static constexpr EditorSteps kDvdRamSteps{8, true};

    static int size();
    static const Row& row(int index);
    // The row of either spelling, null for a name that is no medium.
    static const Row* find(const std::string& name);
    // The row of the clients' name only (the writer lists and queues).
    static const Row* byName(const std::string& name);
    // The row of the configuration key only.
    static const Row* byConfigName(const std::string& key);
    // The row whose identification text line contains, the longest match
    // first (so "DVD-RW" is not taken for "DVD-R"); null for none.
    static const Row* identified(const char* line);
    // The written CD medium whose rewritable flag the ATIP gave.
    static const Row& cd(bool rewritable);
    // The clients' spelling of name, or name itself when it is no medium.
    static std::string clientName(const std::string& name);
    // True for a name of the DVD family; any other text counts as a CD.
    static bool isDvd(const std::string& name);
    // Blocks of the medium named; a DVD that is not named as one of the
    // rows is taken to be a single-layer one.
    static long long dvdCapacity(const std::string& name);
};

// The rows, in the order of the speed columns. Fields: name, configName,
// identification, capability, detectedSpeed, family, writable,
// rewritable, formatted, layers, capacityBlocks, editorColumn, editorSteps.
inline constexpr MediumTable::Row kMediumRows[] = {
    {"CD", "CD", nullptr, nullptr, 16, MediumTable::Family::CD, false, false, false, 1, MediumTable::kCdBlocks, 0,
     MediumTable::kCdSteps},
    {"CD-R", "CD-R", nullptr, "Does write CD-R ", 8, MediumTable::Family::CD, true, false, false, 1,
     MediumTable::kCdBlocks, 1, MediumTable::kCdSteps},
    {"CD-RW", "CD-RW", nullptr, "Does write CD-RW", 4, MediumTable::Family::CD, true, true, false, 1,
     MediumTable::kCdBlocks, 2, MediumTable::kCdSteps},
    {"DVD", "DVD", nullptr, "Does read DVD", 4, MediumTable::Family::DVD, false, false, false, 1,
     MediumTable::kDvdBlocks, 3, MediumTable::kDvdReadSteps},
    {"DVD-R", "DVD-R", "DVD-R", "Does write DVD-R ", 2, MediumTable::Family::DVD, true, false, false, 1,
     MediumTable::kDvdBlocks, 4, MediumTable::kDvdSteps},
    {"DVD-RW", "DVD-RW", "DVD-RW", "Does write DVD-R ", 2, MediumTable::Family::DVD, true, true, true, 1,
     MediumTable::kDvdBlocks, 5, MediumTable::kDvdSteps},
    {"DVD+R", "DVD+R", "1Bh, DVD+R", "DVD+", 2, MediumTable::Family::DVD, true, false, false, 1,
     MediumTable::kDvdBlocks, 6, MediumTable::kDvdSteps},
    {"DVD+RW", "DVD+RW", "1Ah, DVD+RW", "DVD+", 2, MediumTable::Family::DVD, true, true, true, 1,
     MediumTable::kDvdBlocks, 8, MediumTable::kDvdSteps},
    {"DVD-RAM", "DVD-RAM", "DVD-RAM", "Does write DVD-RAM ", 2, MediumTable::Family::DVD, true, true, false, 1,
     MediumTable::kDvdBlocks, 9, MediumTable::kDvdRamSteps},
    {"DVD+R DL", "DVD+R_DL", "2Bh, DVD+R D", nullptr, 0, MediumTable::Family::DVD, true, false, false, 2,
     MediumTable::kDoubleLayerBlocks, 7, MediumTable::kDvdSteps},
};
