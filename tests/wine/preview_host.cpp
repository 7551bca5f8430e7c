// Stands in for the screen saver settings' preview: makes a window with a client area of
// 152 x 112, as the settings' small monitor has, runs the screen saver with /p and the
// window's handle, checks that the screen saver's child covers that client area, then
// destroys the window and waits for the screen saver to end.
//
//   preview_host SCREEN_SAVER      status 0 when all of that held; what failed on stderr
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

static int Fail(const char* what) {
    std::fprintf(stderr, "preview_host: %s\n", what);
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

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: preview_host SCREEN_SAVER");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"preview_host";
    RegisterClassW(&windowClass);
    RECT frame{0, 0, 152, 112};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND parent = CreateWindowW(L"preview_host", L"Preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    if (parent == nullptr) return Fail("no window");
    Pump(200);

    std::string command = std::string("\"") + argv[1] + "\" /p " + std::to_string(reinterpret_cast<UINT_PTR>(parent));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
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
    if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) return Fail("the screen saver outlived its window");
    GetExitCodeProcess(process.hProcess, &code);
    if (code != 0) return Fail("the screen saver ended with a status other than 0");
    return 0;
}
