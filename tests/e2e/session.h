// A private X server for one test, the program running in it, and the ways a user or a
// window manager would reach it: its window, its pixels, the keyboard, close requests.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

bool WaitFor(const std::function<bool()>& condition, double seconds);
// Whether a tool is installed; under CI a missing one fails the test instead of skipping it.
bool HaveTool(const char* name);

struct XServer {
    int width, height;
    pid_t serverPid = -1, windowManagerPid = -1;
    std::string display;  // ":N"
    Display* x = nullptr;

    XServer(int width, int height, bool windowManager, int depth = 24);
    ~XServer();
    // The window once it is viewable, or 0 if it is not viewable within `seconds`.
    Window FindWindow(const std::string& caption, double seconds) const;
    Window MakeOtherWindow() const;  // somewhere else for the keyboard focus to go
    void Focus(Window window) const;
    void Key(unsigned long keysym, bool down) const;
    void RequestClose(Window window) const;
};

struct ClientArea {
    int x, y, width, height;
};
ClientArea ClientAreaOf(Display* x, Window window);
// The client area as it shows on the screen, one 0xRRGGBB value per pixel, row by row.
std::vector<unsigned long> Screenshot(Display* x, Window window);

enum class Output { Pipe, DevFull };

struct Program {
    pid_t pid = -1;
    int stdoutFd = -1, stderrFd = -1;
    std::string out, err;
    mutable std::mutex lock;
    std::thread reader;
    bool stopReadingStdout = false, stdoutClosed = false;

    // `environment` adds VAR=value entries to the test's own environment.
    Program(const std::string& display, Output output, const std::vector<std::string>& environment = {});
    ~Program();
    std::string Stdout() const;
    std::string Stderr() const;
    // Stops reading standard output and closes our end, so the program's next write fails.
    void CloseStdout();
    // The exit status, or nothing if it is still running after `seconds`.
    std::optional<int> WaitExit(double seconds);
};
