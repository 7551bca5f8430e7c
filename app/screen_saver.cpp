// The command line Windows gives a screen saver: /s to run it, /p and a window for the small
// preview in the settings, /c (or nothing at all) to ask for its settings, of which it has
// none. The letter may be upper or lower case, and the window may follow a colon.
#include <cctype>
#include <charconv>
#include <string_view>

#include "app.h"
#include "platform.h"

int RunScreenSaver(int argc, const char* const* argv) {
    std::string_view mode = argc > 1 ? argv[1] : "";
    char letter = mode.size() >= 2 && (mode[0] == '/' || mode[0] == '-')
                      ? static_cast<char>(std::tolower(static_cast<unsigned char>(mode[1])))
                      : 'c';
    std::string_view window = mode.size() > 3 && mode[2] == ':' ? mode.substr(3) : argc > 2 ? argv[2] : "";
    // Like the X11 screen savers' settings, it fills the screen or the preview with cells of
    // four pixels.
    displayScale = 4;
    fillWorld = true;
    hostWindow = 0;
    screenSaver = true;
    if (letter == 's') {
        startFullScreen = true;
    } else if (letter == 'p') {
        // Windows writes the window's handle in decimal.
        std::uint64_t handle = 0;
        auto [end, error] = std::from_chars(window.data(), window.data() + window.size(), handle);
        if (window.empty() || error != std::errc() || end != window.data() + window.size() || handle == 0) return 2;
        hostWindow = handle;
        startFullScreen = false;
    } else {
        ShowNotice("Noise Life has no settings: it is Conway's Game of Life, grown from random noise.");
        return 0;
    }
    SetScreenSaver(true);
    StartProgram();
    while (AdvanceProgram()) {
    }
    return EndProgram();
}
