// The millisecond clock: time since the system started, as the 32-bit counter the frame
// schedule and the random seed use. It wraps after about 49.7 days; the schedule allows for it.
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <thread>

#include "shared.h"

std::int32_t ClockMillis() {
    timespec now;
#if defined(CLOCK_BOOTTIME)
    clock_gettime(CLOCK_BOOTTIME, &now);  // counts time spent suspended too, as uptime does
#else
    clock_gettime(CLOCK_MONOTONIC, &now);
#endif
    auto millis = static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(millis));
}

// The cores the process may run on, as its affinity says where the system tells it.
std::int32_t UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    return static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}
