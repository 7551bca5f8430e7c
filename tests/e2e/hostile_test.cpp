// The real program when its surroundings turn against it: standard streams closed, another
// client's protocol errors, the X server dying, a slow non-blocking reader, its window
// resized from outside, signals. Whatever happens, it ends soundly or keeps running, never
// hangs or crashes, and leaves nothing behind.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "fixture.h"
// After GoogleTest, which the macros of Xlib's headers would upset.
#include <X11/extensions/XTest.h>

class Hostile : public Running {
protected:
    void TearDown() override {
        if (!program) return;
        if (program->pid > 0) ADD_FAILURE() << "the test left the program running";
        EXPECT_FALSE(program->dumpedCore) << "the program dumped core";
        program.reset();
        EXPECT_FALSE(ProgramStillRunning()) << "a process of the program is left behind";
    }
    void HoldSpaceUntilThePipeIsFull() {
        program->PauseStdout(true);
        server->Key(XK_space, true);
        ASSERT_TRUE(WaitFor([&] { return program->UnreadStdout() >= pipeSize - 64; }, 10))
            << "the pipe never filled: " << program->UnreadStdout() << " bytes";
        EXPECT_TRUE(WaitFor(WaitingOnOutput, 10)) << "the program never waited for room in the pipe";
    }
    // The picture shows the grid, pure black and white, and lives on.
    void ExpectLivePicture(Window window, const char* when) {
        EXPECT_TRUE(GenerationsPass(*server, window, 2, 10)) << "the picture froze " << when;
        std::vector<unsigned long> after = Screenshot(server->x, window);
        ASSERT_FALSE(after.empty()) << when;
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](unsigned long p) { return p == 0 || p == 0xFFFFFF; }))
            << "colours other than black and white " << when;
    }
    static constexpr int pipeSize = 4096;
};

// With a descriptor closed, the next file opened would take its number: the X connection
// in place of standard output, and the statistics written into the protocol stream.
TEST_F(Hostile, StandardStreamsClosedAtStartAreNotTakenOver) {
    FOR_BUILDS(fullBuild | sdlOnlyBuild);
    struct Case {
        const char* name;
        Launch launch;
        int statusAfterSpace;  // 0: Space prints, then the close request ends it
        const char* stderrText;
    };
    const Case cases[] = {
        {"stdout closed", {.output = Output::Closed}, 255, "Error writing to stream"},
        {"stdin and stderr closed", {.closeStdin = true, .closeStderr = true}, 0, ""},
        {"all three closed", {.output = Output::Closed, .closeStdin = true, .closeStderr = true}, 255, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window = Start(c.launch);
        ASSERT_NE(window, 0u);
        server->Key(XK_space, true);
        if (c.statusAfterSpace == 0) {
            EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) >= 3; }, 3)) << "nothing printed";
            server->Key(XK_space, false);
            server->RequestClose(window);
        }
        EXPECT_EQ(program->WaitExit(3), c.statusAfterSpace);
        server->Key(XK_space, false);
        EXPECT_EQ(program->Stderr(), c.stderrText);
        TearDown();
    }
}

// A drag source that died mid-drag leaves messages naming a window that no longer exists;
// answering them is a protocol error that is the other client's, not this program's.
TEST_F(Hostile, ProtocolErrorsCausedByAnotherClientAreSurvived) {
    FOR_BUILDS(fullBuild);
    Window window = Start();
    ASSERT_NE(window, 0u);
    Display* x = server->x;
    Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(x, gone);
    for (const char* type : {"XdndEnter", "XdndPosition", "XdndDrop", "XdndLeave"}) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, type, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(gone);
        event.xclient.data.l[1] = std::string(type) == "XdndEnter" ? (5L << 24) | 1 : 0;  // version 5, type list
        event.xclient.data.l[2] = std::string(type) == "XdndPosition" ? (100L << 16) | 100 : 0;
        event.xclient.data.l[3] = CurrentTime;
        event.xclient.data.l[4] = static_cast<long>(XInternAtom(x, "XdndActionCopy", False));
        XSendEvent(x, window, False, NoEventMask, &event);
    }
    XSync(x, False);
    // A protocol error would end it as its next events are read: a second of generations.
    EXPECT_TRUE(GenerationsPass(*server, window, 60, 30));
    ASSERT_EQ(program->WaitExit(0), std::nullopt) << "stderr: " << program->Stderr();
    ExpectLivePicture(window, "after the bad messages");
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
    EXPECT_EQ(program->Stderr(), "");
}

