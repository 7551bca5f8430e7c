// The command line Windows gives a screen saver: /s to run it, /p and a window for the small
// preview in the settings, /c (or nothing at all) for its settings dialog, owned by the window
// that may follow. The letter may be upper or lower case, and the window may follow a colon.
#include <cctype>
#include <charconv>
#include <string_view>

#include "app.h"
#include "platform.h"

// A window handle as Windows writes it, in decimal; 0 for none or one malformed.
static std::uint64_t ReadHandle(std::string_view text) {
    std::uint64_t handle = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), handle);
    return error == std::errc() && end == text.data() + text.size() ? handle : 0;
}

// Each setting the program takes replaces the default; a missing or malformed one leaves it:
// stored settings never stop the screen saver.
static void TakeSettings(const SaverSettings& settings) {
    ReadScale(settings.cellSize, displayScale);
    ReadSpeed(settings.speed, generationsPerSecond);
    ReadChance(settings.noise, noiseThreshold);
    ReadColours(settings.colours, colours);
    overlayShown = settings.statistics;
}

static bool Acceptable(const SaverSettings& settings) {
    std::int32_t scale = 0, speed = 0;
    std::uint32_t noise = 0;
    Colours chosen = Colours::Classic;
    return ReadScale(settings.cellSize, scale) && ReadSpeed(settings.speed, speed) && ReadChance(settings.noise, noise) &&
           ReadColours(settings.colours, chosen);
}

int RunScreenSaver(int argc, const char* const* argv) {
    std::string_view mode = argc > 1 ? argv[1] : "";
    char letter = mode.size() >= 2 && (mode[0] == '/' || mode[0] == '-')
                      ? static_cast<char>(std::tolower(static_cast<unsigned char>(mode[1])))
                      : 'c';
    std::string_view window = mode.size() > 3 && mode[2] == ':' ? mode.substr(3) : argc > 2 ? argv[2] : "";
    const char* none[] = {"noiselife"};
    ReadCommandLine(1, none);  // every choice at its default
    SaverSettings settings;
    LoadSaverSettings(settings);
    if (letter != 's' && letter != 'p') {
        if (EditSaverSettings(ReadHandle(window), settings, Acceptable)) SaveSaverSettings(settings);
        return 0;
    }
    // Like the X11 screen savers' settings, it fills the screen or the preview with cells of
    // the size chosen, four pixels unless another was.
    displayScale = 4;
    TakeSettings(settings);
    fillWorld = true;
    screenSaver = true;
    if (letter == 's') {
        startFullScreen = true;
    } else {
        hostWindow = ReadHandle(window);
        if (hostWindow == 0) return 2;
    }
    SetScreenSaver(true);
    StartProgram();
    while (AdvanceProgram()) {
    }
    return EndProgram();
}
