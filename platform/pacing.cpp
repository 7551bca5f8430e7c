// The frame schedule behind Flip. The clock is a 32-bit millisecond counter that wraps
// after about 49.7 days, so times are kept unsigned and compared through their difference.
#include "shared.h"

static std::uint32_t scheduleTime;  // when the current frame is due
static std::int32_t period;         // whole milliseconds per frame
static std::int32_t fraction;       // the remainder of 1000 ms, in 1/hertz steps
static std::int32_t carry;
static std::int32_t rate;

void StartSchedule(std::int32_t now, std::int32_t hertz) {
    scheduleTime = static_cast<std::uint32_t>(now);
    rate = hertz;
    period = 1000 / hertz;
    fraction = 1000 - period * hertz;
    carry = 0;
}

std::int32_t NextFrameDelay(std::int32_t now) {
    scheduleTime += static_cast<std::uint32_t>(period);
    carry += fraction;
    if (carry >= rate) {
        carry -= rate;
        scheduleTime += 1;
    }
    auto delay = static_cast<std::int32_t>(scheduleTime - static_cast<std::uint32_t>(now));
    if (delay > 0) return delay;
    scheduleTime = static_cast<std::uint32_t>(now);
    return 0;
}
