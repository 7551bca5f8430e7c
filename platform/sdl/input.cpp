// Polled input over SDL2's event queue. Window messages are handled here and only when one
// of the two queries asks, on the caller's thread.
//
// Under X11 the keys and the focus come from the window system's own events (sdl_x11.cpp)
// rather than SDL's: after a focus change SDL cannot tell a fresh press from auto-repeat or
// from its own re-synchronisation, and it drops the release of a key it already believes is
// up. SDL's key events remain for other window systems.
#include <SDL.h>

#include "parts.h"
#include "platform.h"
#include "sdl_shell.h"

// Space, virtual-key code 32, is the only key the program asks about; any other reads as up.
static constexpr std::int32_t spaceKey = 32;

static bool rawKeys;  // the X11 events drive the held keys, SDL's key events do not
// Whether the window has the keyboard, as far as the messages handled so far tell. SDL
// passes keys on while the focus is on its way, before it reports the focus.
static bool focused;
static Uint32 focusGainedAt;  // SDL's clock, in milliseconds

// SDL forgets the keys that are down when the window loses the keyboard, so the auto-repeat
// of a key still held as the keyboard comes back reaches it as a fresh press, within one
// repeat interval. No hand presses a key that soon after switching windows.
static constexpr Uint32 heldThroughFocusWithin = 100;

void StartWindowMessages(SDL_Window* window) {
    ResetKeys();
    rawKeys = StartX11(window, spaceKey);
    focused = false;
    focusGainedAt = 0;
}

static void HandleKey(const SDL_KeyboardEvent& key) {
    // Alt+F4 closes the window even where no window manager is there to turn it into a
    // close request.
    if (key.type == SDL_KEYDOWN && key.keysym.sym == SDLK_F4 && (key.keysym.mod & KMOD_ALT) != 0) {
        NoteCloseRequest();
    }
    if (rawKeys || key.keysym.sym != SDLK_SPACE) return;
    if (key.type == SDL_KEYUP) NoteKeyUp(spaceKey);
    else if (!focused || key.timestamp - focusGainedAt < heldThroughFocusWithin) NoteKeyPhysicallyDown(spaceKey, true);
    else if (key.repeat == 0) NoteKeyDown(spaceKey);
}

static void HandleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        NoteCloseRequest();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        WindowResized();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focused = false;
        if (!rawKeys) NoteFocusChange();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused = true;
        focusGainedAt = event.timestamp;
        if (rawKeys) break;
        NoteFocusChange();
        // Where SDL's own keyboard state knows the key is down as the keyboard comes back,
        // its presses do not count until it has been released. Messages are handled every
        // few milliseconds, so this reads the keyboard about as the focus arrived.
        NoteKeyPhysicallyDown(spaceKey, SDL_GetKeyboardState(nullptr)[SDL_GetScancodeFromKey(SDLK_SPACE)] != 0);
        break;
    default:
        break;
    }
}

void ProcessWindowMessages() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            NoteCloseRequest();
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            HandleKey(event.key);
            break;
        case SDL_SYSWMEVENT:
            NoteX11Event(event, spaceKey);
            break;
        default:
            break;
        }
    }
}

bool TerminateRequested() {
    ProcessWindowMessages();
    return TakeCloseRequest();
}

bool KeyHeld(std::int32_t keyCode) {
    ProcessWindowMessages();
    return IsKeyHeld(keyCode);
}
