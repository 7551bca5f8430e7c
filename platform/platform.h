// Everything the program needs from outside itself: a window to draw in, frame pacing,
// polled input, a random source, a clock and the console. The program links either the
// real SDL2 implementation or the scripted one the tests use; nothing here knows about Life.
#pragma once

#include <cstdint>
#include <string_view>

#include "settings.h"  // the table of settings, which a screen saver's settings dialog shows

// How many pixels across each picture pixel shows as, for the display opened next; 0, the
// default, follows the desktop's own scale.
void SetDisplayScale(std::int32_t scale);
// Draw into a window that another program made and owns, as a screen saver's display mode
// does, in place of a window of its own: the picture at the largest whole scale that fits,
// centred on black, and no keys. The window's end and SIGTERM end the run normally. 0, the
// default, opens a window as usual; `rootWindow` stands for the screen's root window.
void SetHostWindow(std::uint64_t window);
// A picture that fills the display, for a world that takes the display's size: it sits at the
// top left at the display's scale (the one asked for, or the desktop's), the window can be
// resized, full screen has no bars, and DisplayCells follows the output. OpenDisplay's size
// is then only the window's first.
void SetFillDisplay(bool on);
// How many whole picture pixels the display's output holds now, at its scale.
void DisplayCells(std::int32_t& columns, std::int32_t& rows);
// A Windows screen saver: full screen above every other window with the pointer hidden,
// ending at any key, click or movement of the pointer; in a host window, ending with it.
void SetScreenSaver(bool on);
// A screen saver's settings (the table's rows for screen savers, as text), kept for the user
// between runs (on Windows under HKEY_CURRENT_USER\Software\Noise Life).
// Fills in what is kept; what is missing, or not of the kind kept, stays as it was.
void LoadSaverSettings(SaverSettings& settings);
void SaveSaverSettings(const SaverSettings& settings);
// The settings dialog, owned by the window `owner` (0 for none), showing `settings`: true
// once OK took choices that `acceptable` takes (they are then in `settings`), false for
// Cancel.
bool EditSaverSettings(std::uint64_t owner, SaverSettings& settings, bool (*acceptable)(const SaverSettings&));
// Opens the window and its off-screen pixel buffer, or ends the process with status 1 and a
// message on stderr: the frame loop has nothing to draw on without it. depth 0 is a window;
// any other depth starts full screen, where the picture shows at the largest whole scale
// that fits, centred on black. A scale that was asked for and does not fit the screen is
// refused with status 2 before any window shows.
void OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t hertz,
                 std::int32_t flags);

void Cls();
void Plot(float x, float y);
// Lights pixel (x, y) for every set bit x % 64 of mask[y * pitch + x / 64]: a whole grid of
// 64 cells to a word, row by row, in one call instead of one Plot per point. The mask must
// stay as it is until the frame is shown (or the next Cls): a buffer that arrives before
// then, as with a switch to full screen, gets the frame painted into it again.
void PlotMask(const std::uint64_t* mask, std::int32_t pitch, std::int32_t columns, std::int32_t rows);
// Like PlotMask, with every pixel of the columns and rows coloured: palette[the pixel's bits
// in the four planes], which follow one another planeWords apart and are laid out as PlotMask's
// mask is. The palette's 16 colours are 0xRRGGBB. The planes must stay as they are until the
// frame is shown, as PlotMask's mask must.
void PlotShades(const std::uint64_t* planes, std::int64_t planeWords, std::int32_t pitch, std::int32_t columns,
                std::int32_t rows, const std::uint32_t* palette);
// A two-colour image over the picture, its top left at picture pixel (left, top): ink where
// bit x % 64 of bits[y * pitch + x / 64] is set, paper elsewhere, both 0xRRGGBB; whatever
// falls outside the picture is left out. Drawn after the cells, it covers them in the
// picture only. The bits must last until the frame is shown.
void PlotOverlay(const std::uint64_t* bits, std::int32_t pitch, std::int32_t width, std::int32_t height,
                 std::int32_t left, std::int32_t top, std::uint32_t ink, std::uint32_t paper);
// Waits for the frame's slot on the display's schedule, then presents the buffer.
void Flip(std::int32_t sync);

// Both process the pending window messages first. A close request is reported once.
bool TerminateRequested();
bool KeyHeld(std::int32_t keyCode);
// Whether the key went down since the last time it was asked about, by the messages handled
// so far (it handles none itself); auto-repeat is not a press. Each press is told once.
bool KeyPressed(std::int32_t keyCode);

std::int32_t ClockMillis();
// How much later `later` is than `earlier` on that clock, which wraps at 2^32 milliseconds
// (after 49.7 days): exact for readings less than 24.8 days apart.
constexpr std::int32_t MillisBetween(std::int32_t earlier, std::int32_t later) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}
void SeedRandom(std::int32_t seed);
// Uniform 32-bit words, for callers that need many draws at once.
void RandomWords(std::uint32_t* words, std::int32_t count);

// Writes text and CR LF to stdout. A refused write ends the process with status -1.
void WriteLine(std::string_view text);
