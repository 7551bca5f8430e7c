// The console line writer. Lines go straight to the descriptor, so a refusal is seen at the
// write that caused it instead of hiding in a stdio buffer until some later flush.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform.h"

[[noreturn]] static void RefuseWrite() {
    static const char message[] = "Error writing to stream";
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    std::exit(-1);  // atexit handlers still close the display
}

static void WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) RefuseWrite();
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void WriteLine(std::string_view text) {
    // A reader that went away must show up as a refused write, not kill the process silently.
    static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeSignalIgnored;

    char line[256];
    if (text.size() + 2 <= sizeof line) {
        std::memcpy(line, text.data(), text.size());
        std::memcpy(line + text.size(), "\r\n", 2);
        WriteAll(line, text.size() + 2);
    } else {
        WriteAll(text.data(), text.size());
        WriteAll("\r\n", 2);
    }
}
