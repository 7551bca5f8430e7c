// The held-key table and the close-request flag that the polled queries read, and the queue
// of events that the program takes.
#include <utility>
#include <vector>

#include "shared.h"

static bool held[keyCodeCount];
static bool down[keyCodeCount];  // the key as the keyboard last told us, whoever had the focus
static bool closeRequested;
// Taken from the front; once all are taken the queue is emptied, keeping its memory, so that
// frames that take their events allocate nothing.
static std::vector<InputEvent> events;
static std::size_t eventsTaken;
static std::int32_t eventsLost;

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
    for (std::int32_t k = 0; k < keyCodeCount; ++k) held[k] = down[k] = false;
    closeRequested = false;
    events.clear();
    events.reserve(1024);  // before frames run, which then allocate nothing for their events
    eventsTaken = 0;
    eventsLost = 0;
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
    // Queued, not flagged: two presses between two frames are two presses.
    if (!down[keyCode]) {
        std::int32_t pressed = Pressed(keyCode);
        held[pressed] = true;
        const std::uint32_t modifiers = (down[virtualKeyShift] ? shiftHeld : 0) | (down[virtualKeyControl] ? controlHeld : 0) |
                                        (down[virtualKeyAlt] ? altHeld : 0);
        NoteEvent(InputEvent{.kind = InputEvent::Kind::Key, .key = pressed, .modifiers = modifiers});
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

void NoteFocusChange(bool gained) {
    for (bool& key : held) key = false;
    NoteEvent(InputEvent{.kind = InputEvent::Kind::Focus, .over = gained});
}

bool IsKeyHeld(std::int32_t keyCode) {
    return Known(keyCode) && held[keyCode];
}

void NoteEvent(InputEvent event) {
    if (events.size() - eventsTaken >= eventsKept) {
        ++eventsLost;
        return;
    }
    events.push_back(std::move(event));
}

bool TakeNotedEvent(InputEvent& event) {
    if (eventsTaken < events.size()) {
        event = std::move(events[eventsTaken++]);
        return true;
    }
    events.clear();
    eventsTaken = 0;
    if (eventsLost == 0) return false;
    event = InputEvent{.kind = InputEvent::Kind::Lost, .notches = std::exchange(eventsLost, 0)};
    return true;
}

void NoteCloseRequest() {
    closeRequested = true;
}

bool TakeCloseRequest() {
    bool requested = closeRequested;
    closeRequested = false;
    return requested;
}
