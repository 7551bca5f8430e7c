// The SDL2 shell for the window: opening it and presenting frames on schedule. Drawing
// itself happens in pixels.cpp, on memory this file hands over; the clock is clock.cpp's.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "parts.h"
#include "platform.h"
#include "sdl_shell.h"

static SDL_Window* window;
static SDL_Surface* windowSurface;
static SDL_Surface* shadow;  // only when the window's pixels are not 32-bit

[[noreturn]] static void CannotOpen(const char* reason, const char* detail = "") {
    std::fprintf(stderr, "noiselife: cannot open the display: %s%s\n", reason, detail);
    std::exit(1);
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
    while (HasWindowManager() && SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) == 0 && top == 0 &&
           !SDL_TICKS_PASSED(SDL_GetTicks(), waitUntil)) {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    SDL_SetWindowPosition(window, desktop.x + desktop.w / 2 - width / 2, desktop.y + desktop.h / 2 - height / 2);
}

static void AttachWindowPixels(std::int32_t width, std::int32_t height) {
    windowSurface = SDL_GetWindowSurface(window);
    if (windowSurface == nullptr) CannotOpen(SDL_GetError());
    SDL_Surface* target = windowSurface;
    if (windowSurface->format->BytesPerPixel != 4) {
        shadow = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        if (shadow == nullptr) CannotOpen(SDL_GetError());
        target = shadow;
    }
    AttachPixels(static_cast<std::uint32_t*>(target->pixels), width, height, target->pitch / 4,
                 SDL_MapRGB(target->format, 255, 255, 255), SDL_MapRGB(target->format, 0, 0, 0));
}

static void Present() {
    SettlePixels();
    if (shadow != nullptr) SDL_BlitSurface(shadow, nullptr, windowSurface, nullptr);
    SDL_UpdateWindowSurface(window);
}

void OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t hertz,
                 std::int32_t flags) {
    (void)depth;  // 0, a window: the only kind this program asks for
    (void)flags;
    // Without a GPU, a GL-backed window surface costs several times the CPU and memory of
    // the window system's own framebuffer for the same picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ChooseWindowSystem();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (Set("DISPLAY")) CannotOpen("no X server answers on DISPLAY=", std::getenv("DISPLAY"));
        CannotOpen(SDL_GetError());
    }
    std::atexit(SDL_Quit);

    // With no window system SDL may settle for a driver that draws nowhere, and the
    // program would run unseen for ever. A window nobody can see is a display that failed.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        CannotOpen("no window system is running; SDL offered only its video driver ", driver);
    }

    // Hidden until its decorations are settled, so the window manager frames it once.
    window = SDL_CreateWindow("Orvanta Application", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_HIDDEN);
    if (window == nullptr) CannotOpen(SDL_GetError());
    StartWindowMessages(window);
    SDL_ShowWindow(window);
    CentreClientArea(width, height);
    SDL_StopTextInput();  // keys are only ever tested, never typed: no input method needed

    AttachWindowPixels(width, height);
    Cls();
    Present();
    ProcessWindowMessages();
    StartSchedule(ClockMillis(), hertz);
}

void Flip(std::int32_t sync) {
    // sync -1 keeps the display's own schedule. Nothing here waits for the vertical blank:
    // the schedule alone sets the pace.
    if (sync < 0) {
        std::int32_t delay = NextFrameDelay(ClockMillis());
        if (delay > 0) SDL_Delay(static_cast<Uint32>(delay));
    }
    Present();
}
