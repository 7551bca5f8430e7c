// The keyboard while the page has it, by the virtual-key codes that browsers still give as
// keyCode. The page losing the keyboard (blur) or being hidden (a tab switch gives no blur)
// clears every key, as a focus change does on the desktop; a key still down when the page
// comes back sends only repeats, which are not presses.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <string>

#include "host.h"
#include "shared.h"
#include "shell.h"

// The host's, which the page's input goes into; one of the file's own until it is handed over.
static InputQueue unheard;
static InputQueue* input = &unheard;

static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void*) {
    auto code = static_cast<std::int32_t>(event->keyCode);
    // Firefox's own codes for the keys of '=' and '-'.
    if (code == 61) code = keyPlus;
    if (code == 173) code = keyMinus;
    if (code <= 0 || code >= keyCodeCount) return EM_FALSE;
    // Ctrl+C, Ctrl+V and Ctrl+S are the page's: its copy and paste events, and a download.
    if (event->ctrlKey && (code == 'C' || code == 'V' || code == 'S')) return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_KEYUP) input->NoteKeyUp(code);
    else if (!event->repeat) input->NoteKeyDown(code);
    // Space would scroll the page.
    return code == ' ' ? EM_TRUE : EM_FALSE;
}

static void ForgetKeys() {
    input->NoteFocusChange();
    for (std::int32_t code = 0; code < keyCodeCount; ++code) input->NoteKeyPhysicallyDown(code, false);
}

static EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
    ForgetKeys();
    return EM_FALSE;
}

static EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent*, void*) {
    ForgetKeys();
    return EM_FALSE;
}

void ListenToPage(InputQueue& into) {
    input = &into;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnBlur);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
}

// A file the page put in its own memory (a drop, the Open button), and where it fell in the
// canvas's pixels; `over` 0 for none, which places it at the world's middle.
extern "C" EMSCRIPTEN_KEEPALIVE void noiselife_drop(const char* path, int x, int y, int over) {
    input->NoteDrop(path, x, y, over != 0);
}

// The page's paste: its text, `length` bytes in memory the page had from noiselife_allocate
// (a text of any size, NUL bytes and all, never on the stack), as a paste of its own in the
// stream of input.
extern "C" EMSCRIPTEN_KEEPALIVE void* noiselife_allocate(int bytes) {
    return std::malloc(static_cast<std::size_t>(bytes > 0 ? bytes : 1));
}
extern "C" EMSCRIPTEN_KEEPALIVE void noiselife_free(void* memory) {
    std::free(memory);
}
extern "C" EMSCRIPTEN_KEEPALIVE void noiselife_paste(const char* text, int length) {
    input->NoteEvent(InputEvent{.kind = InputEvent::Kind::Paste, .text = std::string(text, static_cast<std::size_t>(length))});
}

// The page's buttons and a tap on its picture press a key as the keyboard would: down, then up,
// a Ctrl form (Undo's Ctrl+Z) with Ctrl held about it.
extern "C" EMSCRIPTEN_KEEPALIVE void noiselife_press(int code) {
    const bool control = (code & controlKey) != 0;
    if (control) input->NoteKeyDown(keyControl);
    input->NoteKeyDown(code & ~controlKey);
    input->NoteKeyUp(code & ~controlKey);
    if (control) input->NoteKeyUp(keyControl);
}

// The page's pointer, in the device pixels of the picture's area from its top left, as the
// page works them out: button 0 for none, 1 to draw, 2 to erase and 3 to move the view (the
// middle button, a finger out of draw mode, two fingers); `over` 0 once it has left the canvas.
extern "C" EMSCRIPTEN_KEEPALIVE void noiselife_pointer(int x, int y, int over, int button) {
    PointerButton held = button == 1   ? PointerButton::Draw
                         : button == 2 ? PointerButton::Erase
                         : button == 3 ? PointerButton::Move
                                       : PointerButton::None;
    input->NotePointer(x, y, over != 0, held);
}

// The wheel, or a pinch, `notches` zoom steps about (x, y) of the area: in above 0.
extern "C" EMSCRIPTEN_KEEPALIVE void noiselife_wheel(int x, int y, int notches) {
    if (notches != 0) input->NoteEvent(InputEvent{.kind = InputEvent::Kind::Wheel, .x = x, .y = y, .over = true, .notches = notches});
}