// Drop messages that no drag source would send, straight to the window: 16-bit data, type
// atoms that do not exist, in the message or in the source's list of types, and a drop of
// what was never offered.
TEST_F(Hostile, MalformedDropMessagesAreIgnored) {
    FOR_BUILDS(fullBuild);
    Window window = Start();
    ASSERT_NE(window, 0u);
    Display* x = server->x;
    const long noSuchAtom = 0x7FFFFF00;
    // A source whose full list of types names atoms that do not exist.
    Window source = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    long listed[4] = {noSuchAtom + 3, noSuchAtom + 4, noSuchAtom + 5, noSuchAtom + 6};
    XChangeProperty(x, source, XInternAtom(x, "XdndTypeList", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(listed), 4);
    struct Case { const char* name; int format; bool typeList; long types[3]; };
    const Case cases[] = {
        {"16-bit XdndEnter", 16, false, {0, 0, 0}},
        {"8-bit XdndEnter", 8, false, {0, 0, 0}},
        {"XdndEnter naming atoms that do not exist", 32, false, {noSuchAtom, noSuchAtom + 1, noSuchAtom + 2}},
        {"XdndEnter whose list of types names atoms that do not exist", 32, true, {noSuchAtom, 0, 0}},
    };
    auto send = [&](const char* type, int format, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, type, False);
        event.xclient.format = format;
        event.xclient.data.l[0] = static_cast<long>(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        if (format == 16) {
            for (int i = 0; i < 10; ++i) event.xclient.data.s[i] = static_cast<short>(0x7F00 + i);
        } else if (format == 8) {
            for (int i = 0; i < 20; ++i) event.xclient.data.b[i] = static_cast<char>(0x41 + i);
        }
        XSendEvent(x, window, False, NoEventMask, &event);
    };
    for (const Case& c : cases) {
        // Version 5, the types in the message itself or in the source's list; then a drop.
        send("XdndEnter", c.format, (5L << 24) | (c.typeList ? 1 : 0), c.types[0], c.types[1], c.types[2]);
        send("XdndPosition", 32, 0, (100L << 16) | 100, CurrentTime, static_cast<long>(XInternAtom(x, "XdndActionCopy", False)));
        send("XdndDrop", 32, 0, CurrentTime, 0, 0);
        XSync(x, False);
        EXPECT_TRUE(GenerationsPass(*server, window, 20, 30)) << c.name;
        ASSERT_EQ(program->WaitExit(0), std::nullopt) << c.name << " ended it; stderr: " << program->Stderr();
    }
    XDestroyWindow(x, source);
    ExpectLivePicture(window, "after the malformed drop messages");
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
    EXPECT_EQ(program->Stderr(), "");
}

// With the world on the clipboard (Ctrl+C), requests for it that no working client would
// send: for a window and a property that do not exist, for targets it does not offer, and
// answers to requests it never made. It survives them all and still serves a real one.
TEST_F(Hostile, BrokenClipboardRequestsAreSurvived) {
    FOR_BUILDS(fullBuild);
    Window window = Start();
    ASSERT_NE(window, 0u);
    server->Chord({XK_Control_L, XK_c});
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    Display* x = server->x;
    const Atom clipboard = XInternAtom(x, "CLIPBOARD", False), noSuchAtom = 0x7FFFFF00;
    Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(x, gone);
    for (const char* target : {"TARGETS", "UTF8_STRING", "STRING", "TEXT", "MULTIPLE", "INCR"})
        for (Window requestor : {gone, static_cast<Window>(0x7FFFFF00), window})
            for (Atom property : {noSuchAtom, static_cast<Atom>(None), XInternAtom(x, "SDL_SELECTION", False)}) {
                XEvent event{};
                event.xselectionrequest.type = SelectionRequest;
                event.xselectionrequest.owner = window;
                event.xselectionrequest.requestor = requestor;
                event.xselectionrequest.selection = clipboard;
                event.xselectionrequest.target = XInternAtom(x, target, False);
                event.xselectionrequest.property = property;
                event.xselectionrequest.time = CurrentTime;
                XSendEvent(x, window, False, NoEventMask, &event);
                event = XEvent{};
                event.xselection.type = SelectionNotify;
                event.xselection.requestor = window;
                event.xselection.selection = clipboard;
                event.xselection.target = XInternAtom(x, target, False);
                event.xselection.property = property;
                event.xselection.time = CurrentTime;
                XSendEvent(x, window, False, NoEventMask, &event);
            }
    XSync(x, False);
    EXPECT_TRUE(GenerationsPass(*server, window, 30, 30));
    ASSERT_EQ(program->WaitExit(0), std::nullopt) << "stderr: " << program->Stderr();
    if (HaveTool("xclip")) {
        std::string out;
        if (std::FILE* pipe = popen(("DISPLAY=" + server->display + " timeout 10 xclip -selection clipboard -o").c_str(), "r")) {
            char chunk[512];
            for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
            pclose(pipe);
        }
        EXPECT_NE(out.find("rule = B3/S23"), std::string::npos) << "the clipboard holds: " << out;
    }
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
    EXPECT_EQ(program->Stderr(), "");
}

// A fuzz's seed: NOISELIFE_FUZZ_SEED when given, else a fresh one. Printed either way, so
// that any run, failed or not, can be replayed.
static unsigned FuzzSeed() {
    const char* given = std::getenv("NOISELIFE_FUZZ_SEED");
    unsigned seed = given != nullptr ? static_cast<unsigned>(std::stoul(given)) : std::random_device{}();
    std::printf("NOISELIFE_FUZZ_SEED=%u\n", seed);
    std::fflush(stdout);
    return seed;
}

// Thousands of messages a hostile or broken client could send: client messages of every
// format, with the atoms of the window manager, drag-and-drop and selection protocols mixed
// with numbers that name nothing (never a real close request), selection events, and
// property changes on the window. The seed is printed, so a failure can be replayed with
// NOISELIFE_FUZZ_SEED.
TEST_F(Hostile, RandomMessagesFromAnotherClientAreSurvived) {
    FOR_BUILDS(fullBuild);
    Window window = Start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitFor([&] { return WhitePixels(window) >= 100; }, 30)) << "life never grew";
    Display* x = server->x;
    unsigned seed = FuzzSeed();
    SCOPED_TRACE("NOISELIFE_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    std::vector<Atom> atoms;
    for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "_NET_WM_PING", "_NET_WM_SYNC_REQUEST", "_NET_WM_STATE",
                             "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
                             "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_WINDOW_TYPE", "_MOTIF_WM_HINTS", "WM_STATE",
                             "WM_CHANGE_STATE", "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave",
                             "XdndDrop", "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionCopy",
                             "text/uri-list", "text/plain", "PRIMARY", "CLIPBOARD", "TARGETS", "UTF8_STRING",
                             "STRING", "INCR", "SDL_SELECTION", "SDL_CUTBUFFER", "ATOM", "CARDINAL", "WINDOW"})
        atoms.push_back(XInternAtom(x, name, False));
    const Atom protocols = atoms[0], deleteWindow = XInternAtom(x, "WM_DELETE_WINDOW", False);
    auto anyAtom = [&]() -> Atom {
        switch (random() % 4) {
        case 0: return random() % 80;  // the predefined atoms and a few past them
        case 1: return random();       // most likely nothing at all
        default: return atoms[random() % atoms.size()];
        }
    };
    auto anyWindow = [&]() -> Window { return random() % 2 ? window : static_cast<Window>(random()); };

    for (int i = 0; i < 3000; ++i) {
        XEvent event{};
        switch (random() % 5) {
        case 0:
        case 1: {
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = random() % 3 ? anyAtom() : protocols;
            event.xclient.format = std::array{8, 16, 32}[random() % 3];
            for (long& word : event.xclient.data.l) word = random() % 2 ? static_cast<long>(anyAtom()) : static_cast<long>(random());
            if (event.xclient.data.l[0] == static_cast<long>(deleteWindow)) event.xclient.data.l[0] = 0;
            XSendEvent(x, window, False, NoEventMask, &event);
            break;
        }
        case 2:
            event.xselection.type = SelectionNotify;
            event.xselection.requestor = window;
            event.xselection.selection = anyAtom();
            event.xselection.target = random() % 2 ? None : anyAtom();
            event.xselection.property = random() % 2 ? None : anyAtom();
            event.xselection.time = CurrentTime;
            XSendEvent(x, window, False, NoEventMask, &event);
            break;
        case 3:
            event.xselectionrequest.type = SelectionRequest;
            event.xselectionrequest.owner = window;
            event.xselectionrequest.requestor = anyWindow();
            event.xselectionrequest.selection = anyAtom();
            event.xselectionrequest.target = anyAtom();
            event.xselectionrequest.property = anyAtom();
            event.xselectionrequest.time = CurrentTime;
            XSendEvent(x, window, False, NoEventMask, &event);
            break;
        default: {
            unsigned char data[64];
            for (unsigned char& byte : data) byte = static_cast<unsigned char>(random());
            int format = std::array{8, 16, 32}[random() % 3];
            int count = static_cast<int>(random() % (sizeof data * 8 / format + 1));
            Atom property = anyAtom();
            if (property == protocols) property = atoms[1];  // the close request stays deliverable
            if (random() % 8 == 0) XDeleteProperty(x, window, property);
            else XChangeProperty(x, window, property, anyAtom(), format, PropModeReplace, data, count);
            break;
        }
        }
        if (i % 100 == 99) {
            XSync(x, False);
            ASSERT_EQ(program->WaitExit(0), std::nullopt) << "ended after " << i + 1 << " messages; stderr: " << program->Stderr();
        }
    }
    XSync(x, False);
    EXPECT_TRUE(GenerationsPass(*server, window, 30, 30));
    ASSERT_EQ(program->WaitExit(0), std::nullopt) << "stderr: " << program->Stderr();
    ExpectLivePicture(window, "after the random messages");
    // Still one generation after another, each reported once, with the keyboard as it was.
    server->Focus(window);
    server->Key(XK_space, true);
    EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) >= 30; }, 30)) << "Space held printed too little";
    server->Key(XK_space, false);
    EXPECT_TRUE(PrintedInOrder(program->Stdout()));
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(3), 0);
    EXPECT_EQ(program->Stderr(), "");
}

