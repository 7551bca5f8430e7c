// Start-up and the frame loop. The loop holds no state of its own beyond the grids and the
// frame counter, and allocates nothing once it runs. A desktop host runs RunProgram; a host
// that owns the loop (a page's animation frames, a window another program hands over) calls
// StartProgram, then AdvanceProgram from each of its turns until it answers false.
#include "app.h"
#include "life.h"
#include "platform.h"

void DrawCells() {
    PlotMask(cells, gridPitch, gridWidth, gridHeight);
}

// A world that fills the display takes the display's size before each frame, so that a
// resize or a switch to full screen shows from the next frame on.
static void FollowDisplay() {
    std::int32_t columns = 0, rows = 0;
    DisplayCells(columns, rows);
    ResizeWorld(columns, rows);
}

void RunFrame() {
    if (fillWorld) FollowDisplay();
    Cls();
    ApplyNoise();
    StepGeneration();
    DrawCells();
    ReportPoint();
    Flip(-1);
}

void StartProgram() {
    SeedRandom(seedGiven ? static_cast<std::int32_t>(seedAsked) : ClockMillis());
    randomWords = RandomWords;
    SetDisplayScale(displayScale);
    SetHostWindow(hostWindow);
    SetFillDisplay(fillWorld);
    // Depth 0 is a window; any other depth asks for the whole screen. A filling world opens
    // its window at the default world's size, then takes the display's.
    if (fillWorld) SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    OpenDisplay(gridWidth, gridHeight, startFullScreen ? 32 : 0, 60, 0);
    CreateGrids();
    if (fillWorld) FollowDisplay();
    cycles = 0;
}

// A close request lets the frame in progress finish and be shown; the run ends at the next
// check, before any further frame starts.
bool AdvanceProgram() {
    if (TerminateRequested()) return false;
    RunFrame();
    return true;
}

int EndProgram() {
    return 0;
}

int RunProgram(int argc, const char* const* argv) {
    int status = ReadCommandLine(argc, argv);
    if (status >= 0) return status;
    StartProgram();
    while (AdvanceProgram()) {
    }
    return EndProgram();
}
