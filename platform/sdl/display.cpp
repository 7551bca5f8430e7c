// The SDL2 host's window: opening it and showing frames. Drawing itself happens in the shared
// pixels.cpp, on memory this file hands over; the schedule is the shared frame glue's.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform.h"
#include "shared.h"
#include "host.h"
#include "icon_cells.h"
#include "shell.h"

static SDL_Window* window;
static SDL_Surface* windowSurface;
static SDL_Surface* shadow;  // only when the window's pixels are not 32-bit
static std::int32_t pictureWidth, pictureHeight;
static std::int32_t windowScale = 1;  // each picture pixel's size in a window
static bool fullScreen;
static bool inHostWindow;  // another program's window, drawn into as a screen saver's mode does
static bool filling;       // the picture takes the output's size, at windowScale, wherever it shows
static SDL_Rect shown;          // where on the window surface the picture is, scaled
static Placement ownPlace{1, 0, 0};  // where our own placement puts it, shown or not
// The picture is the whole surface, a pixel to a pixel, for a program that places the world
// on it itself.
static bool wholeOutput;
static SDL_Rect windowedPlace;  // where the window was before full screen, where SDL cannot tell
// The window's surface changed (a resize, full screen): the frame under way keeps painting
// into the old one, and the next frame starts on the new one. Attached, the surface has shown
// no frame yet.
static bool surfaceStale, surfaceFresh;

[[noreturn]] static void Fail(const char* what, const char* reason, const char* detail = "") {
    if (*reason == '\0') reason = "SDL gave no reason";
    std::fprintf(stderr, "noiselife: %s: %s%s\n", what, reason, detail);
    std::exit(1);
}

[[noreturn]] static void CannotOpen(const char* reason, const char* detail = "") {
    Fail("cannot open the display", reason, detail);
}

static bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Where only X11 is on offer, SDL is told so: otherwise a failed X11 connection goes on to
// probe Wayland, whose library prints complaints of its own before SDL gives up.
static void ChooseWindowSystem() {
    if (Set("SDL_VIDEODRIVER")) return;
    bool x11 = Set("DISPLAY"), wayland = Set("WAYLAND_DISPLAY");
    if (!x11 && !wayland) CannotOpen("no window system to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    if (x11 && !wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

// SDL's centred position centres the frame, which puts the client area a title bar too
// low. Once the window manager has told SDL how big its frame is, SDL positions windows by
// their client area, so the window is moved again then; with no frame it is placed at once.
static void CentreClientArea(std::int32_t width, std::int32_t height) {
    SDL_Rect desktop;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &desktop) != 0) return;
    int top = 0, left = 0;
    Uint32 waitUntil = SDL_GetTicks() + 500;
    while (MayHaveWindowManager() && SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) == 0 && top == 0 &&
           !SDL_TICKS_PASSED(SDL_GetTicks(), waitUntil)) {
        HandleWindowMessages();  // taken as they come, so the held keys see them in time
        SDL_Delay(5);
    }
    SDL_SetWindowPosition(window, desktop.x + desktop.w / 2 - width / 2, desktop.y + desktop.h / 2 - height / 2);
}

// Also after the window was resized from outside, which gives it a new surface: in a window
// the grid stays at the top left at its scale, and whatever lies beyond it is black; full
// screen, it shows at the largest whole scale that fits, centred. A filling picture takes
// the whole surface at its scale.
// The host's buffer, which the window's memory is attached to.
static PixelBuffer* buffer;

