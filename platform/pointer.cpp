// The pointer's messages and the files dropped on the window, as events, for every host with a
// window.
#include <utility>

#include "shared.h"

void InputQueue::NotePointer(std::int32_t x, std::int32_t y, bool overWindow, PointerButton button) {
    // Off the window a position counts only with a button held: where a drag went.
    if (!overWindow && button == PointerButton::None) x = y = 0;
    if (x == pointer.x && y == pointer.y && overWindow == pointer.over && button == pointer.button) return;
    pointer.x = x, pointer.y = y, pointer.over = overWindow, pointer.button = button;
    // Shift with the left button moves the view instead of drawing: it counts as the button goes down.
    pointer.modifiers = (down[keyShift] ? shiftHeld : 0) | (down[keyControl] ? controlHeld : 0) | (down[keyAlt] ? altHeld : 0);
    NoteEvent(pointer);
}

bool InputQueue::PointerPosition(std::int32_t& x, std::int32_t& y) const {
    if (pointer.over) x = pointer.x, y = pointer.y;
    return pointer.over;
}

void InputQueue::NoteDrop(std::string path, std::int32_t x, std::int32_t y, bool overWindow) {
    NoteEvent(InputEvent{.kind = InputEvent::Kind::Drop, .x = x, .y = y, .over = overWindow, .text = std::move(path)});
}
