// What SDL2 leaves undone on X11: the window's decorations and background, telling whether
// a window manager will frame it, the raw keyboard and focus events behind the held-key
// rules, keeping other clients' malformed drop and selection messages away from SDL, where
// drops land, and surviving what goes wrong on the X connection. A build without the X11
// extras (no X11 headers, as on most other systems) has SDL alone, through the stubs at the
// end.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "named_keys.h"
#include "shared.h"
#include "shell.h"

#if defined(NOISELIFE_X11)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // XESetWireToEvent, the hook that extension libraries use
#include <X11/keysym.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

static Display* x11Display;
static Window x11Window;
static InputQueue* input;  // the host's, which the events go into
static std::int32_t virtualKeyOf[256];  // by X keycode, 0 for a key given no code

// Move and close only: no minimise or maximise box on a window whose size never changes.
// The Motif hints are the one form that window managers generally still honour.
static void AskForCloseBoxOnly() {
    enum : long { functionsGiven = 1, decorationsGiven = 2 };
    enum : long { moveFunction = 4, closeFunction = 32 };
    enum : long { borderDecoration = 2, titleDecoration = 8, menuDecoration = 16 };
    long hints[5] = {functionsGiven | decorationsGiven, moveFunction | closeFunction,
                     borderDecoration | titleDecoration | menuDecoration, 0, 0};
    Atom motif = XInternAtom(x11Display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(x11Display, x11Window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints),
                    5);
}

// Xlib's default handler ends the process on any protocol error, from inside Xlib, and runs
// the exit handlers there. Most errors a client sees come from another client's mistake,
// such as a drag source that vanished while its messages were on their way.
static int IgnoreProtocolError(Display*, XErrorEvent*) {
    return 0;
}

// Xlib cannot go on once the connection is lost, and the exit handlers would call into it
// again, so the program ends here with one line of its own.
static int ConnectionLost(Display*) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "noiselife: lost the connection to the X server (DISPLAY=%s)\n", display ? display : "");
    _exit(1);
}

void GuardX11Connection() {
    XSetErrorHandler(IgnoreProtocolError);
    XSetIOErrorHandler(ConnectionLost);
}

// Latin-1 keysyms are their characters; the keypad-less function keys (Backspace, Tab, Enter,
// Escape) sit at 0xFF00 above theirs.
static std::int32_t VirtualKeyOfKeysym(KeySym keysym) {
    if (keysym < 0x100) return VirtualKeyOfCharacter(static_cast<std::uint32_t>(keysym));
    if (keysym >= keysymF1 && keysym < keysymF1 + 12) return keyF1 + static_cast<std::int32_t>(keysym - keysymF1);
    for (const NamedKey& named : namedKeys)
        if (named.keysym == keysym) return named.code;
    if ((keysym & ~0xFFul) == 0xFF00ul && keysym != XK_space) {
        std::int32_t code = VirtualKeyOfCharacter(static_cast<std::uint32_t>(keysym & 0xFF));
        return code < ' ' ? code : 0;
    }
    return 0;
}

