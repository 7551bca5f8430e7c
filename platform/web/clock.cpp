// The page's clock, below its host as an operating system's is.
#include <emscripten.h>

#include "shared.h"

// Milliseconds on the page's monotonic clock, counted from the epoch rather than from the
// page's load, so that each visit seeds the noise differently.
std::int32_t ClockMillis() {
    double now = EM_ASM_DOUBLE({ return performance.timeOrigin + performance.now(); });
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(now)));
}

// The page runs on one thread.
std::int32_t UsableCores() {
    return 1;
}
