// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/MediumTable.h"

#include <cstring>

// With top 16 and every false this accepts 1, 2, 4, 6, 8, 10, 12 and 16; 14 is refused, being
// above 12 and no multiple of 4.
bool MediumTable::EditorSteps::offers(int speed) const {
    if (speed < 1 || speed > top) return false;
    return every || speed <= 2 || (speed <= 12 && speed % 2 == 0) || speed % 4 == 0;
}

// The position comes from the row's address, so this holds only for a row inside kMediumRows,
// never for a copy of one. "CD" at index 0 has column 1.
int MediumTable::Row::speedColumn() const {
    // the drive number comes first
    return static_cast<int>(this - kMediumRows) + 1;
}

int MediumTable::size() {
    return static_cast<int>(std::size(kMediumRows));
}

// The index is not checked; it must be from 0 to size() - 1.
const MediumTable::Row& MediumTable::row(int index) {
    return kMediumRows[index];
}

const MediumTable::Row* MediumTable::byName(const std::string& name) {
    for (const Row& r : kMediumRows)
        if (name == r.name) return &r;
    return nullptr;
}

const MediumTable::Row* MediumTable::byConfigName(const std::string& key) {
    for (const Row& r : kMediumRows)
        if (key == r.configName) return &r;
    return nullptr;
}

const MediumTable::Row* MediumTable::find(const std::string& name) {
    const Row* r = byName(name);
    return r != nullptr ? r : byConfigName(name);
}

const MediumTable::Row* MediumTable::identified(const char* line) {
    const Row* best = nullptr;
    for (const Row& r : kMediumRows) {
        if (r.identification == nullptr || std::strstr(line, r.identification) == nullptr) continue;
        // A line with "DVD-RW" contains both "DVD-R" (5 characters) and "DVD-RW" (6), and the
        // longer wins. On equal length the earlier row stays.
        if (best == nullptr || std::strlen(r.identification) > std::strlen(best->identification)) best = &r;
    }
    return best;
}

// The reading row "CD" is passed over as not writable, so false gives CD-R and true gives CD-RW.
const MediumTable::Row& MediumTable::cd(bool rewritable) {
    for (const Row& r : kMediumRows)
        if (!r.isDvd() && r.writable && r.rewritable == rewritable) return r;
    return kMediumRows[0];
}

std::string MediumTable::clientName(const std::string& name) {
    const Row* r = find(name);
    return r != nullptr ? r->name : name;
}

bool MediumTable::isDvd(const std::string& name) {
    const Row* r = find(name);
    return r != nullptr && r->isDvd();
}

long long MediumTable::dvdCapacity(const std::string& name) {
    const Row* r = find(name);
    return r != nullptr && r->isDvd() ? r->capacityBlocks : kDvdBlocks;
}
