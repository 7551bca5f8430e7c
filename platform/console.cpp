// The console line writer: each line and its CR LF leave in one write where they fit, so a
// reader never sees half a line from a program that was stopped between two writes.
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "shared.h"

void RefuseWrite() {
    static const char message[] = "Error writing to stream";
    WriteStandardError(message, sizeof message - 1);
    std::exit(-1);  // atexit handlers still close the display
}

void WriteLine(std::string_view text) {
    char line[256];
    if (text.size() + 2 <= sizeof line) {
        std::memcpy(line, text.data(), text.size());
        std::memcpy(line + text.size(), "\r\n", 2);
        if (!WriteStandardOutput(line, text.size() + 2)) RefuseWrite();
    } else if (!WriteStandardOutput(text.data(), text.size()) || !WriteStandardOutput("\r\n", 2)) {
        RefuseWrite();
    }
}
