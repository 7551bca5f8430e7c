// The Win32 host's window: opening it and showing frames. Drawing itself happens in the
// shared pixels.cpp, on memory this file hands over; the schedule is the shared frame glue's.
#include "shell.h"

#include <shellapi.h>

#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "shared.h"
#include "host.h"
#include "text.h"

static HWND window;
static HDC windowContext;  // the class owns it, so it stays valid for the whole run
static BITMAPINFO layout;
// The picture as the window shows it, each cell pictureScale x pictureScale pixels, rows from
// the top, 0x00RRGGBB: the overlay is drawn at the screen's size, not the cells'.
static std::uint32_t* pixels;
static std::int32_t pictureWidth, pictureHeight;  // in cells
static std::int32_t pictureScale = 1;
// The picture is the whole client area instead, a pixel to a pixel, for a program that
// places the world on it itself: this big.
static bool wholeOutput;
static std::int32_t wholeWidth, wholeHeight;
static bool rescaleAsked;  // the place's scale changed: the picture is made again between frames
static std::int32_t scaleAsked;      // 0: the monitor's own
static std::int32_t windowScale = 1;  // each picture pixel's size in a window
static bool fullScreen;
static Placement place{1, 0, 0};
static RECT windowedFrame;  // where the window was before full screen
static bool screenSaver;
static HWND hostWindow;  // a screen saver's preview: the settings' window, which ours fills
static bool filling;     // the picture takes the client area's size, at windowScale
// A caption with the system menu and its close box. A filling picture's window can be sized
// and maximised too.
static DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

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
    if (wholeOutput) {
        SetDIBitsToDevice(target, 0, 0, wholeWidth, wholeHeight, 0, 0, 0, wholeHeight, pixels, &layout, DIB_RGB_COLORS);
        return;
    }
    const std::int32_t width = pictureWidth * pictureScale, height = pictureHeight * pictureScale;
    if (place.scale == pictureScale) {
        SetDIBitsToDevice(target, place.left, place.top, width, height, 0, 0, 0, height, pixels, &layout, DIB_RGB_COLORS);
        return;
    }
    // Until the picture is made at the new scale, between frames: nearest pixel, no blending,
    // so that every cell is still an exact square.
    SetStretchBltMode(target, COLORONCOLOR);
    StretchDIBits(target, place.left, place.top, pictureWidth * place.scale, pictureHeight * place.scale, 0, 0, width, height,
                  pixels, &layout, DIB_RGB_COLORS, SRCCOPY);
}

// The monitor's scale: 96 dots per inch is 1. The program is per-monitor aware (its
// manifest says so), so Windows tells the truth and stretches nothing.
static std::int32_t MonitorScale() {
    UINT dpi = GetDpiForWindow(window);
    return dpi >= 96 ? static_cast<std::int32_t>(dpi / 96) : 1;
}

static RECT WorkArea() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = window != nullptr ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                                         : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (GetMonitorInfoW(monitor, &info)) return info.rcWork;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// A scale that was asked for must fit the work area; the monitor's own is kept to what fits.
// A world too large for the work area even at scale 1 opens a window as large as the work
// area, which the program's view then fits it into; but one asked for at a scale is refused.
static std::int32_t ChooseScale(std::int32_t asked, std::int32_t monitor) {
    if (filling) return asked > 0 ? asked : monitor;  // any scale; the first window is kept to the work area
    RECT area = WorkArea();
    std::int32_t width = area.right - area.left, height = area.bottom - area.top;
    std::int32_t fits = LargestScale(pictureWidth, pictureHeight, width, height);
    if (fits == 0 && asked > 0) RefuseWorldLargerThan(width, height, pictureWidth, pictureHeight);
    if (asked > 0 && asked > fits) {
        std::fprintf(stderr,
                     "noiselife: at scale %d the window would be %d x %d, larger than the screen's work area of %d x %d;"
                     " the largest scale that fits is %d\n",
                     asked, pictureWidth * asked, pictureHeight * asked, width, height, fits);
        std::exit(2);
    }
    if (asked > 0) return asked;
    return std::max(1, std::min(monitor, fits));
}

