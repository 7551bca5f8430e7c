// The pointer's strokes between two asks from the program, for every host with a window.
#include <algorithm>
#include <deque>
#include <utility>

#include "shared.h"

// Reported positions become stretches in a fixed array, taken from the front, while dropped files
// wait in a queue of their own. The last position and button outlive a take, so the next stretch
// still starts where the taken one ended.
static constexpr std::int32_t strokesKept = 256;
static PointerStroke waiting[strokesKept];
static std::int32_t waitingCount;
static bool inStroke;
static std::int32_t lastX, lastY;
static PointerButton lastButton;
static bool over;  // where the pointer is, once a message has told
static std::int32_t overX, overY;

// Drops not yet taken stay queued.
void ResetPointer() {
    waitingCount = 0;
    inStroke = over = false;
}

void NotePointer(std::int32_t x, std::int32_t y, bool overWindow, PointerButton button) {
    over = overWindow, overX = x, overY = y;
    if (!overWindow || button == PointerButton::None) {
        // Coming back with the button still down starts a new stroke, so no line is drawn across
        // the gap.
        inStroke = false;
        return;
    }
    bool joined = inStroke && button == lastButton;
    if (joined && x == lastX && y == lastY) return;  // nothing new under the pointer
    PointerStroke stroke{joined ? lastX : x, joined ? lastY : y, x, y, button == PointerButton::Erase};
    inStroke = true, lastX = x, lastY = y, lastButton = button;
    if (waitingCount < strokesKept) {
        waiting[waitingCount++] = stroke;
        return;
    }
    // With the array full, a joined stretch moves the last one's end, which loses the bends
    // between but keeps the path connected.
    PointerStroke& last = waiting[strokesKept - 1];
    if (last.erase == stroke.erase && joined) last.toX = x, last.toY = y;
    else last = stroke;
}

std::int32_t TakePointerStrokes(PointerStroke* strokes, std::int32_t most) {
    std::int32_t count = std::min(most, waitingCount);
    std::copy_n(waiting, count, strokes);
    std::copy(waiting + count, waiting + waitingCount, waiting);
    waitingCount -= count;
    return count;
}

// Rounds down on both sides of the start: at scale 4, offset -1 gives (-1 - 3) / 4 = -1, where
// plain division would give 0, a cell inside the picture.
std::int32_t PictureCoordinate(std::int32_t position, std::int32_t start, std::int32_t scale) {
    std::int32_t offset = position - start;
    return (offset >= 0 ? offset : offset - scale + 1) / std::max(scale, 1);
}

bool PointerPosition(std::int32_t& x, std::int32_t& y) {
    if (over) x = overX, y = overY;
    return over;
}

// Drops come one or a few at a time, from the user's hand.
static std::deque<FileDrop> drops;
static constexpr std::size_t dropsKept = 16;

void NoteDrop(std::string path, std::int32_t x, std::int32_t y, bool overWindow) {
    // Once 16 wait, further drops are discarded and the older ones kept.
    if (drops.size() < dropsKept) drops.push_back(FileDrop{std::move(path), x, y, overWindow});
}

bool TakeNotedDrop(FileDrop& drop) {
    if (drops.empty()) return false;
    drop = std::move(drops.front());
    drops.pop_front();
    return true;
}
