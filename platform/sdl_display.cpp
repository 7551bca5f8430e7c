// The SDL2 shell for the window: opening it, presenting frames on schedule, the clock.
// Drawing itself happens in pixels.cpp, on memory this file hands over.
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

[[noreturn]] static void CannotOpen(const char* reason) {
    std::fprintf(stderr, "noiselife: cannot open the display: %s\n", reason);
    std::exit(1);
}

// SDL's centred position centres the frame, which puts the client area a title bar too
// low; the client area itself is what must sit in the middle of the desktop.
static void CentreClientArea(std::int32_t width, std::int32_t height) {
    SDL_Rect desktop;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &desktop) != 0) return;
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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) CannotOpen(SDL_GetError());
    std::atexit(SDL_Quit);

    // With no window system SDL may settle for a driver that draws nowhere, and the
    // program would run unseen for ever. A window nobody can see is a display that failed.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        std::fprintf(stderr, "noiselife: cannot open the display: no window system is running (SDL offered only its '%s' video driver)\n",
                     driver);
        std::exit(1);
    }

    window = SDL_CreateWindow("Orvanta Application", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_SHOWN);
    if (window == nullptr) CannotOpen(SDL_GetError());
    CentreClientArea(width, height);
    SDL_StopTextInput();  // keys are only ever tested, never typed: no input method needed
    StartWindowMessages(window);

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

std::int32_t ClockMillis() {
    return static_cast<std::int32_t>(SDL_GetTicks());
}