// Each keycode goes by what it types unshifted, asked of the server in one round trip.
// Returns whether any key now types something else.
static bool ReadKeyboardMapping() {
    std::int32_t read[256] = {};
    int first = 0, last = 0, perKeycode = 0;
    XDisplayKeycodes(x11Display, &first, &last);
    KeySym* keysyms = XGetKeyboardMapping(x11Display, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
    if (keysyms != nullptr) {
        for (int keycode = first; keycode <= last && keycode < 256; ++keycode)
            read[keycode] = VirtualKeyOfKeysym(keysyms[(keycode - first) * perKeycode]);
        XFree(keysyms);
    }
    bool changed = false;
    for (int keycode = 0; keycode < 256; ++keycode) {
        changed = changed || read[keycode] != virtualKeyOf[keycode];
        virtualKeyOf[keycode] = read[keycode];
    }
    return changed;
}

// SDL answers drag-and-drop messages itself, and trusts them: a type atom that does not
// exist crashes it (it compares the names of atoms without looking whether they have one).
// So what it may see is settled as Xlib turns each event from the wire into an event,
// before it joins the queue that SDL reads: there is no moment in which SDL could see
// another. Where the program takes drops (its own window), a drag source's messages pass in
// 32-bit form, and an XdndEnter names only file lists (text/uri-list), the one type taken:
// every other type, and the flag that would send SDL to read the source's full list, are
// cleared. A source names its first three types in the message itself, and file managers
// put the file list among them. Messages meant for a drag source, and every drop message
// where no drops are taken (a screen saver's window), are dropped.
//
// Selection events pass only for the clipboard (CLIPBOARD, and PRIMARY, which SDL also
// serves) with a target that SDL's clipboard knows, atoms that are known to exist; and, where
// drops are taken, a drop's answer (XdndSelection) with the file list.
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
static WireToEvent convertClientMessage, convertSelectionEvent[3];
static bool dropsTaken;
static Atom fileList, dropSelection;
static Atom clipboardSelections[2], clipboardTargets[7];
enum : std::size_t { dropEnter, dropPosition, dropLeave, dropDrop, dropStatus, dropFinished, dropMessageCount };
static Atom dropMessages[dropMessageCount];

template <std::size_t count>
static bool AmongAtoms(Atom atom, const Atom (&atoms)[count]) {
    for (Atom known : atoms)
        if (atom == known) return true;
    return false;
}

static Bool KeepClientMessage(Display* display, XEvent* event, xEvent* wire) {
    if (!convertClientMessage(display, event, wire)) return False;
    XClientMessageEvent& message = event->xclient;
    if (!AmongAtoms(message.message_type, dropMessages)) return True;
    const bool forTarget = message.message_type != dropMessages[dropStatus] && message.message_type != dropMessages[dropFinished];
    if (!dropsTaken || !forTarget || message.format != 32) return False;
    if (message.message_type == dropMessages[dropEnter]) {
        message.data.l[1] &= ~1L;  // no type list to read
        for (int i = 2; i < 5; ++i)
            if (static_cast<Atom>(message.data.l[i]) != fileList) message.data.l[i] = None;
    }
    return True;
}

template <int index>
static Bool KeepSelectionEvent(Display* display, XEvent* event, xEvent* wire) {
    if (!convertSelectionEvent[index](display, event, wire)) return False;
    switch (event->type) {
    case SelectionRequest:
        return AmongAtoms(event->xselectionrequest.selection, clipboardSelections) &&
               AmongAtoms(event->xselectionrequest.target, clipboardTargets);
    case SelectionNotify:
        if (event->xselection.selection == dropSelection) return dropsTaken && event->xselection.target == fileList;
        return AmongAtoms(event->xselection.selection, clipboardSelections) &&
               (event->xselection.target == None || AmongAtoms(event->xselection.target, clipboardTargets));
    default:  // SelectionClear
        return AmongAtoms(event->xselectionclear.selection, clipboardSelections);
    }
}

static void FilterUnaskedMessages(bool takesDrops) {
    dropsTaken = takesDrops;
    static const char* names[] = {"XdndEnter", "XdndPosition", "XdndLeave", "XdndDrop", "XdndStatus", "XdndFinished"};
    XInternAtoms(x11Display, const_cast<char**>(names), dropMessageCount, False, dropMessages);
    fileList = XInternAtom(x11Display, "text/uri-list", False);
    dropSelection = XInternAtom(x11Display, "XdndSelection", False);
    static const char* selections[] = {"CLIPBOARD", "PRIMARY"};
    XInternAtoms(x11Display, const_cast<char**>(selections), 2, False, clipboardSelections);
    static const char* targets[] = {"TARGETS", "UTF8_STRING", "TEXT", "STRING", "text/plain", "text/plain;charset=utf-8",
                                    "SDL_SELECTION"};
    XInternAtoms(x11Display, const_cast<char**>(targets), 7, False, clipboardTargets);
    convertClientMessage = XESetWireToEvent(x11Display, ClientMessage, KeepClientMessage);
    convertSelectionEvent[0] = XESetWireToEvent(x11Display, SelectionClear, KeepSelectionEvent<0>);
    convertSelectionEvent[1] = XESetWireToEvent(x11Display, SelectionRequest, KeepSelectionEvent<1>);
    convertSelectionEvent[2] = XESetWireToEvent(x11Display, SelectionNotify, KeepSelectionEvent<2>);
}

void ListenWithX11(InputQueue& into) {
    input = &into;
}

// Reading the clipboard as the ICCCM has it: the owner is asked to put its text in a property
// of our window, and says so with SelectionNotify; a large text comes in pieces (INCR), each
// a new value of the property, which we delete to ask for the next, until an empty one. The
// frames never wait on it; an owner that stops answering for three seconds is given up on,
// and nothing of the clipboard is ever taken from it.
namespace {
struct ClipboardRead {
    bool asked = false, inPieces = false;
    Atom target = None;
    std::string text;
    std::size_t most = 0;
    std::int32_t lastHeard = 0;
};
ClipboardRead reading;
Atom pasteProperty, incrementally, utf8Text;
constexpr std::int32_t ownerPatience = 3000;

void EndClipboardRead(InputEvent::Kind kind, std::string text) {
    reading.asked = reading.inPieces = false;
    reading.text.clear();
    reading.text.shrink_to_fit();
    input->NoteEvent(InputEvent{.kind = kind, .text = std::move(text)});
}

void AskClipboardOwner(Atom target) {
    reading.target = target;
    reading.lastHeard = ClockMillis();
    XDeleteProperty(x11Display, x11Window, pasteProperty);
    XConvertSelection(x11Display, clipboardSelections[0], target, pasteProperty, x11Window, CurrentTime);
    XFlush(x11Display);
}

// The property's value, deleted as it is read (which asks an INCR owner for the next piece);
// false once the text has grown past what was asked for.
bool TakePasteProperty(Atom& type, std::size_t& bytes) {
    bytes = 0;
    for (long offset = 0;;) {
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x11Display, x11Window, pasteProperty, offset, 1 << 20, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success) {
            type = None;
            return true;
        }
        const std::size_t size = items * static_cast<std::size_t>(format == 32 ? sizeof(long) : format / 8);
        if (type != incrementally) {
            if (reading.text.size() + size > reading.most) {
                XFree(data);
                XDeleteProperty(x11Display, x11Window, pasteProperty);
                return false;
            }
            reading.text.append(reinterpret_cast<const char*>(data), size);
        }
        bytes += size;
        XFree(data);
        offset += static_cast<long>(items * static_cast<unsigned long>(format) / 32);  // in the server's 32-bit units
        if (after == 0) break;
    }
    XDeleteProperty(x11Display, x11Window, pasteProperty);
    XFlush(x11Display);
    return true;
}

std::string TooLargeToPaste() {
    return "the clipboard's text is larger than " + std::to_string(reading.most >> 20) + " MB, more than any pattern";
}

void HearClipboardOwner(const XEvent& event) {
    if (event.type == SelectionNotify) {
        const XSelectionEvent& answer = event.xselection;
        if (answer.requestor != x11Window || answer.selection != clipboardSelections[0] || !reading.asked || reading.inPieces) return;
        reading.lastHeard = ClockMillis();
        if (answer.property == None) {
            // An owner without UTF-8 may still have Latin-1 text.
            if (reading.target == utf8Text) return AskClipboardOwner(XA_STRING);
            return EndClipboardRead(InputEvent::Kind::PasteFailed, "the clipboard holds no text");
        }
        Atom type = None;
        std::size_t bytes = 0;
        if (!TakePasteProperty(type, bytes)) return EndClipboardRead(InputEvent::Kind::PasteFailed, TooLargeToPaste());
        if (type == incrementally) {
            reading.inPieces = true;  // the pieces follow, one new value at a time
            return;
        }
        if (type == None) return EndClipboardRead(InputEvent::Kind::PasteFailed, "the clipboard's owner gave no text");
        return EndClipboardRead(InputEvent::Kind::Paste, std::move(reading.text));
    }
    const XPropertyEvent& change = event.xproperty;  // PropertyNotify
    if (!reading.inPieces || change.window != x11Window || change.atom != pasteProperty || change.state != PropertyNewValue) return;
    reading.lastHeard = ClockMillis();
    Atom type = None;
    std::size_t bytes = 0;
    if (!TakePasteProperty(type, bytes)) return EndClipboardRead(InputEvent::Kind::PasteFailed, TooLargeToPaste());
    if (bytes == 0) EndClipboardRead(InputEvent::Kind::Paste, std::move(reading.text));  // the empty piece ends it
}
}  // namespace

