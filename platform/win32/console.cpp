// The console on Windows. Bytes go to the standard handle through WriteFile, exactly as
// given: the C runtime's text mode would turn the LF of every CR LF into a CR LF of its own.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host.h"
#include "shared.h"

// Ends the program as interrupted, with the status Windows gives an interrupted console
// program. Said outright because Wine's default handling of Ctrl+C (and of SIGINT, which it
// turns into Ctrl+C) ends the program with status 0, as if it had been closed.
static BOOL WINAPI EndInterrupted(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // the default, as for closing the console
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

static bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool WindowProgram() {
    auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    return headers->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

// A window program started from Explorer or a shortcut has no standard output at all: its
// statistics have nowhere to go and are dropped, where refusing them would end the demo at
// the first Space. One handed an output (a pipe, a file) writes there like the console one.
static bool outputDropped = false;

// A console program's missing standard handle stays missing, and writing to it is refused; a
// reader that went away shows up as a failed WriteFile, with no signal to guard against.
void PrepareConsole() {
    SetConsoleCtrlHandler(EndInterrupted, TRUE);
    outputDropped = WindowProgram() && !Usable(GetStdHandle(STD_OUTPUT_HANDLE));
}

void WriteStandardError(const char* data, std::size_t size) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written;
    if (Usable(error)) WriteFile(error, data, static_cast<DWORD>(size), &written, nullptr);
}

bool WriteStandardOutput(const char* data, std::size_t size) {
    if (outputDropped) return true;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!Usable(output)) return false;
    while (size > 0) {
        DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
        DWORD written = 0;
        if (!WriteFile(output, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}
