// Starts a program the way Explorer and the Start menu do: no standard handles handed over,
// and a console of its own if, and only if, it is a console program. Once the program shows
// its window, says whether it got a console, then waits for it to end.
//
//   explorer_launch PROGRAM      "console" or "no console" on standard output; the program's
//                                exit status, or 1 with what failed on standard error
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

static int Fail(const char* what) {
    std::fprintf(stderr, "explorer_launch: %s\n", what);
    return 1;
}

struct Search {
    DWORD process;
    HWND found;
};

static BOOL CALLBACK Visit(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->process || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: explorer_launch PROGRAM");
    std::string command = std::string("\"") + argv[1] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                        &startup, &process))
        return Fail("the program did not start");

    Search search{process.dwProcessId, nullptr};
    for (int i = 0; i < 2000 && search.found == nullptr; ++i) {
        Sleep(10);
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    }
    if (search.found == nullptr) return Fail("the program showed no window");

    // Only a process with a console can be attached to. Our own console, if any, is let go
    // first: a process can be attached to one console at a time.
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    bool console = AttachConsole(process.dwProcessId) != FALSE;
    if (console) FreeConsole();
    const char* answer = console ? "console\n" : "no console\n";
    DWORD written;
    WriteFile(output, answer, static_cast<DWORD>(std::char_traits<char>::length(answer)), &written, nullptr);

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
