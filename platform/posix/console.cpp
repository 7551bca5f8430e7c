// The console on POSIX systems. Lines go straight to the descriptor, so a refusal is seen at
// the write that caused it instead of hiding in a stdio buffer until some later flush.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "shared.h"

void PrepareConsole() {
    // A standard descriptor closed at start would be handed to the next file opened, such
    // as the window system's connection, and the statistics would go into its protocol
    // stream. /dev/null holds each place, opened for reading only, so that writing to a
    // standard output that was closed is still a refused write.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        int held = open("/dev/null", O_RDONLY);  // the lowest free number: this one
        if (held >= 0 && held != descriptor) {
            dup2(held, descriptor);
            close(held);
        }
    }
    // A reader that went away must show up as a refused write, not kill the process silently.
    std::signal(SIGPIPE, SIG_IGN);
}

void WriteStandardError(const char* data, std::size_t size) {
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, data, size);
}

bool WriteStandardOutput(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking pipe whose reader is behind has refused nothing: wait for room.
            // A reader that went away wakes the wait too, and the next write is refused.
            pollfd room{STDOUT_FILENO, POLLOUT, 0};
            while (poll(&room, 1, -1) < 0 && errno == EINTR) {
            }
            continue;
        }
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
