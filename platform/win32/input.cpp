// Polled input over the Win32 message queue. Messages are handled here and only when one of
// the two shared queries asks, on the caller's thread.
#include "shell.h"

#include "platform.h"
#include "shared.h"

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // The close box, the system menu's Close and Alt+F4 all end up here. The window stays:
        // the frame loop ends at its next check, after the frame in progress is shown.
        NoteCloseRequest();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // Bit 30 is the system's word on whether the key was already down: set for
        // auto-repeat and for a key held while the window got the keyboard back, clear after
        // a release, even one made while another application had the keyboard.
        auto key = static_cast<std::int32_t>(wParam);
        NoteKeyPhysicallyDown(key, (lParam & (1 << 30)) != 0);
        NoteKeyDown(key);
        break;  // on to the default handling, which turns Alt+F4 into a close request
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        NoteKeyUp(static_cast<std::int32_t>(wParam));
        break;
    case WM_ACTIVATEAPP:  // another application got the keyboard, or this one got it back
        NoteFocusChange();
        break;
    case WM_SYSCOMMAND:
        // Alt pressed and released alone would enter the menu loop and stop the frames until
        // the next key. Alt+Space still opens the system menu.
        if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0) return 0;
        break;
    case WM_ERASEBKGND:
        return 1;  // the picture covers the whole client area
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC target = BeginPaint(window, &paint);
        ShowPicture(target);
        EndPaint(window, &paint);
        return 0;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ProcessWindowMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Dispatching a timer message calls the function its lParam names. The program sets
        // no timers, so one that names a function was posted by another process, and would
        // run any code of its choosing here.
        constexpr UINT systemTimer = 0x0118;  // the caret's timer, dispatched the same way
        if ((message.message == WM_TIMER || message.message == systemTimer) && message.lParam != 0) continue;
        TranslateMessage(&message);  // Alt+Space reaches the system menu as a character
        DispatchMessageW(&message);
    }
}
