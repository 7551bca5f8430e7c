// The frame schedule behind Flip.
#include "shared.h"

// Spaces frames by a due time in whole milliseconds, which Start must set first, with nonzero
// hertz.
void FrameSchedule::Start(std::int32_t now, std::int32_t hertz) {
    due = static_cast<std::uint32_t>(now);
    rate = hertz;
    period = 1000 / hertz;
    fraction = 1000 - period * hertz;
    carry = 0;
}

std::int32_t FrameSchedule::NextFrameDelay(std::int32_t now) {
    due += static_cast<std::uint32_t>(period);
    carry += fraction;
    // At 60 hertz, period 16 and fraction 40 give steps of 16, 17, 17.
    if (carry >= rate) {
        carry -= rate;
        due += 1;
    }
    auto delay = static_cast<std::int32_t>(due - static_cast<std::uint32_t>(now));
    if (delay > 0) return delay;
    // A late frame restarts the schedule from now, so no burst follows.
    due = static_cast<std::uint32_t>(now);
    return 0;
}