// The Windows program under Wine only: another Windows process posts thousands of random
// messages to its window (the fuzzer says which it leaves out).
TEST_F(Hostile, RandomWindowsMessagesFromAnotherProcessAreSurvived) {
    FOR_BUILDS(windowsBuild);
    std::string fuzz = WineTool("message-fuzz-under-wine");
    Window window = Start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitFor([&] { return WhitePixels(window) >= 100; }, 30)) << "life never grew";
    unsigned seed = FuzzSeed();
    SCOPED_TRACE("NOISELIFE_FUZZ_SEED=" + std::to_string(seed));
    EXPECT_EQ(RunProcess({fuzz, std::to_string(seed), "5000"}, server->display, 120), 0);
    EXPECT_TRUE(GenerationsPass(*server, window, 30, 30));
    ASSERT_EQ(program->WaitExit(0), std::nullopt) << "stderr: " << program->Stderr();
    ExpectLivePicture(window, "after the random messages");
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// xmodmap and a layout switch change which keycode types Space while the program runs; the
// key that types Space now is the one that counts.
TEST_F(Hostile, KeyboardRemappedWhileRunningIsFollowed) {
    FOR_BUILDS(fullBuild);
    Window window = Start();
    ASSERT_NE(window, 0u);
    Display* x = server->x;
    int first = 0, last = 0, perKeycode = 0;
    XDisplayKeycodes(x, &first, &last);
    KeyCode oldSpace = XKeysymToKeycode(x, XK_space), newSpace = 0;
    KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
    for (int keycode = last; keycode >= first && newSpace == 0; --keycode) {
        bool unused = true;
        for (int i = 0; i < perKeycode; ++i) unused = unused && map[(keycode - first) * perKeycode + i] == NoSymbol;
        if (unused) newSpace = static_cast<KeyCode>(keycode);
    }
    XFree(map);
    ASSERT_NE(newSpace, 0) << "no free keycode to move Space to";
    KeySym space = XK_space, letter = XK_x;
    XChangeKeyboardMapping(x, newSpace, 1, &space, 1);
    XChangeKeyboardMapping(x, oldSpace, 1, &letter, 1);
    XSync(x, False);
    // The keys after the change reach it after the server's word of the change.
    ASSERT_TRUE(KeysHandled(*server, window, 30));

    auto hold = [&](KeyCode keycode, bool down) {
        XTestFakeKeyEvent(x, keycode, down, CurrentTime);
        XSync(x, False);
    };
    hold(oldSpace, true);
    EXPECT_TRUE(PrintsNothingFor(*server, window, *program, 60)) << "the key that used to type Space still prints";
    hold(oldSpace, false);
    hold(newSpace, true);
    EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) >= 5; }, 10)) << "the key that types Space now prints nothing";
    hold(newSpace, false);
    EXPECT_TRUE(StopsPrinting(*server, window, *program)) << "printing went on after the release";
    std::size_t printed = BlockCount(*program);

    // Moved back while held: the key held across the change counts as released.
    hold(newSpace, true);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) > printed; }, 10));
    XChangeKeyboardMapping(x, oldSpace, 1, &space, 1);
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(x, newSpace, 1, &none, 1);
    XSync(x, False);
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    EXPECT_TRUE(PrintsNothingFor(*server, window, *program, 30)) << "a key held across the change still prints";
    hold(newSpace, false);
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
    EXPECT_EQ(program->Stderr(), "");
}