static void AttachWindowPixels() {
    surfaceStale = false;
    surfaceFresh = true;
    windowSurface = SDL_GetWindowSurface(window);
    if (windowSurface == nullptr) Fail("cannot show the window", SDL_GetError());
    SDL_FillRect(windowSurface, nullptr, SDL_MapRGB(windowSurface->format, 0, 0, 0));
    const Placement place = (fullScreen || inHostWindow) && !filling
                                ? PlacePicture(pictureWidth, pictureHeight, windowSurface->w, windowSurface->h, 0, true)
                                : Placement{windowScale, 0, 0};
    ownPlace = place;
    shown = filling || wholeOutput ? SDL_Rect{0, 0, windowSurface->w, windowSurface->h}
                                   : SDL_Rect{place.left, place.top, std::min(pictureWidth * place.scale, windowSurface->w - place.left),
                                              std::min(pictureHeight * place.scale, windowSurface->h - place.top)};
    const std::int32_t scale = wholeOutput ? 1 : place.scale;
    SDL_Surface* target = windowSurface;
    std::uint32_t* memory = nullptr;
    if (windowSurface->format->BytesPerPixel == 4) {
        memory = static_cast<std::uint32_t*>(windowSurface->pixels) + shown.y * (windowSurface->pitch / 4) + shown.x;
    } else {
        if (shadow == nullptr || shadow->w != shown.w || shadow->h != shown.h) {
            SDL_FreeSurface(shadow);
            shadow = SDL_CreateRGBSurfaceWithFormat(0, shown.w, shown.h, 32, SDL_PIXELFORMAT_RGB888);
        }
        if (shadow == nullptr) Fail("cannot show the window", SDL_GetError());
        target = shadow;
        memory = static_cast<std::uint32_t*>(shadow->pixels);
    }
    buffer->SetFormat(target->format->Rshift, target->format->Gshift, target->format->Bshift);
    // The desktop's scale: X11's resources, or the pixels a point of a Wayland output.
    int pointsAcross = 0, pointsDown = 0, pixelsAcross = 0, pixelsDown = 0;
    SDL_GetWindowSize(window, &pointsAcross, &pointsDown);
    SDL_GetWindowSizeInPixels(window, &pixelsAcross, &pixelsDown);
    buffer->SetDesktopScale(std::max(DesktopScale(), pointsAcross > 0 ? pixelsAcross / pointsAcross : 1));
    buffer->Attach(memory, shown.w, shown.h, target->pitch / 4, SDL_MapRGB(target->format, 255, 255, 255),
                 SDL_MapRGB(target->format, 0, 0, 0), scale);
}

bool SdlHost::Output(OutputShape& shape) {
    if (windowSurface == nullptr) return false;
    shape = OutputShape{windowSurface->w, windowSurface->h, ownPlace};
    return true;
}

bool SdlHost::PictureIsOutput(bool whole) {
    if (inHostWindow || window == nullptr) return false;
    if (whole != wholeOutput) {
        wholeOutput = whole;
        AttachWindowPixels();  // between frames: the program asks before it paints
    }
    return true;
}

bool OutputPixelAt(std::int32_t windowX, std::int32_t windowY, std::int32_t& x, std::int32_t& y) {
    bool onWindow = false;
    return OutputPixelNear(windowX, windowY, x, y, onWindow) && onWindow;
}

bool OutputPixelNear(std::int32_t windowX, std::int32_t windowY, std::int32_t& x, std::int32_t& y, bool& onWindow) {
    if (inHostWindow || windowSurface == nullptr) return false;
    // The window's coordinates are points, its surface's are pixels: twice as many on a
    // Wayland output of scale 2. (Where a window manager is missing, SDL may take a window for
    // full screen that is not, and give the screen's size as the window's: the pixels' count
    // is the one to trust, and it matches the surface.)
    int pointsAcross = 0, pointsDown = 0, pixelsAcross = 0, pixelsDown = 0;
    SDL_GetWindowSize(window, &pointsAcross, &pointsDown);
    SDL_GetWindowSizeInPixels(window, &pixelsAcross, &pixelsDown);
    if (pointsAcross <= 0 || pointsDown <= 0 || pixelsAcross <= 0 || pixelsDown <= 0) return false;
    auto pixels = [](std::int32_t points, int pixelSize, int pointSize) {
        return static_cast<std::int32_t>(std::int64_t{points} * pixelSize / pointSize);
    };
    const std::int32_t pixelX = pixels(windowX, pixelsAcross, pointsAcross), pixelY = pixels(windowY, pixelsDown, pointsDown);
    onWindow = windowX >= 0 && windowY >= 0 && pixelX < pixelsAcross && pixelY < pixelsDown;
    x = pixelX, y = pixelY;
    return true;
}

void WindowResized() {
    surfaceStale = true;
}

// The menu's icon, drawn for the window manager as that one is drawn: 64 x 64 pixels, each
// cell 8 of them with a black seam of one. (Wayland compositors take the icon from the menu
// entry itself, by the program's name.)
static void SetWindowIcon(SDL_Window* shown) {
    constexpr int side = 64, cell = side / iconSide;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;  // a window without an icon still runs
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < side; ++x) {
            bool lit = iconCells[y / cell][x / cell] == '#' && y % cell < cell - 1 && x % cell < cell - 1;
            row[x] = lit ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    SDL_SetWindowIcon(shown, icon);
    SDL_FreeSurface(icon);
}

void SdlHost::UpdateOutput() {
    if (surfaceStale) AttachWindowPixels();
}

static bool TryPresent() {
    buffer->Settle();
    SDL_Rect to = shown;
    if (shadow != nullptr && SDL_BlitSurface(shadow, nullptr, windowSurface, &to) != 0) return false;
    return SDL_UpdateWindowSurface(window) == 0;
}

