// The application shell: start-up, the frame loop, the drawing pass and the statistics
// report. The only place where the simulation and the platform meet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform.h"
#include "settings.h"

extern std::int64_t cycles;  // frames run so far; every frame is one generation

// Generations a second: 60 runs one with every frame of the display's schedule; other speeds
// run as many as are due by then, none or several.
inline constexpr std::int32_t displayHertz = 60;

// A Windows screen saver's command line, then the run it asks for: the exit status.
int RunScreenSaver(Host& host, int argc, const char* const* argv);

// The command line, start-up, the frame loop and the end, on the host given: the exit status.
int RunProgram(Host& host, int argc = 1, const char* const* argv = nullptr);
// The same run in pieces, for a host whose own loop calls the program. False where the run
// cannot start, once it has said why (the exit status is then 2).
bool StartProgram(Host& host, const Settings& settings);
bool AdvanceProgram();  // one check for a close request, then one frame; false once closed
int EndProgram();       // the exit status
void RunFrame();
const Settings& ProgramSettings();  // what the run was started with
// One of the settings that change a running world and keep it (speed, noise, rule and
// colours), by its name and value as the page's address has them: -1 once it has taken
// effect, else a status once it has said why not (2 for one that starts the world again).
int ChangeSetting(std::string_view name, std::string_view value);
// The count at 0, the random source seeded afresh (--seed's again, or the clock's) and every
// cell dead, then the density's random start drawn from it, and the start's pattern.
void Restart();
// The overlay over this frame: the count so far, the generations this frame ran, whether the
// world is paused, and the clock. It reads the world and the clock's past frames only.
void DrawOverlay(Host& host, std::int64_t count, std::int32_t generations, bool paused, std::int32_t now);
void ClearOverlayHistory();
// The rule's line again, for a rule that changed while the run went on.
void UpdateOverlayRule();
// A line at the picture's bottom left for three seconds from `now` ("Saved …"), drawn by
// DrawNotice after the statistics, shown or not.
void ShowNotice(std::string_view text, std::int32_t now);
void DrawNotice(Host& host);
std::string_view NoticeShown();  // the notice while it shows, for the tests
// The text of line 0, 1 or 2 as last drawn, and 3 the rule's where it is not Conway's.
std::string_view OverlayLine(std::int32_t line);
void DrawCells();
// The world's live cells as RLE, as Ctrl+C copies them.
std::string WorldAsRle();
// The frame count, and the block while Space is held in a window whose keys are ours.
void ReportPoint(Host& host, bool keysOurs);
void ReportStatistics(Host& host);
