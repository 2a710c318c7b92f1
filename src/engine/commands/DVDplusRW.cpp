// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/commands/DVDplusRW.h"

#include "config/Config.h"
#include "config/MediumTable.h"
#include "core/Exception.h"
#include "core/Log.h"

DVDplusRW::DVDplusRW(Socket& socket) : Server(socket) {}

DVDplusRW::~DVDplusRW() = default;

std::string DVDplusRW::supportedMedia(const std::vector<WriterQueues::Speeds>& writers) {
    std::string list;
    for (const WriterQueues::Speeds& speeds : writers)
        for (int i = 0; i < MediumTable::size(); ++i) {
            const MediumTable::Row& medium = MediumTable::row(i);
            if (!medium.isDvd() || !medium.writable) continue;
            std::string entry = std::string(medium.name) + ", ";
            if (speeds[medium.speedColumn()] != 0 && list.find(entry) == std::string::npos) list += entry;
        }
    if (list.size() > 2) list.resize(list.size() - 2);
    return list;
}

std::string DVDplusRW::getSupportedMedia() {
    std::string list = supportedMedia(WriterQueues::speedsOf(Config::current()));
    log(5, "getSupportedMedia(): <" + list + ">");
    return list;
}

bool DVDplusRW::listHolds(const std::string& list, const std::string& type) {
    // the comma keeps DVD+R from matching DVD+R DL, and DVD-R DVD-RW
    return (list + ",").find(type + ",") != std::string::npos;
}

void DVDplusRW::checkMedium(const std::string& type) {
    if (!Config::current().getActiveBoolean("DVDSupport")) throw new Exception("%s support disabled!", type.c_str());
    if (!listHolds(getSupportedMedia(), type)) throw new Exception("No %s writer available!", type.c_str());
}
