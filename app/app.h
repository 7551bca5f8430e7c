// The application shell: start-up, the frame loop, the drawing pass and the statistics
// report. The only place where the simulation and the platform meet.
#pragma once

#include <cstdint>
#include <string_view>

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

// Generations a second: 60, the default, runs one with every frame of the display's
// schedule; others run as many as are due by then, none or several.
inline constexpr std::int32_t displayHertz = 60, slowestSpeed = 1, fastestSpeed = 240;
extern std::int32_t generationsPerSecond;
// A draw below this flips a cell in the noise pass (see SetNoise).
extern std::uint32_t noiseThreshold;
// How cells are coloured: white on black, by age, or white fading to black once dead.
enum class Colours { Classic, Age, Fade };
extern Colours colours;
extern bool overlayShown;  // the statistics over the picture, switched with S
extern bool paused;        // P: no generation runs until P again; N or Right runs one

// A Windows screen saver's command line, then the run it asks for: the exit status.
int RunScreenSaver(int argc, const char* const* argv);
// The options' values, as the command line and the screen saver's settings give them: false,
// leaving the choice alone, for one out of range or malformed.
bool ReadScale(std::string_view text, std::int32_t& scale);
bool ReadSpeed(std::string_view text, std::int32_t& speed);
bool ReadChance(std::string_view text, std::uint32_t& threshold);
bool ReadColours(std::string_view text, Colours& chosen);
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
// Every cell dead, the count at 0 and the random source seeded afresh: --seed's again, or the
// clock's.
void Restart();
// The overlay over this frame: the count so far, the generations this frame ran, whether the
// world is paused, and the clock. It reads the world and the clock's past frames only.
void DrawOverlay(std::int64_t count, std::int32_t generations, bool paused, std::int32_t now);
void ClearOverlayHistory();
std::string_view OverlayLine(std::int32_t line);  // the text of line 0, 1 or 2 as last drawn
void DrawCells();
void ReportPoint();
void ReportStatistics();