// The client area centred on the work area at the window's scale, the frame outside it, and
// never larger than the work area.
static void PlaceWindow() {
    std::int32_t width = pictureWidth * windowScale, height = pictureHeight * windowScale;
    RECT area = WorkArea();
    RECT frame{0, 0, width, height};
    AdjustWindowRectExForDpi(&frame, windowStyle, FALSE, 0, GetDpiForWindow(window));
    // The frame as well as the client area within the work area.
    const std::int32_t frameWidth = frame.right - frame.left - width, frameHeight = frame.bottom - frame.top - height;
    if (width + frameWidth > area.right - area.left || height + frameHeight > area.bottom - area.top) {
        width = std::min<std::int32_t>(width, area.right - area.left - frameWidth);
        height = std::min<std::int32_t>(height, area.bottom - area.top - frameHeight);
        frame = RECT{0, 0, width, height};
        AdjustWindowRectExForDpi(&frame, windowStyle, FALSE, 0, GetDpiForWindow(window));
    }
    int left = area.left + (area.right - area.left) / 2 - width / 2;
    int top = area.top + (area.bottom - area.top) / 2 - height / 2;
    SetWindowPos(window, nullptr, left + frame.left, top + frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The size a filling picture is to take at the next frame, once the window's changed.
static struct {
    std::int32_t columns = 0, rows = 0;
} pictureAsked;

// The picture's buffer at a new size, zeroed, which is black.
// The host's buffer, which the picture's memory is attached to.
static PixelBuffer* buffer;

static void MakePicture(std::int32_t width, std::int32_t height, std::int32_t scale) {
    if (pixels != nullptr) VirtualFree(pixels, 0, MEM_RELEASE);
    pixels = static_cast<std::uint32_t*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(width) * scale * height * scale * 4,
                                                      MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    // Where the screen's size would take more than there is, the cells' own size will do.
    if (pixels == nullptr && scale > 1) return MakePicture(width, height, 1);
    if (pixels == nullptr) CannotOpen("no memory for the picture");
    pictureWidth = width;
    pictureHeight = height;
    pictureScale = scale;
    layout.bmiHeader.biSize = sizeof layout.bmiHeader;
    layout.bmiHeader.biWidth = width * scale;
    layout.bmiHeader.biHeight = -height * scale;  // negative: the first row is the top one
    layout.bmiHeader.biPlanes = 1;
    layout.bmiHeader.biBitCount = 32;
    layout.bmiHeader.biCompression = BI_RGB;
    buffer->Attach(pixels, width * scale, height * scale, width * scale, 0x00FFFFFF, 0, scale);
}

// The client area's size, as the whole picture.
static void MakeWholePicture() {
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    const std::int32_t width = std::max<std::int32_t>(client.right, 1), height = std::max<std::int32_t>(client.bottom, 1);
    if (pixels != nullptr) VirtualFree(pixels, 0, MEM_RELEASE);
    pixels = static_cast<std::uint32_t*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(width) * height * 4, MEM_COMMIT | MEM_RESERVE,
                                                      PAGE_READWRITE));
    if (pixels == nullptr) CannotOpen("no memory for the picture");
    wholeWidth = width, wholeHeight = height;
    layout.bmiHeader.biWidth = width;
    layout.bmiHeader.biHeight = -height;
    buffer->Attach(pixels, width, height, width, 0x00FFFFFF, 0, 1);
}

bool Win32Host::Output(OutputShape& shape) {
    if (window == nullptr) return false;
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    shape = OutputShape{client.right, client.bottom, place};
    return true;
}

bool Win32Host::PictureIsOutput(bool whole) {
    if (window == nullptr || hostWindow != nullptr || screenSaver) return false;
    if (whole == wholeOutput) return true;
    wholeOutput = whole;
    // Between frames: the program asks before it paints.
    if (whole) MakeWholePicture();
    else MakePicture(pictureWidth, pictureHeight, place.scale);
    InvalidateRect(window, nullptr, TRUE);
    return true;
}

bool PictureCoversClientArea() {
    return !fullScreen && !filling && hostWindow == nullptr && !wholeOutput;
}

