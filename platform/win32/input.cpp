// Polled input over the Win32 message queue. Messages are handled here and only when one of
// the two shared queries asks, on the caller's thread.
#include "shell.h"

#include <shellapi.h>
#include <shlobj.h>  // DROPFILES

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

#include "platform.h"
#include "shared.h"
#include "text.h"
#include "host.h"

// A running screen saver ends at the first key, click or real movement of the pointer. Windows
// sends one movement as the window appears, where the pointer already is, and a table or a
// desk may jitter it by a pixel or two: only a move of more than a few pixels from where it
// was first seen counts.
// The host's, which the messages go into; until one is handed over, one of the file's own.
static InputQueue unheard;
static InputQueue* input = &unheard;

void ListenWith(InputQueue& into) {
    input = &into;
}

static bool EndsScreenSaver(UINT message, LPARAM lParam) {
    static bool pointerSeen = false;
    static POINT firstSeen;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
        return true;
    case WM_MOUSEMOVE: {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (!pointerSeen) {
            pointerSeen = true;
            firstSeen = at;
            return false;
        }
        constexpr LONG jitter = 4;
        return std::abs(at.x - firstSeen.x) > jitter || std::abs(at.y - firstSeen.y) > jitter;
    }
    default:
        return false;
    }
}

// Keys released in this window since the keyboard last came or went: the next press of one
// is fresh, whatever bit 30 says. Wine sets that bit from a key state that trails the
// messages already queued, so a press that follows its release within one frame would look
// like a key still down.
static bool releasedHere[keyCodeCount];

// The left button draws and the right one erases, the left while both are held. The window
// keeps the pointer while a button is down, so that a stroke that leaves it ends there
// rather than when the button comes up somewhere else.
static bool trackingLeave;  // WM_MOUSELEAVE asked for since the pointer came over the window

static void NotePointerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!trackingLeave) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        trackingLeave = TrackMouseEvent(&track) != FALSE;
    }
    POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (message == WM_MOUSEMOVE) PointerMovedTo(at);
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    std::int32_t x = 0, y = 0;
    // The window holds the pointer while a button is down, so a drag off it still says where
    // it went: the stroke reaches the window's edge.
    const bool picture = OutputPixelAt(at.x, at.y, x, y);
    bool over = PtInRect(&client, at) && picture;
    PointerButton button = !picture ? PointerButton::None
                           : wParam & MK_LBUTTON ? PointerButton::Draw
                           : wParam & MK_RBUTTON ? PointerButton::Erase
                           : wParam & MK_MBUTTON ? PointerButton::Move
                                                 : PointerButton::None;
    // Windows keeps only the newest of the moves queued, so the place a button comes up is
    // the stroke's last.
    if (message == WM_LBUTTONUP) input->NotePointer(x, y, over, PointerButton::Draw);
    if (message == WM_RBUTTONUP && !(wParam & MK_LBUTTON)) input->NotePointer(x, y, over, PointerButton::Erase);
    if (message == WM_MBUTTONUP && !(wParam & (MK_LBUTTON | MK_RBUTTON))) input->NotePointer(x, y, over, PointerButton::Move);
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) SetCapture(window);
    else if (button == PointerButton::None && GetCapture() == window) ReleaseCapture();
    input->NotePointer(x, y, over, button);
}