TEST_F(Hostile, ServerGoneAtAnyMomentEndsWithOneLineAndStatusOne) {
    FOR_BUILDS(fullBuild);
    // The moments: as it starts, while it opens its window, as the window shows, and in its
    // first frames and later ones.
    struct Moment {
        const char* name;
        std::function<void(XServer&)> reach;
    };
    auto generations = [](int count) {
        return [count](XServer& at) {
            Window window = at.FindWindow(caption, windowWaitSeconds);
            EXPECT_NE(window, 0u);
            if (window != 0) {
                EXPECT_TRUE(GenerationsPass(at, window, count, 30));
            }
        };
    };
    const Moment moments[] = {
        {"at once", [](XServer&) {}},
        {"after 20 ms", [](XServer&) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }},
        {"as the window shows", [](XServer& at) { EXPECT_NE(at.FindWindow(caption, windowWaitSeconds), 0u); }},
        {"after a generation", generations(1)},
        {"after ten generations", generations(10)},
        {"after a hundred generations", generations(100)},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(std::string("server killed ") + moment.name);
        server.emplace(640, 480, false);
        program.emplace(server->display);
        moment.reach(*server);
        server->Kill();
        EXPECT_EQ(program->WaitExit(3), 1);
        EXPECT_TRUE(Says(program->Stderr(), "noiselife: ?*\n")) << program->Stderr();
        TearDown();
    }
}

