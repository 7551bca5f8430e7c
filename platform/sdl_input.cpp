// Polled input over SDL2's event queue. Window messages are handled here and only when one
// of the two queries asks, on the caller's thread.
//
// Under X11 the keys and the focus come from the window system's own events rather than
// SDL's: after a focus change SDL cannot tell a fresh press from auto-repeat or from its own
// re-synchronisation, and it drops the release of a key it already believes is up.
#include <SDL.h>
#include <SDL_syswm.h>

#include "parts.h"
#include "platform.h"
#include "sdl_shell.h"

static constexpr std::int32_t spaceKey = 32;  // virtual-key code of Space

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

static Display* x11Display;
static KeyCode x11Space;

// Everything the held-key rules need, in the order the X server sent it. SDL's own focus
// events can trail the key events behind them, and asking for the keymap when one arrives
// would see presses made after the focus change as already down at it.
static void NoteX11Event(const XEvent& event) {
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        if (event.xkey.keycode != x11Space) return;
        if (event.type == KeyPress) NoteKeyDown(spaceKey);
        else NoteKeyUp(spaceKey);
        break;
    case FocusIn:
    case FocusOut:
        // Keyboard grabs by the window manager come and go without changing who is active.
        if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) return;
        if (event.xfocus.detail == NotifyInferior) return;
        NoteFocusChange();
        break;
    case KeymapNotify:  // sent right after FocusIn: the keyboard as the focus arrived
        NoteKeyPhysicallyDown(spaceKey, (event.xkeymap.key_vector[x11Space / 8] >> (x11Space % 8)) & 1);
        break;
    default:
        break;
    }
}
#endif

void StartWindowMessages(SDL_Window* window) {
    ResetKeys();
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        x11Display = info.info.x11.display;
        x11Space = XKeysymToKeycode(x11Display, XK_space);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
#else
    (void)window;
#endif
}

// An EWMH window manager announces itself on the root window; only then is a frame coming.
bool HasWindowManager() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11Display == nullptr) return false;
    Atom check = XInternAtom(x11Display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long count = 0, remaining;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(x11Display, DefaultRootWindow(x11Display), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &count, &remaining, &data) == Success &&
                 count == 1;
    if (data != nullptr) XFree(data);
    return found;
#else
    return false;
#endif
}

static bool UsesRawKeys() {
#if defined(SDL_VIDEO_DRIVER_X11)
    return x11Display != nullptr;
#else
    return false;
#endif
}

static void HandleKey(const SDL_KeyboardEvent& key) {
    // Alt+F4 closes the window even where no window manager is there to turn it into a
    // close request.
    if (key.type == SDL_KEYDOWN && key.keysym.sym == SDLK_F4 && (key.keysym.mod & KMOD_ALT) != 0) {
        NoteCloseRequest();
    }
    if (UsesRawKeys() || key.keysym.sym != SDLK_SPACE) return;
    if (key.type == SDL_KEYUP) NoteKeyUp(spaceKey);
    else if (key.repeat == 0) NoteKeyDown(spaceKey);
}

static void HandleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        NoteCloseRequest();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (!UsesRawKeys()) NoteFocusChange();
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
#if defined(SDL_VIDEO_DRIVER_X11)
        case SDL_SYSWMEVENT:
            if (event.syswm.msg->subsystem == SDL_SYSWM_X11) NoteX11Event(event.syswm.msg->msg.x11.event);
            break;
#endif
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
