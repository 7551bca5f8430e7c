// Polled input over SDL2's event queue. Window messages are handled here and only when one
// of the two shared queries asks, on the caller's thread. Every key is tracked by its
// virtual-key code; which of them matters is the program's affair.
//
// Under X11 the keys and the focus come from the window system's own events (x11.cpp)
// rather than SDL's: after a focus change SDL cannot tell a fresh press from auto-repeat or
// from its own re-synchronisation, and it drops the release of a key it already believes is
// up. SDL's key events remain for other window systems.
#include <SDL.h>

#include <string>
#include <utility>

#include "platform.h"
#include "named_keys.h"
#include "shared.h"
#include "host.h"
#include "shell.h"

static SDL_Window* programWindow;
static bool rawKeys;  // the X11 events drive the held keys, SDL's key events do not
// Whether the window has the keyboard, as far as the messages handled so far tell. SDL
// passes keys on while the focus is on its way, before it reports the focus.
static InputQueue* input;  // the host's, which the events go into
static bool focused;
static Uint32 focusGainedAt;  // SDL's clock, in milliseconds
static Uint32 buttonsHeld;    // the mouse buttons down, as the events handled so far tell
static bool exposed;          // uncovered since the last frame was shown

// SDL forgets the keys that are down when the window loses the keyboard, so the auto-repeat
// of a key still held as the keyboard comes back reaches it as a fresh press, within one
// repeat interval. No hand presses a key that soon after switching windows.
static constexpr Uint32 heldThroughFocusWithin = 100;

void ListenWith(InputQueue& into) {
    input = &into;
    ListenWithX11(into);
}

void StartWindowMessages(SDL_Window* window, InputQueue& into) {
    ListenWith(into);
    input->Reset();
    buttonsHeld = 0;
    programWindow = window;
    rawKeys = StartX11(window);
    focused = false;
    focusGainedAt = 0;
}

// The virtual-key code of an SDL key, or 0 for one that has none here.
static std::int32_t VirtualKeyOf(SDL_Keycode key) {
    // Delete is a character below 0x80, but none that types: the table's first.
    for (const NamedKey& named : namedKeys)
        if (named.sdl == key) return named.code;
    if (key >= 0 && key < 0x80) return VirtualKeyOfCharacter(static_cast<std::uint32_t>(key));
    if (key >= SDLK_F1 && key <= SDLK_F12) return keyF1 + (key - SDLK_F1);
    return 0;
}

// Where SDL's own keyboard state knows a key is down as the keyboard comes back, its presses
// do not count until it has been released. Messages are handled every few milliseconds, so
// this reads the keyboard about as the focus arrived.
static void NoteKeyboardAsFocusArrives() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    bool down[keyCodeCount] = {};
    for (int scancode = 0; scancode < count; ++scancode) {
        std::int32_t code = VirtualKeyOf(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)));
        if (code != 0 && state[scancode] != 0) down[code] = true;
    }
    for (std::int32_t code = 1; code < keyCodeCount; ++code) input->NoteKeyPhysicallyDown(code, down[code]);
}

static void HandleKey(const SDL_KeyboardEvent& key) {
    // Alt+F4 closes the window even where no window manager is there to turn it into a
    // close request.
    if (key.type == SDL_KEYDOWN && key.keysym.sym == SDLK_F4 && (key.keysym.mod & KMOD_ALT) != 0) {
        input->NoteCloseRequest();
    }
    // F11 and Alt+Enter switch full screen on and off, and Escape leaves it, on every window
    // system alike.
    if (key.type == SDL_KEYDOWN && key.repeat == 0) {
        bool alt = (key.keysym.mod & KMOD_ALT) != 0;
        if (key.keysym.sym == SDLK_F11 || (key.keysym.sym == SDLK_RETURN && alt)) SetFullScreen(!IsFullScreen());
        else if (key.keysym.sym == SDLK_ESCAPE) SetFullScreen(false);
    }
    std::int32_t code = VirtualKeyOf(key.keysym.sym);
    if (rawKeys || code == 0) return;
    if (key.type == SDL_KEYUP) input->NoteKeyUp(code);
    else if (!focused || key.timestamp - focusGainedAt < heldThroughFocusWithin) input->NoteKeyPhysicallyDown(code, true);
    else if (key.repeat == 0) input->NoteKeyDown(code);
}

bool TakeWindowExposed() {
    return std::exchange(exposed, false);
}

