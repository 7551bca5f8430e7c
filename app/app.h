// The application shell: start-up, the frame loop, the drawing pass and the statistics
// report. The only place where the simulation and the platform meet.
#pragma once

#include <cstdint>

extern std::int64_t cycles;  // frames run so far; every frame is one generation

int RunProgram();
void RunFrame();
void DrawCells();
void ReportPoint();
void ReportStatistics();
