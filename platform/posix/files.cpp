// The user's files on POSIX systems (and the page's, whose runtime has the same calls).
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>  // renameat2, where the C library has it
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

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

    std::string PicturesFolder() override {
        const std::string home = Home();
        // The desktop's own name for it: XDG_PICTURES_DIR in the user-dirs file, as
        // "$HOME/Pictures" or an absolute path, and only where it is a folder.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        std::string dirs = config != nullptr && *config == '/' ? std::string(config) : home + "/.config";
        std::ifstream file(dirs + "/user-dirs.dirs");
        for (std::string line; std::getline(file, line);) {
            const std::string key = "XDG_PICTURES_DIR=\"";
            if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') continue;
            std::string value = line.substr(key.size(), line.size() - key.size() - 1);
            if (value.starts_with("$HOME")) value = home + value.substr(5);
            struct stat status;
            if (value.starts_with("/") && stat(value.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return value;
        }
        return home;
    }

    bool WriteNew(std::string_view folder, std::string_view name, std::string_view extension, std::string_view bytes,
                  std::string& path, std::string& why) override {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
        // A file with no name until it is whole: a signal or a crash while it is written
        // leaves nothing in the user's folder. Where the file system cannot make one, a
        // named temporary file takes its place.
        const int unnamed = open(std::string(folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (unnamed >= 0) return WriteUnnamed(unnamed, folder, name, extension, bytes, path, why);
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return why = std::strerror(errno), false;
#endif
        std::string temporary;
        const int file = MakeTemporary(folder, temporary);
        if (file < 0) return why = std::strerror(errno), false;
        bool written = WriteAll(file, bytes, why);
        if (close(file) != 0 && written) written = false, why = std::strerror(errno);
        for (int k = 1; written && k <= 1000; ++k) {
            const std::string candidate = Candidate(folder, name, extension, k);
            if (Claim(temporary, candidate)) return path = candidate, true;
            if (errno != EEXIST) written = false, why = std::strerror(errno);
        }
        if (written) why = "every name is taken";
        unlink(temporary.c_str());
        return false;
    }

private:
    static std::string Candidate(std::string_view folder, std::string_view name, std::string_view extension, int k) {
        std::string candidate(folder);
        candidate.append("/").append(name);
        if (k > 1) candidate.append("-").append(std::to_string(k));
        return candidate.append(extension);
    }

#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    // The unnamed file written, then given the first free name; closed either way.
    static bool WriteUnnamed(int file, std::string_view folder, std::string_view name, std::string_view extension,
                             std::string_view bytes, std::string& path, std::string& why) {
        bool written = WriteAll(file, bytes, why);
        const std::string self = "/proc/self/fd/" + std::to_string(file);
        for (int k = 1; written && k <= 1000; ++k) {
            const std::string candidate = Candidate(folder, name, extension, k);
            // Through /proc, as any user may; without /proc only a privileged one can.
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno == ENOENT && linkat(file, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
                close(file);
                return path = candidate, true;
            }
            if (errno != EEXIST) written = false, why = std::strerror(errno);
        }
        if (written) why = "every name is taken";
        close(file);
        return false;
    }
#endif

    // A new file of a name no other has, made as any program of the user's makes one: with
    // what their umask leaves of 0666 (mkstemp would give 0600, which other programs of theirs
    // may not read). -1 with errno once a hundred names were all taken.
    static int MakeTemporary(std::string_view folder, std::string& path) {
        static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::uint64_t mix = static_cast<std::uint64_t>(getpid()) << 32 ^ static_cast<std::uint32_t>(ClockMillis());
        for (int attempt = 0; attempt < 100; ++attempt) {
            path.assign(folder).append("/.noiselife-");
            for (int i = 0; i < 8; ++i) {
                mix = mix * 6364136223846793005u + 1442695040888963407u;
                path += letters[(mix >> 33) % (sizeof letters - 1)];
            }
            const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file >= 0 || errno != EEXIST) return file;
        }
        return -1;
    }

    static std::string Home() {
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home == '/') return home;
        const passwd* user = getpwuid(getuid());
        return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "/";
    }

    static bool WriteAll(int file, std::string_view bytes, std::string& why) {
        while (!bytes.empty()) {
            ssize_t put = write(file, bytes.data(), bytes.size());
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return why = std::strerror(errno), false;
            bytes.remove_prefix(static_cast<std::size_t>(put));
        }
        // On the disk before it takes its name, so that a crash leaves the old state or the new.
        if (fsync(file) != 0 && errno != EINVAL) return why = std::strerror(errno), false;
        return true;
    }

    // The temporary file under its name, only where no file has that name already.
    static bool Claim(const std::string& temporary, const std::string& name) {
#if defined(RENAME_NOREPLACE)
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EINVAL && errno != ENOSYS) return false;  // else a file system without it: a link
#endif
        if (link(temporary.c_str(), name.c_str()) == 0) return unlink(temporary.c_str()), true;
        if (errno == EEXIST) return false;
        // A file system without hard links (FAT, the page's memory): the name is claimed by a
        // file made only where none is, then the temporary file renamed over that one.
        int claimed = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (claimed < 0) return false;
        close(claimed);
        if (rename(temporary.c_str(), name.c_str()) == 0) return true;
        int error = errno;
        unlink(name.c_str());
        errno = error;
        return false;
    }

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
