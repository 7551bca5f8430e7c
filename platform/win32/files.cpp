// The user's files on Windows: names in UTF-8 as the rest of the program has them, opened by
// their UTF-16 form.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>

#include "shared.h"
#include "text.h"

namespace {

// The error's words as the POSIX hosts give them for the same cases, and Windows' number else.
std::string Said(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return "No such file or directory";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return "Permission denied";
    default: return "Windows error " + std::to_string(error);
    }
}

// Holds no state of its own. Where a call can fail, it returns false and leaves the reason in why,
// as words that can be shown to the user.
class WindowsFiles final : public UserFiles {
public:
    std::string PicturesFolder() override {
        PWSTR folder = nullptr;
        std::string found;
        if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &folder) == S_OK) found = Narrow(folder);
        // The shell wants this memory freed whether or not the call succeeded, and a null pointer
        // is harmless here. It must happen before the second lookup overwrites the pointer.
        CoTaskMemFree(folder);
        if (!found.empty()) return found;
        if (SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder) == S_OK) found = Narrow(folder);
        CoTaskMemFree(folder);
        return found.empty() ? "." : found;
    }

    // The bytes go to a temporary file in the same folder, which is then renamed, so the final
    // name never shows a half-written file. With name "a" and extension ".png" it tries a.png,
    // then a-2.png, and so on up to a-1000.png.
    bool WriteNew(std::string_view folder, std::string_view name, std::string_view extension, std::string_view bytes,
                  std::string& path, std::string& why) override {
        const std::wstring where = Wide(folder);
        wchar_t temporary[MAX_PATH + 1] = {};
        // A zero third argument makes Windows pick an unused name and create the empty file, which
        // WriteAll relies on when it opens with TRUNCATE_EXISTING.
        if (GetTempFileNameW(where.c_str(), L"nl", 0, temporary) == 0) return why = Said(GetLastError()), false;
        bool written = WriteAll(temporary, bytes, why);
        for (int k = 1; written && k <= 1000; ++k) {
            std::string candidate(folder);
            candidate.append("\\").append(name);
            if (k > 1) candidate.append("-").append(std::to_string(k));
            candidate.append(extension);
            // Without MOVEFILE_REPLACE_EXISTING, a name that is taken stays as it is.
            if (MoveFileExW(temporary, Wide(candidate).c_str(), MOVEFILE_WRITE_THROUGH)) return path = candidate, true;
            DWORD error = GetLastError();
            // Only a taken name is worth another try. Clearing written ends the loop and also
            // keeps this reason from being replaced below.
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) written = false, why = Said(error);
        }
        if (written) why = "every name is taken";
        DeleteFileW(temporary);
        return false;
    }

    bool Read(std::string_view path, std::size_t most, std::string& bytes, std::string& why) override {
        const std::wstring name = Wide(path);
        // Asked first because CreateFileW refuses a folder with access denied, which would be
        // reported as "Permission denied".
        DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return why = "it is a folder", false;
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return why = Said(GetLastError()), false;
        bool read = Take(file, most, bytes, why);
        CloseHandle(file);
        return read;
    }

private:
    static bool WriteAll(const wchar_t* temporary, std::string_view bytes, std::string& why) {
        HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return why = Said(GetLastError()), false;
        bool written = true;
        while (written && !bytes.empty()) {
            // At most 1 MiB a call, so the size fits a DWORD: 2.5 MiB goes out as 1, 1 and 0.5.
            DWORD put = 0, chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
            written = WriteFile(file, bytes.data(), chunk, &put, nullptr) && put > 0;
            bytes.remove_prefix(put);
        }
        // Flushed before WriteNew renames it, so the final name is not given to data still waiting
        // in the cache.
        written = written && FlushFileBuffers(file);
        if (!written) why = Said(GetLastError());
        CloseHandle(file);
        return written;
    }

    static bool Take(HANDLE file, std::size_t most, std::string& bytes, std::string& why) {
        if (GetFileType(file) != FILE_TYPE_DISK) return why = "it is not a regular file", false;
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file, &size)) return why = Said(GetLastError()), false;
        const std::string tooLarge = "it is larger than " + std::to_string(most >> 20) + " MB";
        if (static_cast<std::uint64_t>(size.QuadPart) > most) return why = tooLarge, false;
        // One byte more than the stated size leaves room for the read that finds the end, and
        // shows if the file has grown since.
        bytes.assign(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
        std::size_t have = 0;
        while (have < bytes.size()) {
            DWORD got = 0;
            if (!ReadFile(file, bytes.data() + have, static_cast<DWORD>(bytes.size() - have), &got, nullptr))
                return why = Said(GetLastError()), false;
            if (got == 0) break;
            have += got;
            if (have > most) return why = tooLarge, false;
            // Growth stops at one byte past the limit, enough to prove a file too large. With most
            // at 100 and a stated size of 10, the buffer goes 11, 22, 44, 88, 101.
            if (have == bytes.size()) bytes.resize(std::min(bytes.size() * 2, most + 1));
        }
        bytes.resize(have);
        return true;
    }
};

}  // namespace

UserFiles& SystemFiles() {
    // Built at the first call and kept until the program ends, so the reference stays valid for
    // callers.
    static WindowsFiles files;
    return files;
}
