// Stands in for a window that asks to stay above all others (a media player's, a clock's):
// makes a topmost window, runs the screen saver with /s, and checks that the screen saver's
// window is topmost too, lies above it, and covers the whole virtual screen; then asks it to
// close and waits for it to end.
//
//   topmost_host SCREEN_SAVER      status 0 when all of that held; what failed on stderr
#include "screen_saver_host.h"

const char* const hostName = "topmost_host";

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
    HWND onTop = MakeWindow(WS_EX_TOPMOST, WS_POPUP, 100, 100, 300, 200);
    if (onTop == nullptr) return Fail("no window");
    Pump(300);

    PROCESS_INFORMATION process{};
    if (!StartScreenSaver(argv[1], "/s", process)) return Fail("the screen saver did not start");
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
    int ended = EndedWithStatusZero(process, "the screen saver did not end");
    return status != 0 ? status : ended;
}