// A surface that went stale before its resize was seen is fetched again for the next frame,
// and this one is not shown; a frame that cannot be shown on a surface just fetched ends the
// program rather than leave a frozen window.
static void PresentFrame() {
    bool fresh = std::exchange(surfaceFresh, false);
    if (TryPresent() || surfaceStale) return;  // a resize seen during the frame: the next one shows
    if (fresh) Fail("cannot show the window", SDL_GetError());
    surfaceStale = true;
}

// The usable part of the screen the window is on: the screen less the panels, where the
// desktop says where they are.
static SDL_Rect WorkArea(int display) {
    SDL_Rect area{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) SDL_GetDisplayBounds(display, &area);
    return area;
}

// A window as large as the work area would put its frame partly off the screen: once the
// window manager has told its frame's size, the window is made smaller by that much.
static void KeepFrameInWorkArea(std::int32_t width, std::int32_t height) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return;
    const SDL_Rect area = WorkArea(SDL_GetWindowDisplayIndex(window));
    const std::int32_t fitWidth = std::min(width, area.w - left - right), fitHeight = std::min(height, area.h - top - bottom);
    if ((fitWidth == width && fitHeight == height) || fitWidth <= 0 || fitHeight <= 0) return;
    SDL_SetWindowSize(window, fitWidth, fitHeight);
    CentreClientArea(fitWidth, fitHeight);
}

// A scale that was asked for must fit the work area; the desktop's own is kept to what fits.
// A world too large for the work area even at scale 1 opens a window as large as the work
// area, which the program's view then fits it into; but one asked for at a scale is refused.
// A filling picture takes any scale, and its first window is kept to the work area too.
static std::int32_t ChooseScale(std::int32_t asked, std::int32_t desktop) {
    if (filling) return asked > 0 ? asked : desktop;
    SDL_Rect area = WorkArea(window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0);
    std::int32_t fits = LargestScale(pictureWidth, pictureHeight, area.w, area.h);
    if (fits == 0 && asked > 0) RefuseWorldLargerThan(area.w, area.h, pictureWidth, pictureHeight);
    if (asked > 0 && asked > fits) {
        std::fprintf(stderr,
                     "noiselife: at scale %d the window would be %d x %d, larger than the screen's work area of %d x %d;"
                     " the largest scale that fits is %d\n",
                     asked, pictureWidth * asked, pictureHeight * asked, area.w, area.h, fits);
        std::exit(2);
    }
    if (asked > 0) return asked;
    return std::max(1, std::min(desktop, fits));
}

bool IsFullScreen() {
    return fullScreen;
}

static PointerShown pointerShown;
static bool pointerShowing = true;

// Under a window manager SDL asks it for the whole screen, and it puts the window back
// afterwards. With none, SDL reports success while the window keeps its size, so the window
// itself is moved and sized to the screen, and back.
void SetFullScreen(bool on) {
    if (on == fullScreen || window == nullptr || inHostWindow) return;
    fullScreen = on;
    if (MayHaveWindowManager()) {
        // A window that can be resized may come back at the screen's size, as the window
        // manager last saw it: its own size is asked for again.
        if (on) SDL_GetWindowSize(window, &windowedPlace.w, &windowedPlace.h);
        SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!on && filling) SDL_SetWindowSize(window, windowedPlace.w, windowedPlace.h);
    } else if (on) {
        SDL_GetWindowPosition(window, &windowedPlace.x, &windowedPlace.y);
        SDL_GetWindowSize(window, &windowedPlace.w, &windowedPlace.h);
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &screen) == 0) {
            SDL_SetWindowPosition(window, screen.x, screen.y);
            SDL_SetWindowSize(window, screen.w, screen.h);
        }
    } else {
        SDL_SetWindowSize(window, windowedPlace.w, windowedPlace.h);
        SDL_SetWindowPosition(window, windowedPlace.x, windowedPlace.y);
    }
    if (on) pointerShown = PointerShown{};  // hidden until it moves
    ShowPointerAsDue();
    surfaceStale = true;
}

void PointerMoved() {
    pointerShown.Moved(ClockMillis());
}

void ShowPointerAsDue() {
    const bool shows = !fullScreen || pointerShown.Shows(ClockMillis());  // the clock only in full screen
    if (shows == pointerShowing) return;
    pointerShowing = shows;
    SDL_ShowCursor(shows ? SDL_ENABLE : SDL_DISABLE);
}

