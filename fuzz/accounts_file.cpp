// SPDX-License-Identifier: GPL-2.0-or-later
// The accounts file, line by line: a line read as an account is written
// back in a form that reads as the same account.
#include <cstdlib>

#include "FuzzText.h"
#include "protocol/Accounts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText::of(data, size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Accounts::Record record, again;
        if (Accounts::parseLine(text.substr(start, end - start), record)) {
            std::string line = Accounts::formatLine(record.userId, record.hash, record.eMail);
            if (!Accounts::parseLine(line, again)) std::abort();
            if (again.userId != Accounts::sanitise(record.userId) || again.hash != Accounts::sanitise(record.hash) ||
                again.eMail != Accounts::sanitise(record.eMail))
                std::abort();
        }
        start = end + 1;
    }
    return 0;
}
