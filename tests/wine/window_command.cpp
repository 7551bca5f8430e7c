// Does to the program's window what a user does with its title bar's buttons, from another
// Windows process, as the tests cannot through a bare X server:
//
//   window_command minimise-restore     minimises it, then restores it
// Status 0 when the window was there and went down and up again; what failed on stderr.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>

static int Fail(const char* what) {
    std::fprintf(stderr, "window_command: %s\n", what);
    return 1;
}

// Until `done` holds, or five seconds have gone by.
template <typename Done>
static bool Within5Seconds(Done done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        Sleep(10);
    }
    return false;
}

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "minimise-restore") != 0) return Fail("usage: window_command minimise-restore");
    HWND window = FindWindowW(L"noiselife", nullptr);
    if (window == nullptr) return Fail("no window of the program's");
    ShowWindow(window, SW_MINIMIZE);
    if (!Within5Seconds([&] { return IsIconic(window) != FALSE; })) return Fail("the window was not minimised");
    // Some frames while it is down: a message sent to another thread's window returns once
    // that thread has looked at its queue, which the program does once a frame.
    for (int frame = 0; frame < 30; ++frame) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &answer) == 0)
            return Fail("the window stopped answering while minimised");
    }
    ShowWindow(window, SW_RESTORE);
    if (!Within5Seconds([&] { return IsIconic(window) == FALSE && IsWindowVisible(window) != FALSE; }))
        return Fail("the window was not restored");
    return 0;
}
