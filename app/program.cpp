// Start-up and the frame loop. The loop holds no state of its own beyond the grids and the
// frame counter, and allocates nothing once it runs. A desktop host runs RunProgram; a host
// that owns the loop (a page's animation frames, a window another program hands over) calls
// StartProgram, then AdvanceProgram from each of its turns until it answers false.
#include "app.h"
#include "life.h"
#include "platform.h"

void DrawCells() {
    PlotMask(cells, gridWidth, gridHeight);
}

void RunFrame() {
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
    // Depth 0 is a window; any other depth asks for the whole screen.
    OpenDisplay(gridWidth, gridHeight, startFullScreen ? 32 : 0, 60, 0);
    CreateGrids();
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