// A pipe shared with a parent that made it non-blocking: a full pipe means "not yet", and
// the reader, once it catches up, gets every block whole.
TEST_F(Hostile, NonBlockingPipeWithASlowReaderLosesNothing) {
    FOR_BUILDS(everyBuild);
    Window window = Start({.nonBlockingStdout = true, .pipeSize = pipeSize});
    ASSERT_NE(window, 0u);
    HoldSpaceUntilThePipeIsFull();
    EXPECT_EQ(program->WaitExit(0), std::nullopt) << "a full pipe was taken for a refusal: " << program->Stderr();
    program->PauseStdout(false);
    std::size_t caughtUp = 0;
    EXPECT_TRUE(WaitFor([&] { return (caughtUp = BlockCount(*program)) > 200; }, 5)) << caughtUp << " blocks";
    server->Key(XK_space, false);
    ASSERT_TRUE(WaitFor([&] { return ParseBlocks(program->Stdout()).wellFormed; }, 3))
        << "a block was cut: " << program->Stdout().substr(program->Stdout().size() - 60);
    Blocks blocks = ParseBlocks(program->Stdout());
    for (std::size_t i = 1; i < blocks.cycles.size(); ++i)
        ASSERT_EQ(blocks.cycles[i], blocks.cycles[i - 1] + 1) << "block " << i << " is missing";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
    EXPECT_EQ(program->Stderr(), "");
}