// The files of a drop, read only within the memory its handle holds and only when that is a
// drop's: a WM_DROPFILES that another process posts names no memory of ours, or some that is
// no drop, and is let be. At most 16 files of a drop are taken.
static void NoteDroppedFiles(HDROP drop) {
    const SIZE_T size = GlobalSize(drop);
    if (size < sizeof(DROPFILES) || size > (SIZE_T{1} << 24)) return;
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(drop));
    if (bytes == nullptr) return;
    DROPFILES head;
    std::memcpy(&head, bytes, sizeof head);
    const bool wellFormed = head.fWide && head.pFiles >= sizeof head && head.pFiles < size;
    if (wellFormed) {
        std::int32_t x = 0, y = 0;
        const bool over = !head.fNC && OutputPixelAt(head.pt.x, head.pt.y, x, y);
        std::wstring_view names(reinterpret_cast<const wchar_t*>(bytes + head.pFiles), (size - head.pFiles) / sizeof(wchar_t));
        for (int taken = 0; taken < 16 && !names.empty() && names.front() != L'\0'; ++taken) {
            std::size_t end = names.find(L'\0');
            if (end == std::wstring_view::npos) break;  // unterminated: not a drop's list
            input->NoteDrop(Narrow(names.substr(0, end)), x, y, over);
            names.remove_prefix(end + 1);
        }
    }
    GlobalUnlock(drop);
    if (wellFormed) DragFinish(drop);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsScreenSaver()) {
        if (message == WM_DESTROY) input->NoteCloseRequest();  // a preview whose settings closed
        if (IsFullScreen() && EndsScreenSaver(message, lParam)) {
            input->NoteCloseRequest();
            return 0;
        }
    }
    switch (message) {
    case WM_CLOSE:
        // The close box, the system menu's Close and Alt+F4 all end up here. The window stays:
        // the frame loop ends at its next check, after the frame in progress is shown.
        input->NoteCloseRequest();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // Bit 30 is the system's word on whether the key was already down: set for
        // auto-repeat and for a key held while the window got the keyboard back, clear after
        // a release, even one made while another application had the keyboard.
        auto key = static_cast<std::int32_t>(wParam);
        bool known = key >= 0 && key < keyCodeCount;
        bool fresh = (lParam & (1 << 30)) == 0 || (known && releasedHere[key]);
        if (known) releasedHere[key] = false;
        input->NoteKeyPhysicallyDown(key, !fresh);
        input->NoteKeyDown(key);
        // F11 and Alt+Enter switch full screen on and off, and Escape leaves it. Alt+Enter
        // goes no further: the default handling would beep at a key with no menu.
        if (fresh && (key == VK_F11 || (key == VK_RETURN && message == WM_SYSKEYDOWN))) {
            SetFullScreen(!IsFullScreen());
            if (key == VK_RETURN) return 0;
        } else if (fresh && key == VK_ESCAPE) {
            SetFullScreen(false);
        }
        break;  // on to the default handling, which turns Alt+F4 into a close request
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (wParam < keyCodeCount) releasedHere[wParam] = true;
        input->NoteKeyUp(static_cast<std::int32_t>(wParam));
        break;
    case WM_ACTIVATEAPP:  // another application got the keyboard, or this one got it back
        for (bool& key : releasedHere) key = false;
        input->NoteFocusChange(wParam != FALSE);
        break;
    case WM_SYSCOMMAND:
        // Alt pressed and released alone would enter the menu loop and stop the frames until
        // the next key. Alt+Space still opens the system menu.
        if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0) return 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
        NotePointerMessage(window, message, wParam, lParam);
        return 0;
    case WM_CAPTURECHANGED: {  // another window took the pointer, or the button came up: the stroke ends
        input->NotePointer(0, 0, false, PointerButton::None);
        POINT at{0, 0};
        RECT client{0, 0, 0, 0};
        std::int32_t x = 0, y = 0;
        if (GetCursorPos(&at) && ScreenToClient(window, &at) && GetClientRect(window, &client) && PtInRect(&client, at) &&
            OutputPixelAt(at.x, at.y, x, y))
            input->NotePointer(x, y, true, PointerButton::None);  // still over the window, for a paste
        break;
    }
    case WM_DROPFILES:
        NoteDroppedFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_MOUSEWHEEL:  // whole notches, where the pointer is; a finer wheel's parts are let go
        if (std::int32_t x = 0, y = 0, notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA; notches != 0 && input->PointerPosition(x, y))
            input->NoteEvent(InputEvent{.kind = InputEvent::Kind::Wheel, .x = x, .y = y, .over = true, .notches = notches});
        return 0;
    case WM_MOUSELEAVE:
        trackingLeave = false;
        input->NotePointer(0, 0, false, PointerButton::None);
        break;
    case WM_ERASEBKGND:
        if (PictureCoversClientArea()) return 1;
        break;  // the margins are the class's black
    case WM_SIZE:
        PlacePictureInWindow();
        break;
    case WM_DPICHANGED:
        MonitorScaleChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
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

void HandleWindowMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Dispatching a timer message calls the function its lParam names. The program sets
        // no timers, so one that names a function was posted by another process, and would
        // run any code of its choosing here.
        constexpr UINT systemTimer = 0x0118;  // the caret's timer, dispatched the same way
        if ((message.message == WM_TIMER || message.message == systemTimer) && message.lParam != 0) continue;
        // Windows sends the new DPI with a pointer to the suggested frame, straight to the
        // window procedure; one found in the queue was posted by another process, and its
        // pointer leads nowhere in this one.
        if (message.message == WM_DPICHANGED) continue;
        TranslateMessage(&message);  // Alt+Space reaches the system menu as a character
        DispatchMessageW(&message);
    }
    ShowPointerAsDue();
}

// The clipboard's text as UTF-16, which every Windows program reads; line ends as CR LF.
namespace {
class Win32Clipboard final : public ClipboardText {
public:
    bool Put(std::string_view text) override {
        std::wstring wide;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) wide += L'\r';
            wide += static_cast<wchar_t>(static_cast<unsigned char>(text[at]));  // RLE is ASCII
        }
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
        if (memory == nullptr) return false;
        auto* held = static_cast<wchar_t*>(GlobalLock(memory));
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, held);
        GlobalUnlock(memory);
        if (!OpenClipboard(nullptr)) return GlobalFree(memory), false;
        bool put = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        CloseClipboard();
        if (!put) GlobalFree(memory);  // the clipboard owns it once taken
        return put;
    }
    bool Take(std::string& text) override {
        if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr)) return false;
        bool taken = false;
        if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* held = static_cast<const wchar_t*>(GlobalLock(memory))) {
                text = Narrow(std::wstring_view(held, wcsnlen(held, GlobalSize(memory) / sizeof(wchar_t))));
                GlobalUnlock(memory);
                taken = true;
            }
        }
        CloseClipboard();
        return taken;
    }
};
}  // namespace

ClipboardText* Win32Host::Clipboard() {
    static Win32Clipboard clipboard;
    return &clipboard;
}
