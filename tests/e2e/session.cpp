/*
 * Runs programs under a private X server, so that tests can act on them as a user would and check
 * windows, pixels, output and exit status. An XServer starts Xvfb and keeps one connection to it,
 * through which windows are found, captured and sent input. A Program is started on that display's
 * name, and its own thread collects stdout and stderr behind a mutex while the test goes on.
 * Nearly all waiting is done by polling in WaitFor with a time limit. Each child gets a marked
 * environment, by which the last functions find the run's processes again in /proc.
 */
#include "session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <dirent.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

// The condition is tested before the clock, so it runs at least once even with zero seconds. After
// it has returned true it is not called again, which lets callers pass conditions with a side
// effect, such as a waitpid that reaps the child.
bool WaitFor(const std::function<bool()>& condition, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string NativeProgramBinary() {
    return NOISELIFE_BINARY;
}

// The environment variable overrides the path built in at compile time; set but empty, it counts
// as not set.
std::string ProgramBinary() {
    const char* chosen = std::getenv("NOISELIFE_BINARY");
    return chosen != nullptr && *chosen != '\0' ? chosen : NOISELIFE_BINARY;
}

// The name goes into a shell command as it stands, so it must be a plain command name without
// spaces or shell characters.
bool HaveTool(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Gives an empty string, not an error, where the variable is not set.
std::string WineTool(const char* name) {
    const char* tools = std::getenv("NOISELIFE_WINE_TOOLS");
    return tools != nullptr ? std::string(tools) + "/" + name : "";
}

// Takes the folder from the first line of a file kept beside the Wine tools and relies on Wine's
// usual mapping of Z: to the root folder. With "/opt/apps" in the file, "a.exe" becomes
// "Z:\opt\apps\a.exe".
std::string WindowsPathOf(const char* program) {
    std::string folder;
    std::getline(std::ifstream(WineTool("programs-folder")), folder);
    std::string path = "Z:" + folder + "/" + program;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Builds the null-terminated pointer arrays posix_spawnp needs. They point into the caller's
// strings, which is enough because the child has its own copy by the time the call returns. A
// program name without a slash is looked up in PATH.
static pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    // Whatever the test runner ignores or blocks (a background job ignores SIGINT), the
    // program starts with the signals as a terminal would give them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // One set serves twice: empty it becomes the child's signal mask, so nothing is blocked, then
    // filled it names the signals put back to their default action. Each call copies the set, so
    // changing it in between does no harm.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    // Without these flags the mask and the default set stored above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    // The error comes back as the return value, not in errno, and pid is meaningful only when it
    // is 0.
    int failed = posix_spawnp(&pid, args[0], actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

// Every process a test starts, and whatever those start in turn (a screen saver daemon's
// display modes), carries the test process's own mark: tests run side by side, and each
// looks only for what it started.
static std::string RunMarker() {
    return "NOISELIFE_TEST_RUN=" + std::to_string(getpid());
}

static std::vector<std::string> EnvironmentFor(const std::string& display,
                                               const std::vector<std::string>& extra = {}) {
    // An entry given replaces the test's own of that name: with both, which one a program
    // reads would depend on how it looks.
    auto given = [&](const std::string& entry) {
        // The name keeps its '=', so that "DISPLAY=" is not taken for the start of some longer
        // variable name.
        std::string name = entry.substr(0, entry.find('=') + 1);
        // The runner's own displays are dropped in every case, so a program started with an empty
        // display does not open windows on the desktop of whoever runs the tests.
        if (name == "DISPLAY=" || name == "WAYLAND_DISPLAY=") return true;
        for (const std::string& e : extra)
            if (e.rfind(name, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (!given(*e)) environment.push_back(*e);
    if (!display.empty()) environment.push_back("DISPLAY=" + display);
    environment.insert(environment.end(), extra.begin(), extra.end());
    // Last and unconditional, as the search through /proc depends on every child having it.
    environment.push_back(RunMarker());
    return environment;
}

// Asks with SIGTERM, allows three seconds, then kills; either way the child is reaped and leaves
// no zombie. The pid must be a child not yet waited for. Zero and negative numbers return at once,
// since kill would take them as a process group or as every process it may signal.
void StopProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 3)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Output is discarded but stdin is inherited. The caller owns the returned pid and has to reap it,
// for instance with StopProcess.
pid_t StartProcess(const std::vector<std::string>& argv, const std::string& display,
                   const std::vector<std::string>& environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = Spawn(argv, EnvironmentFor(display, environment), &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Empty on a timeout, after the process has been stopped. Otherwise the exit code, or 1000 plus
// the signal number: a program ended by SIGSEGV (11) gives 1011, which cannot be confused with an
// exit code, as those end at 255.
std::optional<int> RunProcess(const std::vector<std::string>& argv, const std::string& display, double seconds,
                              const std::vector<std::string>& environment) {
    pid_t pid = StartProcess(argv, display, environment);
    int status = 0;
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) {
        StopProcess(pid);
        return std::nullopt;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Windows come and go while a test looks through the tree, Wine's helper windows above all:
// one destroyed between listing and reading it is nobody's fault. Every call the tests make
// is judged by its result, and Xlib's own handler would end the whole test program.
static int CarryOnAfterError(Display*, XErrorEvent*) {
    return 0;
}

XServer::XServer(int w, int h, bool windowManager, int depth) : width(w), height(h) {
    // The handler holds for the whole process, and so for every connection, including the second
    // one DropFile opens.
    XSetErrorHandler(CarryOnAfterError);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only the writing end, whose number it is given on its command line; a pipe
    // made by pipe() stays open across exec, so that number is valid in the server.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The server picks a free display number and writes it to the descriptor.
    serverPid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                       std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(depth), "-nolisten", "tcp", "-noreset"},
                      EnvironmentFor(""), &actions);
    posix_spawn_file_actions_destroy(&actions);
    // With our copy of the writing end closed, a server that dies early shows up as end of file,
    // and the loop below stops at once instead of waiting out its time limit.
    close(fds[1]);
    std::string number;
    char c;
    // Reads byte by byte up to the newline, waiting at most 10 seconds for each: "99" and a
    // newline become display ":99". Nothing read means the server never came up.
    pollfd ready{fds[0], POLLIN, 0};
    while (poll(&ready, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display = ":" + number;
    x = XOpenDisplay(display.c_str());
    if (x == nullptr) throw std::runtime_error("cannot connect to " + display);
    if (windowManager) {
        // openbox announces itself on the root window before it handles map requests; the
        // start-up command runs only once it really manages windows.
        char directory[] = "/tmp/noiselife-e2e-XXXXXX";
        if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp");
        std::string ready = std::string(directory) + "/ready";
        windowManagerPid = Spawn({"openbox", "--sm-disable", "--startup", "touch " + ready}, EnvironmentFor(display));
        // The file made by the start-up command is the signal. It and its folder are removed
        // before the result is judged, so a failed start leaves neither behind.
        bool started = WaitFor([&] { return access(ready.c_str(), F_OK) == 0; }, 20);
        unlink(ready.c_str());
        rmdir(directory);
        if (!started) throw std::runtime_error("openbox did not start managing windows within 20 s");
    }
}

// The connection is closed while the server still runs, because Xlib ends the process when it
// finds its server gone. After Kill the connection is null and the server's pid is -1, so both are
// passed over and only the window manager is left to stop.
XServer::~XServer() {
    if (x != nullptr) XCloseDisplay(x);
    StopProcess(windowManagerPid);
    StopProcess(serverPid);
}

// The title a user sees: the EWMH name where the window has one, else the classic name.
static std::string Caption(Display* x, Window window) {
    Atom type;
    int format;
    unsigned long count = 0, remaining;
    unsigned char* data = nullptr;
    std::string caption;
    // The length is counted in units of four bytes, so at most 1024 bytes of the name are read. A
    // property of another type also reports Success but with a count of 0, which leads to the
    // classic name below.
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr && count > 0)
        caption.assign(reinterpret_cast<char*>(data), count);
    // Xlib can hand out a buffer even for an empty property, so it is freed whatever the count
    // was.
    if (data != nullptr) XFree(data);
    if (!caption.empty()) return caption;
    char* name = nullptr;
    if (XFetchName(x, window, &name) && name != nullptr) caption = name;
    if (name != nullptr) XFree(name);
    return caption;
}

// A caption ending in '*' matches every caption that starts with what comes before it.
static bool Matches(const std::string& caption, const std::string& wanted) {
    // "Player*" matches "Player" and "Player - song". A lone "*" matches everything, even a window
    // with no name, so a search for it ends at the root window.
    if (!wanted.empty() && wanted.back() == '*') return caption.rfind(wanted.substr(0, wanted.size() - 1), 0) == 0;
    return caption == wanted;
}

// Depth first, a window before its children, and the first match wins. A window that vanished
// meanwhile has no caption and no children to list, so the search simply goes on with the next.
static Window Search(Display* x, Window under, const std::string& caption) {
    if (Matches(Caption(x, under), caption)) return under;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(x, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i) found = Search(x, children[i], caption);
        if (children != nullptr) XFree(children);
    }
    return found;
}

// Searches afresh on every try, since a window may be replaced while the program starts. Viewable
// means that the window and all those above it are mapped; only the first match is checked for it.
// Gives 0 when time runs out.
Window XServer::FindWindow(const std::string& caption, double seconds) const {
    Window found = 0;
    bool viewable = WaitFor(
        [&] {
            found = Search(x, DefaultRootWindow(x), caption);
            XWindowAttributes attributes;
            return found != 0 && XGetWindowAttributes(x, found, &attributes) && attributes.map_state == IsViewable;
        },
        seconds);
    return viewable ? found : 0;
}

// The window belongs to this object's connection and stays until it is destroyed or that
// connection closes.
Window XServer::MakeOtherWindow() const {
    Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
    XStoreName(x, other, "Another application");
    XMapWindow(x, other);
    XSync(x, False);
    if (FindWindow("Another application", 10) == 0) throw std::runtime_error("the other window was never mapped");
    return other;
}

namespace {

// A file's URI: every byte but the unreserved ones and '/' escaped.
std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// The drag-and-drop version a window takes, or 0 where it takes no drops.
long DropVersionOf(Display* x, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long version = 0;
    // Xlib delivers 32-bit properties as an array of long, whatever the size of long, hence the
    // cast once type, format and count are confirmed.
    if (XGetWindowProperty(x, window, XInternAtom(x, "XdndAware", False), 0, 1, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        type == XA_ATOM && format == 32 && count == 1)
        version = *reinterpret_cast<long*>(data);
    if (data != nullptr) XFree(data);
    return version;
}

}  // namespace

XServer::DropAnswer XServer::DropFile(const std::string& path, int toX, int toY, double seconds) const {
    MovePointer(toX, toY);
    // A connection of its own, so that the drag's answers are not mixed with the tests' events.
    Display* source = XOpenDisplay(display.c_str());
    if (source == nullptr) throw std::runtime_error("no second connection to " + display);
    const Window root = DefaultRootWindow(source);
    auto atom = [&](const char* name) { return XInternAtom(source, name, False); };
    const Atom selection = atom("XdndSelection"), fileList = atom("text/uri-list");
    // As sources do: the window under the point, or the first window above it, that says it
    // takes drops.
    Window target = None;
    long version = 0;
    // Walks down from the root through the child under the point and stops at the first window
    // that announces a version, so an outer window is taken before one inside it. The root itself
    // is not asked. The walk ends without a target where there is no further child.
    for (Window at = root; at != None && target == None;) {
        if (at != root && (version = DropVersionOf(source, at)) > 0) target = at;
        int inX = 0, inY = 0;
        Window child = None;
        XTranslateCoordinates(source, root, at, toX, toY, &inX, &inY, &child);
        at = child;
    }
    DropAnswer answer = target == None ? DropAnswer::NoDropTarget : DropAnswer::NoAnswer;
    // Never mapped; it only gives the drag a source window that can own the selection and receive
    // the target's answers.
    Window self = XCreateSimpleWindow(source, root, 0, 0, 1, 1, 0, 0, 0);
    // Ownership comes before the first message, because the target may ask for the data as soon as
    // it knows of the drag.
    XSetSelectionOwner(source, selection, self, CurrentTime);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(self);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(source, target, False, NoEventMask, &event);
        XFlush(source);
    };
    if (target != None) {
        // Both sides have to speak the same version, so it is the lower of the target's and 5, the
        // highest one handled here.
        version = std::min(version, 5L);
        // The version sits in the top byte. The low bit stays clear, which tells the target that
        // all offered types are in the message itself, here just one.
        send("XdndEnter", version << 24, static_cast<long>(fileList), None, None);
        // The point is packed into one number, x in the upper half: 100, 50 becomes 100 * 65536 +
        // 50 = 6553650. Both coordinates must therefore be positive or zero.
        send("XdndPosition", 0, (static_cast<long>(toX) << 16) | toY, CurrentTime, static_cast<long>(atom("XdndActionCopy")));
        const std::string uri = FileUri(path) + "\r\n";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool dropped = false;
        while (answer == DropAnswer::NoAnswer && std::chrono::steady_clock::now() < deadline) {
            // XNextEvent would block with nothing queued and overrun the deadline, so it is called
            // only when an event is waiting.
            if (XPending(source) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            XEvent event;
            XNextEvent(source, &event);
            if (event.type == SelectionRequest) {  // the target asks for the file's name
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                // None tells the requestor that it gets nothing. It is replaced only after the
                // data has been written, and the reply goes out in both cases, as the requestor
                // would otherwise wait for it.
                reply.xselection.property = None;
                if (request.selection == selection && request.target == fileList && request.property != None) {
                    XChangeProperty(source, request.requestor, request.property, fileList, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
                    reply.xselection.property = request.property;
                }
                XSendEvent(source, request.requestor, False, NoEventMask, &reply);
                XFlush(source);
            } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus") && !dropped) {
                // The low bit says whether the target would accept the drop. A refusal ends the
                // drag at once; an acceptance leads to a single drop, since later status messages
                // are ignored once dropped is set.
                if ((event.xclient.data.l[1] & 1) == 0) {
                    send("XdndLeave", 0, 0, 0, 0);
                    answer = DropAnswer::Refused;
                } else {
                    send("XdndDrop", 0, CurrentTime, 0, 0);
                    dropped = true;
                }
            } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
                // Only version 5 reports success in the low bit. With older targets the message
                // itself has to count as taken. If it never comes, the answer stays NoAnswer.
                answer = version < 5 || (event.xclient.data.l[1] & 1) != 0 ? DropAnswer::Taken : DropAnswer::Refused;
            }
        }
    }
    XDestroyWindow(source, self);
    XCloseDisplay(source);
    return answer;
}

// Simulates a server crash. Our own connection goes first, because Xlib would end the test process
// on finding it broken. Afterwards x is null, so the methods that use it must not be called any
// more.
void XServer::Kill() {
    if (x != nullptr) XCloseDisplay(x);
    x = nullptr;
    kill(serverPid, SIGKILL);
    waitpid(serverPid, nullptr, 0);
    serverPid = -1;
}

// The window has to be viewable, or the server refuses the request and the error handler swallows
// the error. XSync, here and in the input methods below, returns only after the server has
// processed the request.
void XServer::Focus(Window window) const {
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
}

void XServer::MovePointer(int toX, int toY) const {
    XTestFakeMotionEvent(x, DefaultScreen(x), toX, toY, CurrentTime);
    XSync(x, False);
}

void XServer::Button(int button, bool down) const {
    XTestFakeButtonEvent(x, static_cast<unsigned>(button), down, CurrentTime);
    XSync(x, False);
}

void XServer::Click(int toX, int toY) const {
    XTestFakeMotionEvent(x, DefaultScreen(x), toX, toY, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
}

// Releases in reverse order, so that modifiers given first are held around the rest: Control, C
// gives Control down, C down, C up, Control up.
void XServer::Chord(std::initializer_list<unsigned long> keysyms) const {
    for (unsigned long keysym : keysyms) Key(keysym, true);
    for (auto keysym = std::rbegin(keysyms); keysym != std::rend(keysyms); ++keysym) Key(*keysym, false);
}

// A keysym is reduced to the physical key, so a capital letter presses the same key as the small
// one; Shift has to be pressed separately, for example through Chord.
void XServer::Key(unsigned long keysym, bool down) const {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, keysym), down, CurrentTime);
    XSync(x, False);
}

// What a window manager sends for the close box, the window menu's Close or Alt+F4.
void XServer::RequestClose(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // This is a request to the program, which may react as it likes; the call does not wait for
    // the window to close.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
}

// The position comes from translating the window's own corner to the root, because the attributes
// give it relative to the parent, which is often a window manager's frame.
ClientArea ClientAreaOf(Display* x, Window window) {
    XWindowAttributes attributes{};  // all zero if the window is gone
    XGetWindowAttributes(x, window, &attributes);
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
    return {left, top, attributes.width, attributes.height};
}

// One channel of a true-colour pixel, widened to 8 bits whatever the screen's depth.
static unsigned long Channel(unsigned long pixel, unsigned long mask) {
    // A mask of 0 has no lowest bit to count to and would make the division below one by zero.
    if (mask == 0) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long maximum = mask >> shift;
    // Scaled rather than shifted, so that the full value gives exactly 255. For a green mask of
    // 0x07E0 the shift is 5 and the maximum 63: 63 becomes 255 and 32 becomes 129.
    return ((pixel & mask) >> shift) * 255 / maximum;
}

bool PointerShows(Display* x) {
    XFixesCursorImage* cursor = XFixesGetCursorImage(x);
    if (cursor == nullptr) return false;
    bool shows = false;
    // Each pixel is ARGB with alpha in bits 24 to 31, so a single pixel that is not fully
    // transparent is enough. A program can hide the pointer by setting an empty cursor image.
    for (int i = 0; i < cursor->width * cursor->height; ++i) shows = shows || (cursor->pixels[i] >> 24) != 0;
    XFree(cursor);
    return shows;
}

// Gives 0xRRGGBB values row by row, so a pixel is at row * width + column, with the width after
// limiting. A limit of 0 or less means none.
std::vector<unsigned long> Screenshot(Display* x, Window window, int mostWidth, int mostHeight) {
    ClientArea area = ClientAreaOf(x, window);
    if (mostWidth > 0) area.width = std::min(area.width, mostWidth);
    if (mostHeight > 0) area.height = std::min(area.height, mostHeight);
    // Reads from the root window, so the result is what the screen shows, including anything lying
    // over the window. A rectangle that reaches beyond the screen is refused by the server, and
    // the result is then empty.
    XImage* image = XGetImage(x, DefaultRootWindow(x), area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (image == nullptr) return pixels;
    Visual* visual = DefaultVisual(x, DefaultScreen(x));
    for (int row = 0; row < area.height; ++row)
        for (int column = 0; column < area.width; ++column) {
            unsigned long pixel = XGetPixel(image, column, row);
            pixels.push_back(Channel(pixel, visual->red_mask) << 16 | Channel(pixel, visual->green_mask) << 8 |
                             Channel(pixel, visual->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

Program::Program(const std::string& display, const Launch& launch) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
    if (launch.pipeSize > 0 && fcntl(outPipe[0], F_SETPIPE_SZ, launch.pipeSize) < 0)
        throw std::runtime_error("F_SETPIPE_SZ");
    // The flag belongs to the open pipe end, not to the descriptor number, so the child's copy on
    // stdout has it too.
    if (launch.nonBlockingStdout) fcntl(outPipe[1], F_SETFL, fcntl(outPipe[1], F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (launch.output == Output::DevFull) posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    else if (launch.output == Output::Closed) posix_spawn_file_actions_addclose(&actions, 1);
    else posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    if (launch.closeStderr) posix_spawn_file_actions_addclose(&actions, 2);
    else posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (launch.closeStdin) posix_spawn_file_actions_addclose(&actions, 0);
    // Closed in the child only after the copies to 1 and 2 have been made. A reading end left open
    // there would keep the pipe alive, and the program would not notice when the test closes its
    // stdout.
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    posix_spawn_file_actions_addclose(&actions, outPipe[1]);
    posix_spawn_file_actions_addclose(&actions, errPipe[1]);
    std::vector<std::string> argv = {launch.binary.empty() ? ProgramBinary() : launch.binary};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    pid = Spawn(argv, EnvironmentFor(display, launch.environment), &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The reader sees end of file only when no writing end is open any more, ours included.
    close(outPipe[1]);
    close(errPipe[1]);
    stdoutFd = outPipe[0];
    stderrFd = errPipe[0];
    // The reader owns both descriptors and closes each when it ends or is told to let go.
    reader = std::thread([this] {
        int open[2] = {stdoutFd, stderrFd};  // -1 once at end of file or let go
        char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{open[0], POLLIN, 0}, {open[1], POLLIN, 0}};
            {
                std::lock_guard<std::mutex> guard(lock);
                // The request comes from CloseStdout, but the descriptor is closed here, by the
                // thread that uses it, so it cannot disappear in the middle of a poll or read.
                if (stopReadingStdout && !stdoutClosed) {
                    close(stdoutFd);
                    open[0] = fds[0].fd = -1;
                    stdoutClosed = true;
                }
                if (stdoutPaused) fds[0].fd = -1;  // poll passes over negative descriptors
            }
            if (open[0] < 0 && open[1] < 0) break;
            // The 20 ms limit bounds how long a pause or close request goes unnoticed while the
            // program is silent.
            if (poll(fds, 2, 20) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                // Any event leads to a read, not just data: a hang-up without data makes read
                // return 0, which marks the stream as ended.
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                std::lock_guard<std::mutex> guard(lock);
                if (n > 0) (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
                else open[i] = -1;
                if (n <= 0) (i == 0 ? stdoutEnded : stderrEnded) = true;
            }
        }
        std::lock_guard<std::mutex> guard(lock);
        if (!stdoutClosed) close(stdoutFd);
        stdoutClosed = true;
        close(stderrFd);
        stdoutEnded = stderrEnded = true;
    });
}

// A pid of -1 means WaitExit has already reaped the program. Otherwise the waitpid reaps it if it
// has ended, and only a running one is killed.
Program::~Program() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Must come before the join: while paused, the reader does not look at stdout, never sees its
    // end and would run for ever. A surviving child of the program that still holds the pipes
    // delays the join as well.
    PauseStdout(false);  // the reader ends at end of file
    reader.join();
}

std::string Program::Stdout() const {
    std::lock_guard<std::mutex> guard(lock);
    return out;
}

std::string Program::Stderr() const {
    std::lock_guard<std::mutex> guard(lock);
    return err;
}

void Program::CloseStdout() {
    {
        // The lock is held only for setting the flag. Kept during the wait below, it would stop
        // the reader from ever closing the descriptor.
        std::lock_guard<std::mutex> guard(lock);
        stopReadingStdout = true;
    }
    WaitFor(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return stdoutClosed;
        },
        5);
}

// While paused, output piles up in the pipe until it is full, and then the program's writes block,
// or fail if its stdout is non-blocking.
void Program::PauseStdout(bool paused) {
    std::lock_guard<std::mutex> guard(lock);
    stdoutPaused = paused;
}

// Counts the bytes still in the pipe, not those already collected. The lock keeps the reader from
// closing the descriptor between the check and the query. Gives -1 once stdout is closed.
int Program::UnreadStdout() const {
    std::lock_guard<std::mutex> guard(lock);
    int unread = 0;
    if (stdoutClosed || ioctl(stdoutFd, FIONREAD, &unread) != 0) return -1;
    return unread;
}

std::optional<int> Program::WaitExit(double seconds) {
    int status = 0;
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return std::nullopt;
    // Tells the destructor that there is nothing left to kill; the number may by now belong to
    // another process.
    pid = -1;
    // Everything it wrote is in the pipes by now; wait until the reader has it all.
    WaitFor(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            // A paused stdout cannot reach its end, so it is not waited for; what it holds stays
            // in the pipe.
            return stderrEnded && (stdoutEnded || stdoutPaused || stdoutClosed);
        },
        10);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    dumpedCore = WCOREDUMP(status);
    return 1000 + WTERMSIG(status);
}

// The kernel lists the environment a process was started with, as entries ending in a zero byte. A
// process that has gone or may not be read yields no entries and counts as not marked.
static bool Marked(const char* process) {
    std::ifstream environment(std::string("/proc/") + process + "/environ", std::ios::binary);
    std::string entry, marker = RunMarker();
    while (std::getline(environment, entry, '\0'))
        if (entry == marker) return true;
    return false;
}

// The processes this test started, and theirs, by their numbers in /proc.
static std::vector<std::string> MarkedProcesses() {
    std::vector<std::string> marked;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return marked;
    while (dirent* entry = readdir(processes))
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' && Marked(entry->d_name)) marked.push_back(entry->d_name);
    closedir(processes);
    return marked;
}

// Compares resolved paths on both sides, so a symbolic link to the binary makes no difference.
// Other marked processes, such as the X server, are passed over.
bool ProgramStillRunning() {
    char wanted[PATH_MAX];
    if (realpath(ProgramBinary().c_str(), wanted) == nullptr) return false;
    for (const std::string& process : MarkedProcesses()) {
        char target[PATH_MAX];
        // readlink does not terminate its result, so one byte is kept free for the zero added
        // below.
        ssize_t size = readlink(("/proc/" + process + "/exe").c_str(), target, sizeof target - 1);
        if (size <= 0) continue;
        target[size] = '\0';
        if (std::strcmp(target, wanted) == 0) return true;
    }
    return false;
}

// Whether one of the test's processes is blocked writing, or waiting for room to write: what
// a program does when its reader has fallen behind.
bool WaitingOnOutput() {
    for (const std::string& process : MarkedProcesses()) {
        std::ifstream call("/proc/" + process + "/syscall");
        // The file starts with the call's number only while the process is blocked. For a running
        // one it holds a word, the extraction fails, and number is left with a value that matches
        // none of the calls below.
        long number = -1;
        call >> number;
#ifdef SYS_poll
        // Some architectures have no poll call, only ppoll. The number does not tell what is being
        // polled for, so an idle event loop matches too.
        if (number == SYS_poll) return true;
#endif
        if (number == SYS_write || number == SYS_ppoll) return true;
    }
    return false;
}
