// How full the display grid is, as a whole percentage.
#include "life.h"
#include "wide_kernel.h"

// Integers, not floats: floor(100 * live / 76,800) must come out exact for every count
// (22,272 live cells is 29 %, which a double quotient rounds down to 28).
WIDE_KERNEL std::int32_t PercentageFull() {
    std::int32_t live = 0;
    for (std::int32_t i = 0; i < cellCount; ++i) live += cells[i] != 0;
    return live * 100 / cellCount;
}