// In a window the grid sits at the top left at its scale, whatever size the window was
// given; full screen, it takes the largest whole scale that fits, centred on black.
// A running screen saver covers every monitor, with the picture on the primary one. A
// filling picture is as many whole cells as the client area holds, from its top left.
void PlacePictureInWindow() {
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    if (filling) {
        // A minimised window's client area is empty: the picture, and so the world, stays as
        // it was until the window shows again.
        std::int32_t columns = client.right / windowScale, rows = client.bottom / windowScale;
        bool shown = !IsIconic(window) && columns > 0 && rows > 0;
        // The new picture is made between frames (UpdateOutput), never under one.
        if (shown) pictureAsked = {columns, rows};
        place = Placement{windowScale, 0, 0};
    } else if (screenSaver && fullScreen) {
        // The primary monitor's top left is the virtual screen's origin (0, 0).
        place = PlacePicture(pictureWidth, pictureHeight, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, true);
        place.left -= GetSystemMetrics(SM_XVIRTUALSCREEN);
        place.top -= GetSystemMetrics(SM_YVIRTUALSCREEN);
    } else {
        place = fullScreen || hostWindow != nullptr ? PlacePicture(pictureWidth, pictureHeight, client.right, client.bottom, 0, true)
                           : Placement{windowScale, 0, 0};
    }
    rescaleAsked = wholeOutput ? client.right != wholeWidth || client.bottom != wholeHeight : place.scale != pictureScale;
    InvalidateRect(window, nullptr, TRUE);  // the margins are painted black once
}

bool OutputPixelAt(std::int32_t clientX, std::int32_t clientY, std::int32_t& x, std::int32_t& y) {
    if (hostWindow != nullptr || screenSaver) return false;
    x = clientX, y = clientY;
    return true;
}

bool IsFullScreen() {
    return fullScreen;
}

static PointerShown pointerShown;
static bool pointerShowing = true, pointerSeen = false;
static POINT pointerAt;