// Another program's window: nothing about it is changed, only drawn into, at the largest whole
// scale that fits it, following its size.
static void OpenHostWindow(std::uint64_t hostWindow, std::int32_t scaleAsked) {
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) {
        CannotOpen("only an X11 window can be drawn into; this display is ", SDL_GetCurrentVideoDriver());
    }
    window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(HostX11Window(hostWindow))));
    if (window == nullptr) CannotOpen(SDL_GetError());
    inHostWindow = true;
    if (filling) windowScale = ChooseScale(scaleAsked, DesktopScale());
    StartHostWindowMessages(window);
    AttachWindowPixels();
    buffer->Cls();
    PresentFrame();
}

void SdlHost::OpenWindow(const DisplayRequest& request) {
    const std::int32_t width = request.width, height = request.height, scale = request.scale;
    const bool startFullScreen = request.fullScreen, fill = request.fill;
    const std::uint64_t hostWindow = request.hostWindow;
    pictureWidth = width;
    pictureHeight = height;
    filling = fill;
    buffer = &pixels;
    ListenWith(input);
    // Ctrl-C and a process manager's SIGTERM end the program by the signal, at once, even
    // while it waits on a full pipe. SDL would turn them into a quit event that nobody
    // reads then, and that ends with a status saying all went well.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ChooseWindowSystem();
    GuardX11Connection();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const char* display = std::getenv("DISPLAY");
        std::string detail = Set("DISPLAY") ? std::string(" (DISPLAY=") + display + ")" : "";
        CannotOpen(SDL_GetError(), detail.c_str());
    }
    std::atexit(SDL_Quit);
    GuardX11Connection();  // SDL put a handler of its own in place of the first one
    // On X11, where it has its own: without a GPU, a GL-backed window surface costs several
    // times the CPU and memory of the window system's framebuffer for the same picture.
    // Other window systems have no such framebuffer, and SDL chooses there.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    // With no window system SDL may settle for a driver that draws nowhere, and the
    // program would run unseen for ever. A window nobody can see is a display that failed.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        CannotOpen("no window system is running; SDL offered only its video driver ", driver);
    }

    // Files dropped on the window: through Wayland's data device, or X11's drag and drop (which
    // x11.cpp screens before SDL sees it). A screen saver's window takes none.
    const bool dropsTaken = hostWindow == 0;
    for (Uint32 drop : {SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE}) SDL_EventState(drop, SDL_DISABLE);
    SDL_EventState(SDL_DROPFILE, dropsTaken ? SDL_ENABLE : SDL_DISABLE);
    if (hostWindow != 0) return OpenHostWindow(hostWindow, scale);

    ChooseScale(scale, 1);  // refused before any window exists

    // Hidden until its size and decorations are settled, so the window manager frames it once.
    // A Wayland output of scale 2 would otherwise get a buffer of half its pixels and blur it
    // up; asked for its own pixels, SDL draws each surface pixel as a square of them, exactly.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (std::strcmp(driver, "wayland") == 0) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (fill) flags |= SDL_WINDOW_RESIZABLE;
    // Made no larger than the work area even for a moment, so that the window manager never
    // places a window larger than the screen.
    const SDL_Rect firstArea = WorkArea(0);
    const std::int32_t madeWidth = std::min(width, firstArea.w), madeHeight = std::min(height, firstArea.h);
    window = SDL_CreateWindow("Orvanta Application", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, madeWidth, madeHeight, flags);
    if (window == nullptr) CannotOpen(SDL_GetError());
    SetWindowIcon(window);
    StartWindowMessages(window, input);
    windowScale = ChooseScale(scale, DesktopScale());
    std::int32_t windowWidth = width * windowScale, windowHeight = height * windowScale;
    {  // a window no larger than the work area, so that it is never partly off the screen
        SDL_Rect area = WorkArea(SDL_GetWindowDisplayIndex(window));
        windowWidth = std::min(windowWidth, area.w);
        windowHeight = std::min(windowHeight, area.h);
    }
    if (windowWidth != madeWidth || windowHeight != madeHeight) SDL_SetWindowSize(window, windowWidth, windowHeight);
    SDL_ShowWindow(window);
    CentreClientArea(windowWidth, windowHeight);
    KeepFrameInWorkArea(windowWidth, windowHeight);
    SDL_StopTextInput();  // keys are only ever tested, never typed: no input method needed

    if (startFullScreen) SetFullScreen(true);
    AttachWindowPixels();
    Cls();
    PresentFrame();
}

void SdlHost::ShowFrame() {
    TakeWindowExposed();  // what is shown now is whole
    PresentFrame();
}

bool SdlHost::FrameLost() {
    return TakeWindowExposed();
}

void SdlHost::ProcessWindowMessages() {
    HandleWindowMessages();
}

void SdlHost::PauseMillis(std::int32_t milliseconds) {
    SDL_Delay(static_cast<Uint32>(milliseconds));
}
