// The application shell: start-up, the frame loop, the drawing pass and the statistics
// report. The only place where the simulation and the platform meet.
#pragma once

#include <cstdint>

extern std::int64_t cycles;  // frames run so far; every frame is one generation

// The command line's choices: each cell's size in pixels (0 follows the desktop's own scale),
// and whether to start full screen.
extern std::int32_t displayScale;
extern bool startFullScreen;
// A window another program hands over to draw in (see SetHostWindow), or 0 for our own.
extern std::uint64_t hostWindow;
extern bool screenSaver;  // run as a Windows screen saver: no statistics
// A world that takes the size of whatever shows it, in whole cells of displayScale.
extern bool fillWorld;
// A seed for the random source in place of the clock, so that a run can be replayed.
extern bool seedGiven;
extern std::uint32_t seedAsked;

// A Windows screen saver's command line, then the run it asks for: the exit status.
int RunScreenSaver(int argc, const char* const* argv);
// Reads the options into the choices above. Returns -1 to go on, or the exit status once it
// has printed the help, the version or why an argument was refused.
int ReadCommandLine(int argc, const char* const* argv);

// The command line, start-up, the frame loop and the end: the exit status.
int RunProgram(int argc = 1, const char* const* argv = nullptr);
// The same run in pieces, for a host whose own loop calls the program.
void StartProgram();
bool AdvanceProgram();  // one check for a close request, then one frame; false once closed
int EndProgram();       // the exit status
void RunFrame();
void DrawCells();
void ReportPoint();
void ReportStatistics();