static void HandleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        input->NoteCloseRequest();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        WindowResized();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        exposed = true;
        break;
    case SDL_WINDOWEVENT_LEAVE:  // the pointer is no longer over the window
        input->NotePointer(0, 0, false, PointerButton::None);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focused = false;
        if (!rawKeys) input->NoteFocusChange();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused = true;
        focusGainedAt = event.timestamp;
        if (rawKeys) break;
        input->NoteFocusChange(true);
        NoteKeyboardAsFocusArrives();
        break;
    default:
        break;
    }
}

// The left button draws and the right one erases, the left while both are held; the middle
// one moves the view. Events for
// another window end the stroke; a position outside ours, once the stroke has reached it.
static void HandlePointer(Uint32 windowId, std::int32_t windowX, std::int32_t windowY, Uint32 buttons) {
    std::int32_t x = 0, y = 0;
    bool over = false;
    const bool ours = programWindow != nullptr && windowId == SDL_GetWindowID(programWindow) &&
                      OutputPixelNear(windowX, windowY, x, y, over);
    PointerButton button = !ours                         ? PointerButton::None
                           : buttons & SDL_BUTTON_LMASK ? PointerButton::Draw
                           : buttons & SDL_BUTTON_RMASK ? PointerButton::Erase
                           : buttons & SDL_BUTTON_MMASK ? PointerButton::Move
                                                        : PointerButton::None;
    // A drag off the window (SDL keeps the pointer's moves while a button is held) says
    // where it went, so that the stroke reaches the window's edge.
    input->NotePointer(x, y, over, button);
}

void HandleWindowMessages() {
    CheckX11Clipboard();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            EndIfWaylandLost(programWindow);  // SDL's word for a lost compositor too
            input->NoteCloseRequest();
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            HandleKey(event.key);
            break;
        case SDL_SYSWMEVENT:
            NoteX11Event(event);
            break;
        case SDL_DROPFILE:
            if (event.drop.file != nullptr) {
                // Where the drag said it was; the pointer's place where it did not say.
                std::int32_t windowX = 0, windowY = 0, x = 0, y = 0;
                bool over = X11DropPoint(windowX, windowY) ? OutputPixelAt(windowX, windowY, x, y) : input->PointerPosition(x, y);
                input->NoteDrop(event.drop.file, x, y, over);
                SDL_free(event.drop.file);
            }
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            if (event.motion.xrel != 0 || event.motion.yrel != 0) PointerMoved();
            buttonsHeld = event.motion.state;
            HandlePointer(event.motion.windowID, event.motion.x, event.motion.y, buttonsHeld);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The buttons as this event leaves them, which it does not carry itself: SDL's own
            // state is already that of the last event queued, which a quick click has released.
            // The place a button comes up is the stroke's last.
            if (event.button.which == SDL_TOUCH_MOUSEID) break;
            HandlePointer(event.button.windowID, event.button.x, event.button.y, buttonsHeld | SDL_BUTTON(event.button.button));
            if (event.type == SDL_MOUSEBUTTONDOWN) buttonsHeld |= SDL_BUTTON(event.button.button);
            else buttonsHeld &= ~SDL_BUTTON(event.button.button);
            HandlePointer(event.button.windowID, event.button.x, event.button.y, buttonsHeld);
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.which == SDL_TOUCH_MOUSEID || event.wheel.y == 0) break;
            if (std::int32_t x = 0, y = 0; input->PointerPosition(x, y)) {
                const std::int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
                input->NoteEvent(InputEvent{.kind = InputEvent::Kind::Wheel, .x = x, .y = y, .over = true, .notches = notches});
            }
            break;
        default:
            break;
        }
    }
    ShowPointerAsDue();
}

// SDL's clipboard: X11's CLIPBOARD selection, which SDL serves while the program runs, and
// Wayland's.
namespace {
class SdlClipboard final : public ClipboardText {
public:
    bool Put(std::string_view text) override { return SDL_SetClipboardText(std::string(text).c_str()) == 0; }
    bool Take(std::string& text) override {
        if (!SDL_HasClipboardText()) return false;
        char* held = SDL_GetClipboardText();
        if (held == nullptr) return false;
        text = held;
        SDL_free(held);
        return true;
    }
    // SDL's own X11 reading waits on the owner with the frames stopped, and on one that is
    // slow it takes the clipboard itself, empty: the user's copied text is gone everywhere.
    bool Ask(std::size_t most) override { return AskX11Clipboard(most); }
};
}  // namespace

ClipboardText* SdlHost::Clipboard() {
    static SdlClipboard clipboard;
    return &clipboard;
}