bool AskX11Clipboard(std::size_t most) {
    if (x11Display == nullptr || x11Window == 0) return false;
    if (pasteProperty == None) {
        pasteProperty = XInternAtom(x11Display, "NOISELIFE_PASTE", False);
        incrementally = XInternAtom(x11Display, "INCR", False);
        utf8Text = XInternAtom(x11Display, "UTF8_STRING", False);
        // The pieces of a large text are told as changes of our window's properties.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x11Display, x11Window, &attributes) != 0)
            XSelectInput(x11Display, x11Window, attributes.your_event_mask | PropertyChangeMask);
    }
    const Window owner = XGetSelectionOwner(x11Display, clipboardSelections[0]);
    if (owner == x11Window) return false;  // SDL's own text, which it hands over at once
    if (reading.asked) return true;        // the answer to the last Ctrl+V will do for this one
    reading = ClipboardRead{};
    reading.asked = true, reading.most = most;
    if (owner == None) {
        EndClipboardRead(InputEvent::Kind::PasteFailed, "the clipboard holds no text");
        return true;
    }
    AskClipboardOwner(utf8Text);
    return true;
}

void CheckX11Clipboard() {
    if (reading.asked && MillisBetween(reading.lastHeard, ClockMillis()) > ownerPatience)
        EndClipboardRead(InputEvent::Kind::PasteFailed, "the clipboard's owner did not answer within " +
                                                            std::to_string(ownerPatience / 1000) + " seconds");
}

