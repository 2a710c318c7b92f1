#include "protocol/CommandInput.h"

#include <cstring>

#include "core/Exception.h"
#include "net/InputStream.h"

bool CommandInput::readLine(InputStream& in, char* buffer) {
    // Cleared so that nothing of an earlier line (a password, say) is left
    // behind the new one, where the record of unknown commands would keep it.
    std::memset(buffer, 0, kBufferSize);
    try {
        return in.readLine(buffer, kBufferSize) != nullptr;
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return false;
    }
}

void CommandInput::cut(char* line) {
    line[std::strcspn(line, "\r\n")] = '\0';
}

bool CommandInput::hasControlCharacters(const char* line) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p != 0; ++p)
        if (*p < 32) return true;
    return false;
}
