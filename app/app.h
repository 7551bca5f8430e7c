// The application shell: start-up, the frame loop, the drawing pass and the statistics
// report. The only place where the simulation and the platform meet.
#pragma once

#include <cstdint>

extern std::int64_t cycles;  // frames run so far; every frame is one generation

int RunProgram();  // start-up, the frame loop and the end: the exit status
// The same run in pieces, for a host whose own loop calls the program.
void StartProgram();
bool AdvanceProgram();  // one check for a close request, then one frame; false once closed
int EndProgram();       // the exit status
void RunFrame();
void DrawCells();
void ReportPoint();
void ReportStatistics();
