// The Win32 host's window: opening it and showing frames. Drawing itself happens in the
// shared pixels.cpp, on memory this file hands over; the schedule is the shared frame glue's.
#include "shell.h"

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "shared.h"

static HWND window;
static HDC windowContext;  // the class owns it, so it stays valid for the whole run
static BITMAPINFO layout;
static std::uint32_t* pixels;  // rows from the top, 0x00RRGGBB
static std::int32_t pictureWidth, pictureHeight;

// What Windows says went wrong; some failures, such as Wine finding no X server, set no code.
[[noreturn]] static void CannotOpen(const char* step) {
    DWORD code = GetLastError();
    char reason[256] = "";
    DWORD length = code == 0 ? 0
                             : FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                              reason, sizeof reason, nullptr);
    while (length > 0 && (reason[length - 1] == '\r' || reason[length - 1] == '\n' || reason[length - 1] == '.'))
        reason[--length] = '\0';
    if (length == 0) std::snprintf(reason, sizeof reason, "Windows gave no reason");
    std::fprintf(stderr, "noiselife: cannot open the display: %s: %s\n", step, reason);
    std::exit(1);
}

static void EndTimerPeriod() {
    timeEndPeriod(1);
}

void ShowPicture(HDC target) {
    // A window that is hidden or minimised takes nothing, and the next frame tries again:
    // no failure here is worth ending the program for.
    SetDIBitsToDevice(target, 0, 0, pictureWidth, pictureHeight, 0, 0, 0, pictureHeight, pixels, &layout,
                      DIB_RGB_COLORS);
}

// A caption with the system menu and its close box; no sizing border, no minimise or
// maximise box. The client area is centred on the work area, the frame falls outside it.
static void CreateProgramWindow(std::int32_t width, std::int32_t height) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = L"noiselife";
    if (RegisterClassExW(&windowClass) == 0) CannotOpen("the window class was refused");

    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    RECT desktop;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0))
        desktop = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int left = desktop.left + (desktop.right - desktop.left) / 2 - width / 2;
    int top = desktop.top + (desktop.bottom - desktop.top) / 2 - height / 2;
    window = CreateWindowExW(0, windowClass.lpszClassName, L"Orvanta Application", style, left + frame.left,
                             top + frame.top, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             instance, nullptr);
    if (window == nullptr) CannotOpen("the window could not be created");
    windowContext = GetDC(window);
}

void OpenWindow(std::int32_t width, std::int32_t height) {
    pictureWidth = width;
    pictureHeight = height;
    // Sleep then wakes within a millisecond of its due time, not at the next 15.6 ms tick.
    timeBeginPeriod(1);
    std::atexit(EndTimerPeriod);

    // Committed and zeroed: black before the first frame is drawn.
    pixels = static_cast<std::uint32_t*>(
        VirtualAlloc(nullptr, static_cast<SIZE_T>(width) * height * 4, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (pixels == nullptr) CannotOpen("no memory for the picture");
    layout.bmiHeader.biSize = sizeof layout.bmiHeader;
    layout.bmiHeader.biWidth = width;
    layout.bmiHeader.biHeight = -height;  // negative: the first row is the top one
    layout.bmiHeader.biPlanes = 1;
    layout.bmiHeader.biBitCount = 32;
    layout.bmiHeader.biCompression = BI_RGB;
    AttachPixels(pixels, width, height, width, 0x00FFFFFF, 0);

    CreateProgramWindow(width, height);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
}

void PauseMillis(std::int32_t milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

void ShowFrame() {
    ShowPicture(windowContext);
}
