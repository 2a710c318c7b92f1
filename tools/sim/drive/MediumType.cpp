// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/MediumType.h"

// Holds the one table of disc kinds and looks them up by exact name. The table is built on first
// use and never changes, so pointers from find() stay valid for the rest of the run and can be
// compared or stored.
const std::vector<MediumType>& MediumType::all() {
    static const std::vector<MediumType> table = {
        {"CD-R", false, false, false, 359849, "9h, CD-R", "Short strategy type (Phthalocyanine or similar)"},
        {"CD-RW", false, true, false, 359849, "Ah, CD-RW", "Phase change"},
        {"DVD-R", true, false, false, 2298496, "11h, DVD-R Sequential", "DVD-R"},
        // Sequential until formatted; DriveState::profileName gives the other mode.
        {"DVD-RW", true, true, false, 2298496, "14h, DVD-RW Sequential", "DVD-RW"},
        {"DVD+R", true, false, false, 2295104, "1Bh, DVD+R", "DVD+R"},
        {"DVD+RW", true, true, true, 2295104, "1Ah, DVD+RW", "DVD+RW"},
        {"DVD-RAM", true, true, true, 2236704, "12h, DVD-RAM", "DVD-RAM"},
        {"DVD+R_DL", true, false, false, 4173824, "2Bh, DVD+R Double Layer", "DVD+R/DL"},
    };
    return table;
}

const MediumType* MediumType::find(const std::string& name) {
    for (const MediumType& type : all()) {
        if (name == type.name) return &type;
    }
    return nullptr;
}

// Joins the names in table order, so a kind added to the table shows up in error messages by
// itself.
std::string MediumType::names() {
    std::string text;
    for (const MediumType& type : all()) {
        if (!text.empty()) text += ", ";
        text += type.name;
    }
    return text;
}