bool StartX11(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    x11Display = info.info.x11.display;
    x11Window = info.info.x11.window;
    FilterUnaskedMessages(true);
    ReadKeyboardMapping();
    AskForCloseBoxOnly();
    // Black from the moment it is mapped, before the first frame is presented, instead of
    // whatever the screen showed underneath.
    XSetWindowBackground(x11Display, x11Window, BlackPixel(x11Display, DefaultScreen(x11Display)));
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

// Desktops set Xft.dpi among the X resources, and GTK and Qt scale by it; the screen's own
// size in millimetres is often made up (Xvfb and many drivers report a fixed 96 dpi or 0 mm).
std::int32_t DesktopScale() {
    const char* resources = x11Display != nullptr ? XResourceManagerString(x11Display) : nullptr;
    for (const char* line = resources; line != nullptr && *line != '\0';) {
        if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
            double dpi = std::strtod(line + 8, nullptr);
            return dpi >= 96.0 && dpi < 96.0 * 64 ? static_cast<std::int32_t>(dpi / 96.0) : 1;
        }
        line = std::strchr(line, '\n');
        if (line != nullptr) ++line;
    }
    return 1;
}

// Asked on a connection of its own, before SDL takes the window: SDL would take a window
// that does not exist for one that does, and draw into nothing.
unsigned long HostX11Window(std::uint64_t asked) {
    Display* display = XOpenDisplay(nullptr);
    unsigned long window = asked;
    bool exists = false, inputOnly = false;
    if (display != nullptr) {
        if (asked == rootWindow) window = DefaultRootWindow(display);
        XWindowAttributes attributes;
        exists = window <= 0x1FFFFFFFul && XGetWindowAttributes(display, window, &attributes) != 0;
        inputOnly = exists && attributes.c_class == InputOnly;
        XCloseDisplay(display);
    }
    const char* name = std::getenv("DISPLAY");
    if (!exists || inputOnly) {
        // An input-only window takes no picture: the run would draw nothing until killed.
        std::fprintf(stderr,
                     inputOnly ? "noiselife: window 0x%lx on the X server (DISPLAY=%s) is input-only, and shows no picture\n"
                               : "noiselife: there is no window 0x%lx to draw into on the X server (DISPLAY=%s)\n",
                     window, name != nullptr ? name : "");
        std::exit(1);
    }
    return window;
}

// A screen saver stops its display mode with SIGTERM: there it is the normal end.
static void EndNormally(int) {
    _exit(0);
}

