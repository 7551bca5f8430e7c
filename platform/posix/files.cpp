// The user's files on POSIX systems (and the page's, whose runtime has the same calls).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shared.h"

namespace {

class PosixFiles final : public UserFiles {
public:
    bool Read(std::string_view path, std::size_t most, std::string& bytes, std::string& why) override {
        // Without blocking, a FIFO opens at once instead of waiting for a writer, and is then
        // refused as no regular file.
        int file = open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file < 0) return why = std::strerror(errno), false;
        bool read = Take(file, most, bytes, why);
        close(file);
        return read;
    }

private:
    static bool Take(int file, std::size_t most, std::string& bytes, std::string& why) {
        struct stat status;
        if (fstat(file, &status) != 0) return why = std::strerror(errno), false;
        if (S_ISDIR(status.st_mode)) return why = "it is a folder", false;
        if (!S_ISREG(status.st_mode)) return why = "it is not a regular file", false;
        if (static_cast<std::uint64_t>(status.st_size) > most) return why = TooLarge(most), false;
        // The file may grow while it is read: one byte past the most tells.
        bytes.assign(static_cast<std::size_t>(status.st_size) + 1, '\0');
        std::size_t have = 0;
        while (have < bytes.size()) {
            ssize_t got = ::read(file, bytes.data() + have, bytes.size() - have);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return why = std::strerror(errno), false;
            if (got == 0) break;
            have += static_cast<std::size_t>(got);
            if (have > most) return why = TooLarge(most), false;
            if (have == bytes.size()) bytes.resize(std::min(bytes.size() * 2, most + 1));
        }
        bytes.resize(have);
        return true;
    }
    static std::string TooLarge(std::size_t most) {
        return "it is larger than " + std::to_string(most >> 20) + " MB";
    }
};

}  // namespace

UserFiles& SystemFiles() {
    static PosixFiles files;
    return files;
}
