// The window-free parts of the platform, written once for every host and kept apart from the
// hosts so that tests can drive them directly, and what each host supplies in return. Only
// platform/ and its tests include this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vector_unit.h"  // the pixel painter and the random generators come per vector unit

// Supplied by each host: only how it opens its window, pumps its messages, sleeps and shows
// the buffer differs. OpenDisplay, Flip, TerminateRequested and KeyHeld are the shared frame
// glue over these (frame.cpp).
// Opens the window, shown and black, with its buffer attached, or ends the process with
// status 1 and a message on stderr. Scale 0 follows the desktop's; see OpenDisplay. A host
// window other than 0 is another program's, drawn into instead (see SetHostWindow). A filling
// display (see SetFillDisplay) attaches its whole output at the top left at its scale.
void OpenWindow(std::int32_t width, std::int32_t height, std::int32_t scale, bool fullScreen, std::uint64_t hostWindow,
                bool fill);
void ProcessWindowMessages();  // handles every pending message of the window system
void PauseMillis(std::int32_t milliseconds);
void ShowFrame();  // puts the buffer, already settled, on the window

// Supplied by the operating system's layer (posix/ or win32/).
// Readies standard output before anything else opens a file or writes to a pipe: on POSIX
// systems it holds the standard descriptors that are closed at start and ignores SIGPIPE.
void PrepareConsole();
// Puts every byte on standard output, waiting while a reader is merely slow; false when a
// write was refused.
[[nodiscard]] bool WriteStandardOutput(const char* data, std::size_t size);
// One attempt: a standard error that refuses too is left at that.
void WriteStandardError(const char* data, std::size_t size);

// The one answer to a refused write: "Error writing to stream" on standard error, with no
// line end, and the process ends with status -1.
[[noreturn]] void RefuseWrite();

// Frame pacing: at 60 Hz, 1000 / 60 leaves 16 ms and a remainder of 40 sixtieths, carried
// so that every third frame waits 17 ms and three frames take exactly 50 ms.
void StartSchedule(std::int32_t now, std::int32_t hertz);
// Advances the schedule by one frame and returns how long to sleep before presenting.
// A late frame gets 0, and the schedule restarts from `now`; the lost time is not made up.
std::int32_t NextFrameDelay(std::int32_t now);

// Keys go by the virtual-key codes of Windows, whatever the host calls them: Space is 32,
// letters their capitals, digits themselves, F1 to F12 from 0x70.
constexpr std::int32_t keyCodeCount = 256;
constexpr std::int32_t virtualKeyF1 = 0x70, virtualKeyRight = 0x27;
// The code of the key that types `character` unshifted, or 0 for one given no code here.
std::int32_t VirtualKeyOfCharacter(std::uint32_t character);

// Held keys. A key counts as held from a press seen while the window had the keyboard
// until its release; auto-repeat and keys already down when focus changed do not count.
void ResetKeys();
void NoteKeyDown(std::int32_t keyCode);
void NoteKeyUp(std::int32_t keyCode);
void NoteKeyPhysicallyDown(std::int32_t keyCode, bool down);
void NoteFocusChange();
bool IsKeyHeld(std::int32_t keyCode);
bool TakeKeyPress(std::int32_t keyCode);

// The close request: raised by window messages, read and cleared by one query.
void NoteCloseRequest();
bool TakeCloseRequest();

// Where the picture goes on an output: each of its pixels a scale x scale square, its top
// left corner at (left, top) of the output.
struct Placement {
    std::int32_t scale, left, top;
};
// The largest whole scale at which the picture fits the output; 0 where even 1 does not.
std::int32_t LargestScale(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t outputWidth,
                          std::int32_t outputHeight);
// A scale of 0 takes the largest that fits, and never less than 1. Centred, the corner halves
// what is left over (rounded down); otherwise the picture sits at the top left.
Placement PlacePicture(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t outputWidth,
                       std::int32_t outputHeight, std::int32_t scale, bool centred);

// Says that a world of the picture's size needs a larger window than the work area's
// width x height even at scale 1, and ends the process with status 2.
[[noreturn]] void RefuseWorldLargerThan(std::int32_t width, std::int32_t height, std::int32_t pictureWidth,
                                        std::int32_t pictureHeight);

// The off-screen buffer behind Cls and Plot: pitch is in pixels, colours in its own format.
// At a scale above 1, every picture pixel is drawn as a scale x scale square of the buffer;
// width and height are the buffer's, in its own pixels.
void AttachPixels(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                  std::uint32_t white, std::uint32_t black, std::int32_t scale = 1);
// Where red, green and blue sit in the buffer's pixels, in bits from the bottom, for colours
// other than white and black; alpha comes from black. Set before attaching; the default is
// 0xAARRGGBB.
void SetPixelFormat(int redShift, int greenShift, int blueShift);
// Carries out a Cls still pending, for when the frame is about to be shown.
void SettlePixels();
// The frame painted since the last Cls is on the screen. Until then a buffer attached anew
// gets it painted again, so the mask given to PlotMask must outlive the frame.
void FrameShown();
