// Shared between the parts of the SDL host, and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Window;
union SDL_Event;
class InputQueue;

// The window system's events from now on go into `input`, the host's, whatever window they
// are about.
void ListenWith(InputQueue& input);
void ListenWithX11(InputQueue& input);  // the X11 extras' share of it
void StartWindowMessages(SDL_Window* window, InputQueue& input);
void HandleWindowMessages();  // every pending event, as they come
void WindowResized();  // the window's surface was replaced: draw into the new one
// Whether the window was uncovered, and so lost what it showed, since the last asking.
bool TakeWindowExposed();
bool IsFullScreen();
// The pointer moved over the window (not a touch); full screen shows it for a while.
void PointerMoved();
void ShowPointerAsDue();  // after the messages: hidden in full screen once it is still
// A position in the window's own coordinates as the output's pixel under it (its surface's,
// which a Wayland output of scale 2 has twice as many of); false off the window, and where it
// shows no picture of ours (another program's window).
bool OutputPixelAt(std::int32_t windowX, std::int32_t windowY, std::int32_t& x, std::int32_t& y);
// The same for any position, on the window or off it (where a drag goes): false only where the
// window shows no picture of ours.
bool OutputPixelNear(std::int32_t windowX, std::int32_t windowY, std::int32_t& x, std::int32_t& y, bool& onWindow);
void SetFullScreen(bool on);  // and back into the window, where and as big as it was

// X11 only, before and after SDL opens the connection: another client's protocol error is
// survived, and a lost connection ends the program with one line of its own.
void GuardX11Connection();

// Wayland only, in a build with the Wayland client headers: a connection to the compositor
// that broke ends the program with status 1 and one line of its own.
void EndIfWaylandLost(SDL_Window* window);

// X11 only, in a build with the X11 extras; elsewhere StartX11 reports that nothing was done.
bool StartX11(SDL_Window* window);  // true when the keys come from X11 itself
void NoteX11Event(const SDL_Event& event);  // a window-system event
// Where the last drag over the window was, in the window's coordinates; false where no drag
// has told.
bool X11DropPoint(std::int32_t& windowX, std::int32_t& windowY);
// X11 only: the CLIPBOARD selection's text asked of its owner without waiting, taken in
// pieces (INCR) however large, up to `most` bytes; it comes as a Paste or PasteFailed event.
// False where the X11 extras cannot ask (no X11, or the selection is SDL's own).
bool AskX11Clipboard(std::size_t most);
// Gives up on an owner that has not answered for a few seconds.
void CheckX11Clipboard();
// The desktop's own scale, from the resolution it asks applications to use (Xft.dpi, where
// 96 is 1); 1 where it says nothing.
std::int32_t DesktopScale();
// X11 only: the window another program asked us to draw into (`rootWindow` for the root),
// once it is known to exist; otherwise the program ends with status 1 and a line saying so.
unsigned long HostX11Window(std::uint64_t asked);
// Follows that window's size and its end, which ends the run as a close request does, as
// SIGTERM then does too: that is how a screen saver stops its display modes.
void StartHostWindowMessages(SDL_Window* window);
// Whether a window manager may still put a frame around the window: false only where the
// X11 extras can tell that none is running.
bool MayHaveWindowManager();
