// Stands in for a window that asks to stay above all others (a media player's, a clock's):
// makes a topmost window, runs the screen saver with /s, and checks that the screen saver's
// window is topmost too, lies above it, and covers the whole virtual screen; then asks it to
// close and waits for it to end.
//
//   topmost_host SCREEN_SAVER      status 0 when all of that held; what failed on stderr
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

static int Fail(const char* what) {
    std::fprintf(stderr, "topmost_host: %s\n", what);
    return 1;
}

static void Pump(DWORD milliseconds) {
    DWORD until = GetTickCount() + milliseconds;
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }
}

// Whether `upper` comes before `lower` going down the z-order of top-level windows.
static bool Above(HWND upper, HWND lower) {
    for (HWND window = GetTopWindow(nullptr); window != nullptr; window = GetWindow(window, GW_HWNDNEXT)) {
        if (window == upper) return true;
        if (window == lower) return false;
    }
    return false;
}

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: topmost_host SCREEN_SAVER");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"topmost_host";
    RegisterClassW(&windowClass);
    HWND onTop = CreateWindowExW(WS_EX_TOPMOST, L"topmost_host", L"Always on top", WS_POPUP | WS_VISIBLE, 100, 100,
                                 300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (onTop == nullptr) return Fail("no window");
    Pump(300);

    std::string command = std::string("\"") + argv[1] + "\" /s";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return Fail("the screen saver did not start");

    HWND saver = nullptr;
    for (int i = 0; i < 1500 && saver == nullptr; ++i) {
        Pump(10);
        HWND found = FindWindowW(L"noiselife", nullptr);
        if (found != nullptr && IsWindowVisible(found) && (GetWindowLongPtrW(found, GWL_STYLE) & WS_POPUP)) saver = found;
    }
    if (saver == nullptr) return Fail("no full-screen window from the screen saver");
    Pump(500);
    int status = 0;
    if ((GetWindowLongPtrW(saver, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0) status = Fail("the screen saver's window is not topmost");
    if (!Above(saver, onTop)) status = Fail("the always-on-top window is above the screen saver");
    RECT covered;
    GetWindowRect(saver, &covered);
    RECT virtualScreen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
    virtualScreen.right = virtualScreen.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    virtualScreen.bottom = virtualScreen.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (!EqualRect(&covered, &virtualScreen)) {
        std::fprintf(stderr, "topmost_host: covers %ld,%ld-%ld,%ld; the virtual screen is %ld,%ld-%ld,%ld\n", covered.left,
                     covered.top, covered.right, covered.bottom, virtualScreen.left, virtualScreen.top, virtualScreen.right,
                     virtualScreen.bottom);
        status = 1;
    }

    PostMessageW(saver, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) return Fail("the screen saver did not end");
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (code != 0) return Fail("the screen saver ended with a status other than 0");
    return status;
}
