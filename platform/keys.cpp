// The held-key table, the close request and the queue of events that the polled queries and
// the program read.
#include <utility>

#include "shared.h"

static bool Known(std::int32_t keyCode) {
    return keyCode >= 0 && keyCode < keyCodeCount;
}

void InputQueue::Reset() {
    for (std::int32_t k = 0; k < keyCodeCount; ++k) held[k] = down[k] = false;
    closeRequested = false;
    events.clear();
    events.reserve(1024);
    eventsTaken = 0;
    eventsLost = 0;
    pointer = InputEvent{.kind = InputEvent::Kind::Pointer};
}

// Only a change from up to down is a press: auto-repeat, and a key that was already down
// when the window got the keyboard back, leave the held state alone.
// With Ctrl down, a letter or a function key is pressed as its Ctrl form.
std::int32_t InputQueue::Pressed(std::int32_t keyCode) const {
    bool takesControl = (keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= keyF1 && keyCode < keyF1 + 12);
    return takesControl && down[keyControl] ? keyCode | controlKey : keyCode;
}

void InputQueue::NoteKeyDown(std::int32_t keyCode) {
    if (!Known(keyCode) || keyCode >= controlKey) return;
    // Queued, not flagged: two presses between two frames are two presses.
    if (!down[keyCode]) {
        std::int32_t pressed = Pressed(keyCode);
        held[pressed] = true;
        const std::uint32_t modifiers = (down[keyShift] ? shiftHeld : 0) | (down[keyControl] ? controlHeld : 0) |
                                        (down[keyAlt] ? altHeld : 0);
        NoteEvent(InputEvent{.kind = InputEvent::Kind::Key, .key = pressed, .modifiers = modifiers});
    }
    down[keyCode] = true;
}

void InputQueue::NoteKeyUp(std::int32_t keyCode) {
    if (!Known(keyCode) || keyCode >= controlKey) return;
    held[keyCode] = down[keyCode] = false;
    held[keyCode | controlKey] = false;
}

void InputQueue::NoteKeyPhysicallyDown(std::int32_t keyCode, bool isDown) {
    if (!Known(keyCode) || keyCode >= controlKey) return;
    down[keyCode] = isDown;
    if (!isDown) held[keyCode] = held[keyCode | controlKey] = false;
}

void InputQueue::NoteFocusChange(bool gained) {
    for (bool& key : held) key = false;
    NoteEvent(InputEvent{.kind = InputEvent::Kind::Focus, .over = gained});
}

bool InputQueue::IsKeyHeld(std::int32_t keyCode) const {
    return Known(keyCode) && held[keyCode];
}

bool InputQueue::TakeCloseRequest() {
    return std::exchange(closeRequested, false);
}

void InputQueue::NoteEvent(InputEvent event) {
    if (events.size() - eventsTaken >= eventsKept) {
        ++eventsLost;
        return;
    }
    events.push_back(std::move(event));
}

bool InputQueue::TakeNotedEvent(InputEvent& event) {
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
