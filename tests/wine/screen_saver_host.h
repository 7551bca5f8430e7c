// What the tests' Windows programs that stand in for a screen saver's surroundings share:
// saying what failed, pumping their own window's messages, a window of their own, and the
// screen saver started and waited out.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

extern const char* const hostName;  // the program's name, for its messages

inline int Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", hostName, what);
    return 1;
}

inline void Pump(DWORD milliseconds) {
    DWORD until = GetTickCount() + milliseconds;
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }
}

// A shown window of a class of its own at (left, top), with a client area of the size given;
// null if it could not be made.
inline HWND MakeWindow(DWORD extendedStyle, DWORD style, int left, int top, int width, int height) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"screen_saver_host";
    RegisterClassW(&windowClass);
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    return CreateWindowExW(extendedStyle, L"screen_saver_host", L"Screen saver host", style | WS_VISIBLE, left, top,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance,
                           nullptr);
}

inline bool StartScreenSaver(const char* path, const std::string& arguments, PROCESS_INFORMATION& process) {
    std::string command = std::string("\"") + path + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
}

// Status 0 once the screen saver has ended with status 0 within five seconds.
inline int EndedWithStatusZero(const PROCESS_INFORMATION& process, const char* otherwise) {
    if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) return Fail(otherwise);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return code == 0 ? 0 : Fail("the screen saver ended with a status other than 0");
}