// A borderless window over the whole monitor; leaving puts the frame, the place and the size
// back as they were. A screen saver covers every monitor (the virtual screen) and every
// window that asks to stay on top, the taskbar included, and stays full screen.
void SetFullScreen(bool on) {
    if (on == fullScreen || window == nullptr || (screenSaver && fullScreen)) return;
    fullScreen = on;
    const LONG_PTR shown = GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE;  // none yet when it starts full screen
    if (on) {
        GetWindowRect(window, &windowedFrame);
        RECT area;
        if (screenSaver) {
            area.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
            area.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
            area.right = area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
            area.bottom = area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        } else {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
            area = info.rcMonitor;
        }
        SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | shown);
        SetWindowPos(window, screenSaver ? HWND_TOPMOST : HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        SetWindowLongPtrW(window, GWL_STYLE, windowStyle | shown);
        SetWindowPos(window, nullptr, windowedFrame.left, windowedFrame.top, windowedFrame.right - windowedFrame.left,
                     windowedFrame.bottom - windowedFrame.top, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    if (on) pointerShown = PointerShown{};  // hidden until it moves
    ShowPointerAsDue();
    PlacePictureInWindow();
}

// Windows sends a move whenever the pointer's look or the window under it changes, even where
// the pointer stays: only a new place counts.
void PointerMovedTo(POINT at) {
    if (pointerSeen && at.x == pointerAt.x && at.y == pointerAt.y) return;
    pointerSeen = true, pointerAt = at;
    pointerShown.Moved(ClockMillis());
}

// ShowCursor keeps a count, so it is called only as the pointer's state changes.
void ShowPointerAsDue() {
    // A screen saver's pointer never shows: a move ends it anyway.
    const bool shows = !fullScreen || (!screenSaver && pointerShown.Shows(ClockMillis()));
    if (shows == pointerShowing) return;
    pointerShowing = shows;
    ShowCursor(shows ? TRUE : FALSE);
}

// Moved to a monitor of another scale: the window takes that monitor's scale, unless one was
// asked for, and keeps its place.
void MonitorScaleChanged(std::int32_t dpi, const RECT& suggested) {
    if (window == nullptr) return;
    if (scaleAsked == 0 && !fullScreen) {
        windowScale = std::max<std::int32_t>(1, dpi / 96);
        RECT frame{0, 0, pictureWidth * windowScale, pictureHeight * windowScale};
        AdjustWindowRectExForDpi(&frame, windowStyle, FALSE, 0, static_cast<UINT>(dpi));
        SetWindowPos(window, nullptr, suggested.left, suggested.top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    PlacePictureInWindow();
}

static bool screenSaverAsked;

bool IsScreenSaver() {
    return screenSaver;
}

constexpr const wchar_t* windowClassName = L"noiselife";

static void RegisterWindowClass() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // The program's own icon (resource 1), in the title bar and the task bar as in Explorer.
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = windowClassName;
    if (RegisterClassExW(&windowClass) == 0) CannotOpen("the window class was refused");
}

static void CreateProgramWindow(std::int32_t width, std::int32_t height) {
    RegisterWindowClass();
    window = CreateWindowExW(0, windowClassName, L"Orvanta Application", windowStyle, 0, 0, width,
                             height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) CannotOpen("the window could not be created");
    windowContext = GetDC(window);
}

// The settings' preview: a child window over the whole of the given window's client area,
// which ends with it.
static void OpenPreview(HWND parent) {
    if (!IsWindow(parent)) CannotOpen("the preview's window does not exist");
    hostWindow = parent;
    RegisterWindowClass();
    RECT area{0, 0, 0, 0};
    GetClientRect(parent, &area);
    window = CreateWindowExW(0, windowClassName, L"Orvanta Application", WS_CHILD | WS_VISIBLE, 0, 0,
                             area.right, area.bottom, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) CannotOpen("the preview could not be created");
    windowContext = GetDC(window);
    screenSaver = screenSaverAsked;
    windowScale = ChooseScale(scaleAsked, MonitorScale());
    PlacePictureInWindow();
    UpdateWindow(window);
}

// Made hidden, at the picture's own size, and placed once its scale is known.
void Win32Host::OpenWindow(const DisplayRequest& request) {
    const std::int32_t width = request.width, height = request.height, scale = request.scale;
    const bool startFullScreen = request.fullScreen, fill = request.fill;
    const std::uint64_t hostWindow = request.hostWindow;
    screenSaverAsked = request.screenSaver;
    buffer = &pixels;
    ListenWith(input);
    pictureWidth = width;
    pictureHeight = height;
    scaleAsked = scale;
    filling = fill;
    if (fill) windowStyle |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    if (hostWindow == 0) ChooseScale(scale, 1);  // refused before any window exists
    // Sleep then wakes within a millisecond of its due time, not at the next 15.6 ms tick.
    timeBeginPeriod(1);
    std::atexit(EndTimerPeriod);

    MakePicture(width, height, 1);  // committed and zeroed: black before the first frame is drawn

    if (hostWindow != 0) {
        OpenPreview(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(hostWindow)));
        return;
    }
    CreateProgramWindow(width, height);
    windowScale = ChooseScale(scale, MonitorScale());
    PlaceWindow();
    PlacePictureInWindow();
    screenSaver = screenSaverAsked;  // before full screen, which covers more for a screen saver
    // Pattern files dropped from Explorer; a screen saver takes none.
    if (!screenSaver) DragAcceptFiles(window, TRUE);
    // Full screen before the window is first shown, so a window manager takes it on full
    // screen: asked while the manager was still placing the windowed one, the new size was
    // at times lost, leaving the window in the corner at its windowed size.
    if (startFullScreen) SetFullScreen(true);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
}

void Win32Host::UpdateOutput() {
    if (wholeOutput) {
        if (rescaleAsked) MakeWholePicture();
        rescaleAsked = false;
        // A filling world follows the client area all the same: Output tells the program.
        if (pictureAsked.columns > 0) pictureWidth = pictureAsked.columns, pictureHeight = pictureAsked.rows;
        pictureAsked = {};
        return;
    }
    if (pictureAsked.columns > 0 && (pictureAsked.columns != pictureWidth || pictureAsked.rows != pictureHeight))
        MakePicture(pictureAsked.columns, pictureAsked.rows, place.scale);
    else if (rescaleAsked) MakePicture(pictureWidth, pictureHeight, place.scale);
    pictureAsked = {};
    rescaleAsked = false;
}

void Win32Host::PauseMillis(std::int32_t milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

void Win32Host::ShowFrame() {
    ShowPicture(windowContext);
}

void Win32Host::ProcessWindowMessages() {
    HandleWindowMessages();
}

bool Win32Host::Say(std::string_view text, Saying kind) {
    WindowHost::Say(text, kind);
    if (!WindowProgram()) return true;
    if (kind == Saying::Refusal) {
        MessageBoxW(nullptr, Wide(text).c_str(), L"Noise Life", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        return true;
    }
    return kind == Saying::Done;
}