void StartHostWindowMessages(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    x11Display = info.info.x11.display;
    x11Window = info.info.x11.window;
    FilterUnaskedMessages(false);
    // SDL asks for nothing on a window it did not make. Its size and its end are added to what
    // this connection asks, and nothing else: the window's owner holds the button presses, and
    // asking for those too would fail the whole request.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x11Display, x11Window, &attributes) != 0)
        XSelectInput(x11Display, x11Window, attributes.your_event_mask | StructureNotifyMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    std::signal(SIGTERM, EndNormally);
    // Destroyed before it was watched, it sends no word of its end.
    if (XGetWindowAttributes(x11Display, x11Window, &attributes) == 0) input->NoteCloseRequest();
}

// An EWMH window manager announces itself on the root window; only then is a frame coming.
bool MayHaveWindowManager() {
    if (x11Display == nullptr) return true;  // another window system: SDL knows its frames
    Atom check = XInternAtom(x11Display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long count = 0, remaining;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(x11Display, DefaultRootWindow(x11Display), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &count, &remaining, &data) == Success &&
                 count == 1;
    if (data != nullptr) XFree(data);
    return found;
}

// Which keys are down, from a bit per keycode: their presses do not count until released.
static void NoteKeyboard(const char keyVector[32]) {
    bool down[keyCodeCount] = {};
    for (int keycode = 0; keycode < 256; ++keycode)
        if ((keyVector[keycode / 8] >> (keycode % 8)) & 1) down[virtualKeyOf[keycode]] = true;
    for (std::int32_t code = 1; code < keyCodeCount; ++code) input->NoteKeyPhysicallyDown(code, down[code]);
}

// Where a drag is: the source holds the pointer while it drags, so the window hears of the
// pointer only through the drag's own messages, in the screen's coordinates.
static bool dropPointKnown;
static int dropRootX, dropRootY;

bool X11DropPoint(std::int32_t& windowX, std::int32_t& windowY) {
    if (!dropPointKnown) return false;
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(x11Display, DefaultRootWindow(x11Display), x11Window, dropRootX, dropRootY, &x, &y, &child))
        return false;
    windowX = x, windowY = y;
    return true;
}

// Everything the held-key rules need, in the order the X server sent it. SDL's own focus
// events can trail the key events behind them, and asking for the keymap when one arrives
// would see presses made after the focus change as already down at it.
void NoteX11Event(const SDL_Event& sdlEvent) {
    const SDL_SysWMmsg& message = *sdlEvent.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message.msg.x11.event;
    switch (event.type) {
    case KeyPress:
    case KeyRelease: {
        std::int32_t code = event.xkey.keycode < 256 ? virtualKeyOf[event.xkey.keycode] : 0;
        if (code == 0) return;
        if (event.type == KeyPress) input->NoteKeyDown(code);
        else input->NoteKeyUp(code);
        break;
    }
    case FocusIn:
    case FocusOut:
        // Keyboard grabs by the window manager come and go without changing who is active.
        if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) return;
        if (event.xfocus.detail == NotifyInferior) return;
        input->NoteFocusChange(event.type == FocusIn);
        break;
    case KeymapNotify:  // sent right after FocusIn: the keyboard as the focus arrived
        NoteKeyboard(event.xkeymap.key_vector);
        break;
    case DestroyNotify:  // only ever asked of another program's window: its end is ours
        if (event.xdestroywindow.window == x11Window) input->NoteCloseRequest();
        break;
    case ClientMessage:
        if (event.xclient.message_type == dropMessages[dropEnter]) dropPointKnown = false;
        if (event.xclient.message_type == dropMessages[dropPosition]) {
            dropPointKnown = true;
            dropRootX = static_cast<int>((event.xclient.data.l[2] >> 16) & 0xFFFF);
            dropRootY = static_cast<int>(event.xclient.data.l[2] & 0xFFFF);
        }
        break;
    case SelectionNotify:
    case PropertyNotify:
        HearClipboardOwner(event);
        break;
    case MappingNotify: {
        // xmodmap or a layout switch moved keys: each keycode is read again, and a key held
        // across the change counts as released. The server also says so whenever typing
        // moves to another keyboard device, even one mapped alike: that changes nothing, and
        // a press that came with it still counts.
        if (event.xmapping.request != MappingKeyboard) return;
        XMappingEvent mapping = event.xmapping;
        XRefreshKeyboardMapping(&mapping);
        if (ReadKeyboardMapping()) input->NoteFocusChange();
        break;
    }
    default:
        break;
    }
}

#else

void GuardX11Connection() {}

void ListenWithX11(InputQueue&) {}

bool StartX11(SDL_Window*) {
    return false;
}

std::int32_t DesktopScale() {
    return 1;
}

// Without the X11 extras nothing would see the window's end, and the program would draw into
// nothing for ever.
unsigned long HostX11Window(std::uint64_t) {
    std::fprintf(stderr, "noiselife: this build cannot draw into another program's window (it has no X11 support)\n");
    std::exit(1);
}

void StartHostWindowMessages(SDL_Window*) {}

// Without the extras nothing tells whether a window manager runs, so the window waits a
// moment for a frame that may come.
bool MayHaveWindowManager() {
    return true;
}

void NoteX11Event(const SDL_Event&) {}

bool AskX11Clipboard(std::size_t) {
    return false;
}

void CheckX11Clipboard() {}

bool X11DropPoint(std::int32_t&, std::int32_t&) {
    return false;
}

#endif
