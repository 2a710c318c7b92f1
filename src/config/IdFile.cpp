// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/IdFile.h"

#include <cstdio>
#include <cstdlib>

#include "config/ValueParser.h"
#include "core/Exception.h"
#include "core/ScopedFile.h"

namespace {

// getline's buffer, freed also when a visit throws.
struct LineBuffer {
    // getline allocates and enlarges data with malloc, so it must go back through free; a null
    // pointer, when no line was ever read, is harmless there.
    ~LineBuffer() { std::free(data); }
    char* data = nullptr;
    size_t capacity = 0;
};

// Calls visit(name, idField) for every line with three fields until it
// returns true; gives that result.
template <typename Visit>
bool eachLine(const std::string& path, Visit visit) {
    ScopedFile file(path.c_str(), "r");
    if (!file) return false;
    LineBuffer buffer;
    ssize_t n;
    while ((n = ::getline(&buffer.data, &buffer.capacity, file.get())) >= 0) {
        std::string line(buffer.data, static_cast<size_t>(n));
        // The last line of a file may lack its newline, so it is removed only when present; left
        // in, it would end up in a third field that closes the line.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        std::string name, idField;
        if (IdFile::splitLine(line, &name, &idField) && visit(name, idField)) return true;
    }
    return false;
}

}  // namespace

bool IdFile::splitLine(const std::string& line, std::string* name, std::string* idField) {
    size_t first = line.find(':');
    if (first == std::string::npos) return false;
    size_t second = line.find(':', first + 1);
    if (second == std::string::npos) return false;
    // In "disk:x:6:ann" the colons are at 4, 6 and 8, giving "disk" and the 8 - 6 - 1 = 1
    // character "6". Without a third colon the field runs to the end of the line.
    size_t third = line.find(':', second + 1);
    *name = line.substr(0, first);
    *idField = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    return true;
}

bool IdFile::findId(const std::string& name, int* id) const {
    return eachLine(path_, [&](const std::string& lineName, const std::string& idField) {
        if (lineName != name) return false;
        *id = ValueParser::parseInteger(idField.c_str());
        return true;
    });
}

bool IdFile::findName(int id, std::string* name) const {
    return eachLine(path_, [&](const std::string& lineName, const std::string& idField) {
        try {
            // Unlike in findId, a malformed number only disqualifies its own line, so one bad
            // entry does not hide the names after it.
            if (ValueParser::parseInteger(idField.c_str()) != id) return false;
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            return false;
        }
        *name = lineName;
        return true;
    });
}
