// Another Windows process that posts random messages to the program's window, as a broken or
// hostile program could: random message numbers and parameters. What it never posts are the
// requests that end or take over the window by design (close, quit, destroy, the system
// commands, Alt-key shortcuts, clicks on the frame, the context menu and the window menu the
// taskbar pops up, the keys that switch full screen, pause the picture or show something over
// it, and the drags of the middle button or with Shift, which move the view): the program is
// meant to obey those,
// and the menus hold the frames until they are dismissed, as in every Windows program.
//
//   message_fuzz SEED COUNT [FIRST LAST]    only messages FIRST to LAST, when given
// prints how many were posted; status 1 if the window went away
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>

static bool CommandsTheWindow(UINT message, WPARAM wParam) {
    constexpr UINT popUpWindowMenu = 0x0313;  // what the taskbar sends on a right click
    switch (message) {
    case WM_IME_KEYDOWN:  // the default handling passes it on as the key it names
    case WM_KEYDOWN:
        // Full screen, and the keys that pause the picture (undo and redo pause it too), change
        // its speed or its noise (each saying so in a notice over it), colour it, show something
        // over it or zoom out (where a world of noise is a few pixels all lit), which the test
        // would take for a picture gone wrong.
        return wParam == VK_F11 || wParam == VK_ESCAPE || wParam == 'P' || wParam == 'S' || wParam == VK_F1 ||
               wParam == VK_OEM_2 || wParam == VK_OEM_4 || wParam == 'Z' || wParam == 'Y' || wParam == '0' ||
               wParam == 'C' || wParam == VK_OEM_MINUS || wParam == VK_SUBTRACT || wParam == VK_OEM_COMMA ||
               wParam == VK_OEM_PLUS || wParam == VK_ADD || wParam == VK_OEM_PERIOD;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case popUpWindowMenu:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_SYSCOMMAND:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_CONTEXTMENU:
        return true;
    default:
        // A move or a press said to come with the middle button or Shift held drags the view.
        if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && (wParam & (MK_MBUTTON | MK_SHIFT)) != 0) return true;
        return message >= WM_NCLBUTTONDOWN && message <= WM_NCXBUTTONDBLCLK;
    }
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: message_fuzz SEED COUNT [FIRST LAST]\n");
        return 2;
    }
    UINT first = argc == 5 ? static_cast<UINT>(std::strtoul(argv[3], nullptr, 0)) : 0;
    UINT last = argc == 5 ? static_cast<UINT>(std::strtoul(argv[4], nullptr, 0)) : 0xFFFF;
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)));
    long count = std::strtol(argv[2], nullptr, 10);
    HWND window = nullptr;
    for (int i = 0; i < 200 && window == nullptr; ++i) {
        window = FindWindowW(L"noiselife", nullptr);
        if (window == nullptr) Sleep(50);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "message_fuzz: no window of the program\n");
        return 2;
    }
    // Parameters are mostly small numbers, which mean something to many messages, and
    // sometimes any 32 or 64 bits at all.
    auto parameter = [&]() -> std::uint64_t {
        switch (random() % 3) {
        case 0: return random() % 256;
        case 1: return random();
        default: return (static_cast<std::uint64_t>(random()) << 32) | random();
        }
    };
    long posted = 0;
    // First a timer message naming a function that every process has at the same address, as
    // a shatter attack does: dispatched, it would end the program with whatever status.
    auto exitProcess = reinterpret_cast<LPARAM>(GetProcAddress(GetModuleHandleW(L"kernel32"), "ExitProcess"));
    if (PostMessageW(window, WM_TIMER, 0, exitProcess)) ++posted;
    for (long attempt = 0; posted < count && attempt < count * 20; ++attempt) {
        // The system's own messages, below WM_USER, most of the time.
        UINT message = argc == 5 ? first + random() % (last - first + 1)
                       : random() % 4 != 0 ? random() % WM_USER : random() % 0x10000;
        auto wParam = static_cast<WPARAM>(parameter());
        if (CommandsTheWindow(message, wParam)) continue;
        // Messages that carry pointers are refused across processes; they are skipped.
        if (PostMessageW(window, message, wParam, static_cast<LPARAM>(parameter()))) ++posted;
        else if (GetLastError() == ERROR_NOT_ENOUGH_QUOTA) Sleep(5);  // the queue is full: let it drain
        if (!IsWindow(window)) {
            std::fprintf(stderr, "message_fuzz: the window went away after %ld messages\n", posted);
            return 1;
        }
    }
    std::printf("%ld\n", posted);
    return 0;
}
