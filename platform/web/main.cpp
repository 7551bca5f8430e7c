// The page's entry: the program's own start-up, then frames at the browser's animation frames,
// each run only when its slot is due (FrameDue). A hidden tab gets no animation frames; when
// it shows again its first frame is late, and the schedule restarts from there instead of
// running the frames it missed.
#include <emscripten/html5.h>

#include "app.h"
#include "platform.h"
#include "shell.h"

static double lastFrameTime = 0, frameInterval = 1000.0 / 60;

static EM_BOOL OnAnimationFrame(double time, void*) {
    // The browser's own pace, from its frames' time stamps; a long gap (a hidden tab) says
    // nothing of it.
    double gap = time - lastFrameTime;
    if (lastFrameTime > 0 && gap > 0 && gap < 100) frameInterval = 0.8 * frameInterval + 0.2 * gap;
    lastFrameTime = time;
    if (FrameDue(ClockMillis(), frameInterval)) AdvanceProgram();
    return EM_TRUE;
}

// The page's query string comes in as the command line (index.html); a refusal or the help
// goes to the console panel, and the page then runs nothing.
int main(int argc, char** argv) {
    if (ReadCommandLine(argc, argv) >= 0) return 0;
    StartProgram();
    ListenToPage();
    emscripten_request_animation_frame_loop(OnAnimationFrame, nullptr);
    return 0;  // the runtime stays for the animation frames
}
