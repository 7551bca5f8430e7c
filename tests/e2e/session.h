// A private X server for one test, the program running in it, and the ways a user or a
// window manager would reach it: its window, its pixels, the keyboard, close requests.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

bool WaitFor(const std::function<bool()>& condition, double seconds);
// The program under test: the build's own, or the one NOISELIFE_BINARY names for this run.
std::string ProgramBinary();
std::string NativeProgramBinary();  // the build's own, whatever this run tests
// Whether a tool is installed; under CI a missing one fails the test instead of skipping it.
bool HaveTool(const char* name);
// The Windows programs under Wine: a launcher or helper from the folder NOISELIFE_WINE_TOOLS
// names ("" when this run has none), and a program of the set under test by the path Windows
// sees (Wine's drive Z: is the root).
std::string WineTool(const char* name);
std::string WindowsPathOf(const char* program);
// Another program the test needs, on `display` (or none), with VAR=value entries added to
// the test's environment and its output thrown away; stopped with SIGTERM, then SIGKILL.
pid_t StartProcess(const std::vector<std::string>& argv, const std::string& display,
                   const std::vector<std::string>& environment = {});
void StopProcess(pid_t pid);
// Runs another program to its end: its exit status, or nothing if it was still running
// after `seconds` and had to be stopped.
std::optional<int> RunProcess(const std::vector<std::string>& argv, const std::string& display, double seconds,
                              const std::vector<std::string>& environment = {});

struct XServer {
    int width, height;
    pid_t serverPid = -1, windowManagerPid = -1;
    std::string display;  // ":N"
    Display* x = nullptr;

    XServer(int width, int height, bool windowManager, int depth = 24);
    ~XServer();
    // The window once it is viewable, or 0 if it is not viewable within `seconds`. A caption
    // ending in '*' stands for every caption that starts with the rest.
    Window FindWindow(const std::string& caption, double seconds) const;
    Window MakeOtherWindow() const;  // somewhere else for the keyboard focus to go
    void Focus(Window window) const;
    void Key(unsigned long keysym, bool down) const;
    void Chord(std::initializer_list<unsigned long> keysyms) const;  // pressed in order, released in reverse
    void Click(int x, int y) const;  // the first button, at that point of the screen
    void MovePointer(int x, int y) const;
    void Button(int button, bool down) const;  // 1 the left, 3 the right, where the pointer is
    void RequestClose(Window window) const;
    // Drags a file from another client and drops it at that point of the screen, as a file
    // manager does (XDND). How the window under the point answered: whether it took the drop.
    enum class DropAnswer { NoDropTarget, Refused, NoAnswer, Taken };
    DropAnswer DropFile(const std::string& path, int x, int y, double seconds) const;
    // The server dies as if killed or crashed; our own connection is closed first.
    void Kill();
};

struct ClientArea {
    int x, y, width, height;
};
ClientArea ClientAreaOf(Display* x, Window window);
// The client area as it shows on the screen, one 0xRRGGBB value per pixel, row by row; or
// only its top left, at most `mostWidth` x `mostHeight` pixels where those are given.
std::vector<unsigned long> Screenshot(Display* x, Window window, int mostWidth = 0, int mostHeight = 0);

// Whether the pointer shows where it is: its cursor has a pixel that is not transparent.
bool PointerShows(Display* x);

enum class Output { Pipe, DevFull, Closed };

// How the program is started: where its standard streams go and what it finds around it.
struct Launch {
    std::vector<std::string> arguments;
    std::string binary;  // another build of the program; empty for the one under test
    Output output = Output::Pipe;
    std::vector<std::string> environment;  // VAR=value entries added to the test's own
    bool closeStdin = false, closeStderr = false;
    bool nonBlockingStdout = false;  // O_NONBLOCK on the pipe, shared with the program
    int pipeSize = 0;                // bytes the stdout pipe holds; 0 keeps the system's default
};

struct Program {
    pid_t pid = -1;
    int stdoutFd = -1, stderrFd = -1;
    std::string out, err;
    mutable std::mutex lock;
    std::thread reader;
    bool stopReadingStdout = false, stdoutClosed = false, stdoutPaused = false;
    bool stdoutEnded = false, stderrEnded = false;  // the reader saw end of file
    bool dumpedCore = false;

    Program(const std::string& display, const Launch& launch = {});
    ~Program();
    std::string Stdout() const;
    std::string Stderr() const;
    // Stops reading standard output and closes our end, so the program's next write fails.
    void CloseStdout();
    // A reader that falls behind: nothing is read from standard output while paused.
    void PauseStdout(bool paused);
    // Bytes written to standard output and not yet read.
    int UnreadStdout() const;
    // The exit status, 1000 + the signal if a signal ended it, or nothing if it is still
    // running after `seconds`. Once it has ended, its output has been read to the end.
    std::optional<int> WaitExit(double seconds);
};

// Whether a process that this test started, or one of theirs, still runs the program's binary.
bool ProgramStillRunning();
// Whether a process that this test started is blocked writing, or waiting for room to write.
bool WaitingOnOutput();
