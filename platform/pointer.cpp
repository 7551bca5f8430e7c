// The pointer's messages and the files dropped on the window, as events, for every host with a
// window.
#include <algorithm>
#include <utility>

#include "shared.h"

// The pointer as the last message left it: a message that changes none of it says nothing new.
static InputEvent last{.kind = InputEvent::Kind::Pointer};

void ResetPointer() {
    last = InputEvent{.kind = InputEvent::Kind::Pointer};
}

void NotePointer(std::int32_t x, std::int32_t y, bool overWindow, PointerButton button) {
    if (!overWindow) x = y = 0, button = PointerButton::None;
    if (x == last.x && y == last.y && overWindow == last.over && button == last.button) return;
    last.x = x, last.y = y, last.over = overWindow, last.button = button;
    NoteEvent(last);
}

std::int32_t PictureCoordinate(std::int32_t position, std::int32_t start, std::int32_t scale) {
    std::int32_t offset = position - start;
    return (offset >= 0 ? offset : offset - scale + 1) / std::max(scale, 1);
}

void NoteDrop(std::string path, std::int32_t x, std::int32_t y, bool overWindow) {
    NoteEvent(InputEvent{.kind = InputEvent::Kind::Drop, .x = x, .y = y, .over = overWindow, .text = std::move(path)});
}

bool PointerPosition(std::int32_t& x, std::int32_t& y) {
    if (last.over) x = last.x, y = last.y;
    return last.over;
}
