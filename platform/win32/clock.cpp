// The millisecond clock on Windows: time since the system started, from the multimedia timer,
// which keeps the 1 ms resolution the frame schedule asks for (GetTickCount moves in steps
// of about 16 ms). It wraps after about 49.7 days, as the schedule allows for.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <mmsystem.h>

#include "shared.h"

std::int32_t ClockMillis() {
    return static_cast<std::int32_t>(timeGetTime());
}

// The processors the process may run on, as its affinity mask says.
std::int32_t UsableCores() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    std::int32_t count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
}
