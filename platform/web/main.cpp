// The page's entry: the program's own start-up, then frames at the browser's animation frames,
// each run only when its slot is due (FrameDue). A hidden tab gets no animation frames; when
// it shows again its first frame is late, and the schedule restarts from there instead of
// running the frames it missed.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <optional>
#include <string>

#include "app.h"
#include "host.h"
#include "shell.h"

static WebHost host;
static Program program;
static double lastFrameTime = 0, frameInterval = 1000.0 / 60;

static EM_BOOL OnAnimationFrame(double time, void*) {
    // The browser's own pace, from its frames' time stamps; a long gap (a hidden tab) says
    // nothing of it.
    double gap = time - lastFrameTime;
    if (lastFrameTime > 0 && gap > 0 && gap < 100) frameInterval = 0.8 * frameInterval + 0.2 * gap;
    lastFrameTime = time;
    if (FrameDue(host.ClockMillis(), frameInterval)) {
        program.Advance();
        // The frame took every drop handed over before it: their files can go.
        EM_ASM({ if (Module.dropsTaken) Module.dropsTaken(); });
    }
    return EM_TRUE;
}

// The page's settings form is made from the program's table of them, which it asks for here:
// the page's rows, as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* noiselife_settings() {
    static const std::string table = SettingsJson(onPage);
    return table.c_str();
}

// The most a pattern's text may hold, which the page checks a drop or a paste against
// before it reads it.
extern "C" EMSCRIPTEN_KEEPALIVE double noiselife_pattern_limit() {
    return static_cast<double>(largestPatternBytes);
}

// The world as RLE, for the page's Copy and Save pattern; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* noiselife_world_rle() {
    static std::string rle;
    rle = program.WorldAsRle();
    return rle.c_str();
}

// The same RLE written a few rows at a time over the page's animation frames, so that a
// large world's (25 MB, 0.4 s in one piece) takes no frame's time: begin, then continue until
// it answers 1, then take the text, valid until the next begin.
static std::optional<RleWriter> writing;
static std::string written;
extern "C" EMSCRIPTEN_KEEPALIVE void noiselife_rle_begin() {
    writing.emplace(program.WorldRleWriter());
}
extern "C" EMSCRIPTEN_KEEPALIVE int noiselife_rle_continue(int rows) {
    if (!writing) return 1;
    if (!writing->Continue(rows)) return 0;
    written = writing->Take();
    writing.reset();
    return 1;
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* noiselife_rle_text() {
    return written.c_str();
}

// A setting changed in the page's form that keeps the world (speed, noise, rule, colours):
// Whether the world is paused, for the page's Pause button: P, an undo and a redo pause it.
extern "C" EMSCRIPTEN_KEEPALIVE int noiselife_paused() {
    return program.Paused() ? 1 : 0;
}

// 0 once it has taken effect, else what the program said goes to its console.
extern "C" EMSCRIPTEN_KEEPALIVE int noiselife_change(const char* name, const char* value) {
    return program.ChangeSetting(name, value) < 0 ? 0 : 1;
}

// The page's query string comes in as the command line (index.html), which takes the page's
// rows of the settings only; a refusal or the help goes to the console panel, which the page
// then shows in place of the picture, and runs nothing.
int main(int argc, char** argv) {
    Settings settings;
    if (ReadCommandLine(argc, argv, settings, onPage) >= 0) {
        EM_ASM({ if (Module.answered) Module.answered(); });
        return 0;
    }
    settings.keysNotice = true;  // a page has no command line to have learnt the keys from
    if (!program.Start(host, settings)) return 0;
    emscripten_request_animation_frame_loop(OnAnimationFrame, nullptr);
    return 0;  // the runtime stays for the animation frames
}
