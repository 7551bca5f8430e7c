// The held-key table and the close-request flag that the polled queries read.
#include <utility>

#include "shared.h"

static bool held[keyCodeCount];
static bool down[keyCodeCount];  // the key as the keyboard last told us, whoever had the focus
static std::int32_t presses[keyCodeCount];  // presses not yet asked about
static bool closeRequested;

static bool Known(std::int32_t keyCode) {
    return keyCode >= 0 && keyCode < keyCodeCount;
}

std::int32_t VirtualKeyOfCharacter(std::uint32_t character) {
    if (character >= 'a' && character <= 'z') return static_cast<std::int32_t>(character - 'a' + 'A');
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9')) return static_cast<std::int32_t>(character);
    switch (character) {
    case '\b':   // Backspace
    case '\t':   // Tab
    case '\r':   // Enter
    case 0x1B:   // Escape
    case ' ':
        return static_cast<std::int32_t>(character);
    default:
        return 0;
    }
}

void ResetKeys() {
    for (std::int32_t k = 0; k < keyCodeCount; ++k) held[k] = down[k] = false, presses[k] = 0;
    closeRequested = false;
}

// Only a change from up to down is a press: auto-repeat, and a key that was already down
// when the window got the keyboard back, leave the held state alone.
// With Ctrl down, a letter or a function key is pressed as its Ctrl form.
static std::int32_t Pressed(std::int32_t keyCode) {
    bool takesControl = (keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= virtualKeyF1 && keyCode < virtualKeyF1 + 12);
    return takesControl && down[virtualKeyControl] ? keyCode | controlKey : keyCode;
}

void NoteKeyDown(std::int32_t keyCode) {
    if (!Known(keyCode) || keyCode >= controlKey) return;
    // Counted, not flagged: two presses between two frames are two presses.
    if (!down[keyCode]) {
        std::int32_t pressed = Pressed(keyCode);
        held[pressed] = true, ++presses[pressed];
    }
    down[keyCode] = true;
}

void NoteKeyUp(std::int32_t keyCode) {
    if (!Known(keyCode) || keyCode >= controlKey) return;
    held[keyCode] = down[keyCode] = false;
    held[keyCode | controlKey] = false;
}

void NoteKeyPhysicallyDown(std::int32_t keyCode, bool isDown) {
    if (!Known(keyCode) || keyCode >= controlKey) return;
    down[keyCode] = isDown;
    if (!isDown) held[keyCode] = held[keyCode | controlKey] = false;
}

void NoteFocusChange() {
    for (bool& key : held) key = false;
}

bool IsKeyHeld(std::int32_t keyCode) {
    return Known(keyCode) && held[keyCode];
}

std::int32_t TakeKeyPresses(std::int32_t keyCode) {
    if (!Known(keyCode)) return 0;
    return std::exchange(presses[keyCode], 0);
}

void NoteCloseRequest() {
    closeRequested = true;
}

bool TakeCloseRequest() {
    bool requested = closeRequested;
    closeRequested = false;
    return requested;
}
