// The frame glue every host shares: opening readies the console before anything else, the
// polled queries handle the pending messages first, and a frame waits for its slot on the
// schedule before it is shown. A host supplies the window, the pumping, the sleeping and the
// showing.
#include "platform.h"
#include "shared.h"

static std::int32_t scaleAsked;
static std::uint64_t hostWindowAsked;
static bool fillAsked;

void SetDisplayScale(std::int32_t scale) {
    scaleAsked = scale;
}

void SetHostWindow(std::uint64_t window) {
    hostWindowAsked = window;
}

void SetFillDisplay(bool on) {
    fillAsked = on;
}

void OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t hertz,
                 std::int32_t flags) {
    (void)flags;
    PrepareConsole();
    ResetKeys();
    OpenWindow(width, height, scaleAsked, depth != 0, hostWindowAsked, fillAsked);
    ProcessWindowMessages();
    StartSchedule(ClockMillis(), hertz);
}

bool TerminateRequested() {
    ProcessWindowMessages();
    return TakeCloseRequest();
}

bool KeyHeld(std::int32_t keyCode) {
    ProcessWindowMessages();
    return IsKeyHeld(keyCode);
}

bool KeyPressed(std::int32_t keyCode) {
    return TakeKeyPress(keyCode);
}

void Flip(std::int32_t sync) {
    // sync -1 keeps the display's own schedule. Nothing here waits for the vertical blank:
    // the schedule alone sets the pace.
    if (sync < 0) {
        std::int32_t delay = NextFrameDelay(ClockMillis());
        if (delay > 0) PauseMillis(delay);
    }
    SettlePixels();
    ShowFrame();
    FrameShown();
}
