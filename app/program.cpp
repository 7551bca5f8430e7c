// Start-up and the frame loop. The loop holds no state of its own beyond the grids and the
// frame counter, and allocates nothing once it runs.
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

int RunProgram() {
    SeedRandom(ClockMillis());
    randomWords = RandomWords;
    OpenDisplay(gridWidth, gridHeight, 0, 60, 0);
    CreateGrids();
    cycles = 0;
    // A close request lets the frame in progress finish and be shown; the loop ends at the
    // next check, before any further frame starts.
    while (!TerminateRequested()) RunFrame();
    return 0;
}
