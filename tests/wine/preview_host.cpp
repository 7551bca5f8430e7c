// Stands in for the screen saver settings' preview: makes a window with a client area of
// 152 x 112, as the settings' small monitor has, runs the screen saver with /p and the
// window's handle, checks that the screen saver's child covers that client area, then
// destroys the window and waits for the screen saver to end.
//
//   preview_host SCREEN_SAVER      status 0 when all of that held; what failed on stderr
#include "screen_saver_host.h"

const char* const hostName = "preview_host";

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: preview_host SCREEN_SAVER");
    HWND parent = MakeWindow(0, WS_OVERLAPPEDWINDOW, 0, 0, 152, 112);
    if (parent == nullptr) return Fail("no window");
    Pump(200);

    PROCESS_INFORMATION process{};
    if (!StartScreenSaver(argv[1], "/p " + std::to_string(reinterpret_cast<UINT_PTR>(parent)), process))
        return Fail("the screen saver did not start");

    HWND child = nullptr;
    for (int i = 0; i < 1000 && child == nullptr; ++i) {
        Pump(10);
        child = FindWindowExW(parent, nullptr, L"noiselife", nullptr);
    }
    if (child == nullptr) return Fail("no child window in the preview");
    RECT area;
    GetClientRect(child, &area);
    if (area.right != 152 || area.bottom != 112) return Fail("the child does not cover the preview");
    Pump(500);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code) && code != STILL_ACTIVE) return Fail("the screen saver ended early");

    DestroyWindow(parent);
    return EndedWithStatusZero(process, "the screen saver outlived its window");
}
