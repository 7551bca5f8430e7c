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
