// Shared between the parts of the Win32 host, and nothing else.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

class InputQueue;
class PixelBuffer;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window's messages from now on go into `input`, the host's.
void ListenWith(InputQueue& input);
void HandleWindowMessages();  // every message pending for this thread, dispatched
// Copies the off-screen buffer to the window's client area, as it stands, at its scale.
void ShowPicture(HDC target);
bool IsFullScreen();
// The pointer moved over the window; full screen shows it for a while.
void PointerMovedTo(POINT at);
void ShowPointerAsDue();  // after the messages: hidden in full screen once it is still
// A client-area position as the output's pixel there (the client area's own); false where the
// window shows no picture of ours to draw on (another program's window, a screen saver).
bool OutputPixelAt(std::int32_t clientX, std::int32_t clientY, std::int32_t& x, std::int32_t& y);
void SetFullScreen(bool on);  // and back into the window, where and as big as it was
void PlacePictureInWindow();  // the client area changed size
// Whether the picture covers the client area, so that nothing needs erasing under it.
bool PictureCoversClientArea();
bool IsScreenSaver();
void MonitorScaleChanged(std::int32_t dpi, const RECT& suggested);
