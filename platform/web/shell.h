// What the page's host files share.
#pragma once

#include <cstdint>

// Whether the next frame's slot is nearer to this animation frame than to the one after,
// which comes `interval` ms later: a frame runs then, and never two in one animation frame.
// Faster displays (and a browser with its frame limit off) skip animation frames; at 60 Hz
// every one runs a frame, whatever the 16, 17 and 17 ms slots against its 16.7 ms.
bool FrameDue(std::int32_t now, double interval);

class InputQueue;
// Registers the keyboard, focus and visibility callbacks, and notes what they and the page
// hand over into `input`, the host's.
void ListenToPage(InputQueue& input);
