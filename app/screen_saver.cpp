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

// A kept setting the program does not take falls back to its default, one by one: stored
// settings never stop the screen saver.
static bool Acceptable(const SaverSettings& settings) {
    Settings chosen = DefaultSettings(inScreenSavers);
    return TakeSaverSettings(settings, chosen);
}

int RunScreenSaver(Host& host, int argc, const char* const* argv) {
    Program program;
    return RunScreenSaver(program, host, argc, argv);
}

int RunScreenSaver(Program& program, Host& host, int argc, const char* const* argv) {
    std::string_view mode = argc > 1 ? argv[1] : "";
    char letter = mode.size() >= 2 && (mode[0] == '/' || mode[0] == '-')
                      ? static_cast<char>(std::tolower(static_cast<unsigned char>(mode[1])))
                      : 'c';
    std::string_view window = mode.size() > 3 && mode[2] == ':' ? mode.substr(3) : argc > 2 ? argv[2] : "";
    // A host that keeps no settings runs with the defaults, and has no dialog to show.
    SaverSettingsKeeper* keeper = host.SaverSettingsKept();
    SaverSettings kept = DefaultSaverSettings();
    if (keeper != nullptr) keeper->Load(kept);
    if (letter != 's' && letter != 'p') {
        if (keeper != nullptr && keeper->Edit(ReadHandle(window), kept, Acceptable)) keeper->Save(kept);
        return 0;
    }
    // Like the X11 screen savers' settings, it fills the screen or the preview, in cells of
    // the screen savers' own default size unless another was chosen.
    Settings settings = DefaultSettings(inScreenSavers);
    TakeSaverSettings(kept, settings);
    settings.screenSaver = true;
    if (letter == 's') {
        settings.fullScreen = true;
    } else {
        settings.hostWindow = ReadHandle(window);
        if (settings.hostWindow == 0) return 2;
    }
    program.Start(host, settings);
    while (program.Advance()) {
    }
    return program.End();
}