// With no window manager to enforce the size hints, another client can resize the window.
TEST_F(Hostile, WindowResizedFromOutsideKeepsShowingTheGrid) {
    FOR_BUILDS(everyBuild);
    Window window = Start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitFor([&] { return WhitePixels(window) >= 100; }, 30)) << "life never grew";
    for (std::pair<int, int> size : {std::pair{400, 300}, {200, 150}, {320, 240}}) {
        int width = size.first, height = size.second;  // named apart: lambdas below capture them
        std::string name = std::to_string(width) + "x" + std::to_string(height);
        XResizeWindow(server->x, window, width, height);
        XSync(server->x, False);
        ASSERT_TRUE(WaitFor([&] { return ClientAreaOf(server->x, window).width == width; }, 3));
        ExpectLivePicture(window, ("at " + name).c_str());
        if (width > 320) {
            // Once a frame has been drawn at the new size, nothing shows outside the grid.
            int column = 0, row = 0;
            EXPECT_TRUE(WaitFor(
                [&] {
                    std::vector<unsigned long> picture = Screenshot(server->x, window);
                    if (picture.size() != static_cast<std::size_t>(width) * height) return false;
                    for (row = 0; row < height; ++row)
                        for (column = 320; column < width; ++column)
                            if (picture[row * width + column] != 0) return false;
                    return true;
                },
                5))
                << "outside the grid at " << column << "," << row;
        }
    }
    EXPECT_EQ(program->WaitExit(0), std::nullopt) << program->Stderr();
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
}

// Ctrl-C or a process manager's stop ends it at once, and its status says so, even while it
// is blocked writing to a pipe nobody reads.
TEST_F(Hostile, InterruptAndTerminateEndItByTheSignalEvenWhenBlocked) {
    FOR_BUILDS(fullBuild | sdlOnlyBuild);
    for (int signal : {SIGINT, SIGTERM}) {
        for (bool blocked : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (blocked ? ", blocked on a full pipe" : ", running"));
            Window window = Start({.pipeSize = pipeSize});
            ASSERT_NE(window, 0u);
            if (blocked) HoldSpaceUntilThePipeIsFull();
            kill(program->pid, signal);
            EXPECT_EQ(program->WaitExit(2), 1000 + signal);
            server->Key(XK_space, false);
            TearDown();
        }
    }
}

TEST_F(Hostile, OpeningFailuresSayWhatWentWrong) {
    FOR_BUILDS(fullBuild | sdlOnlyBuild);
    server.emplace(640, 480, false);
    program.emplace(server->display, Launch{.environment = {"SDL_VIDEODRIVER=nosuchdriver"}});
    EXPECT_EQ(program->WaitExit(10), 1);
    std::string said = program->Stderr();
    EXPECT_TRUE(Says(said, "noiselife: cannot open the display: *nosuchdriver*\n"))
        << said;
    EXPECT_EQ(said.find("X server"), std::string::npos) << "a live X server was blamed: " << said;
}
