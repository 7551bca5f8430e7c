// A scripted platform for running the whole program in-process. It records the calls in
// order, replays window messages frame by frame through the real key and close-request
// logic, keeps the drawn pixels and the console bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "shared.h"  // the system's own files

enum class Call { ClockMillis, SeedRandom, OpenDisplay, Cls, Plot, PlotMask, PlotShades, PlotOverlay, PlotOutside, Flip, Rest, TerminateRequested, KeyHeld, RandomWords, WriteLine };

// A window message that arrives during `frame` (1-based): before its terminate-request
// query, or later, before the key-held query at its report point.
struct Message {
    enum Kind { SpaceDown, SpaceUp, FocusChangeSpaceDown, FocusChangeSpaceUp, CloseRequest, Press, Pointer, Drop, KeyDown, KeyUp, Wheel } kind;
    int frame;
    bool beforeReport = false;
    std::int32_t key = 0;  // a Press is this key going down and up again
    // A Pointer is the pointer at (x, y) of the output with `button` held (0 none, 1 draw, 2
    // erase, 3 the middle), or off the window with over false. A Drop is the file at `path`
    // dropped there. A Wheel turns `button` notches there (away from the user above 0).
    // KeyDown and KeyUp are `key` alone going down or up.
    std::int32_t x = 0, y = 0, button = 0;
    bool over = true;
    std::string path = {};
};

struct FakePlatform final : Host, SaverSettingsKeeper {
    void OpenDisplay(const DisplayRequest& request) override;
    void DisplayCells(std::int32_t& columns, std::int32_t& rows) override;
    void Cls() override;
    void Plot(float x, float y) override;
    void PlotMask(const std::uint64_t* mask, std::int32_t pitch, std::int32_t columns, std::int32_t rows) override;
    void PlotShades(const std::uint64_t* planes, std::int64_t planeWords, std::int32_t pitch, std::int32_t columns,
                    std::int32_t rows, const std::uint32_t* palette) override;
    void PlotOverlay(const std::uint64_t* bits, std::int32_t pitch, std::int32_t width, std::int32_t height,
                     std::int32_t left, std::int32_t top, std::uint32_t ink, std::uint32_t paper) override;
    void PlotOutside(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
    bool Output(OutputShape& shape) override;
    bool PictureIsOutput(bool whole) override;
    void Flip(std::int32_t sync) override;
    bool Rest(std::int32_t sync) override;
    bool TerminateRequested() override;
    bool KeyHeld(std::int32_t keyCode) override;
    bool TakeEvent(InputEvent& event) override;
    std::int32_t ClockMillis() override;
    // Moves on by `microsARead` at every reading, as if each generation read between took it;
    // or, for a benchmark, the steady clock's own time.
    std::int64_t ClockMicros() override { return steadyMicros ? Host::ClockMicros() : micros += microsARead; }
    std::int64_t micros = 0, microsARead = 10;
    bool steadyMicros = false;
    void SeedRandom(std::int32_t seed) override;
    void RandomWords(std::uint32_t* words, std::int32_t count) override;
    void WriteLine(std::string_view text) override;
    // On standard error as the desktop says it, or, where `noConsole` is set, kept in `said`
    // and left to the window, as the Windows window program has it.
    bool Say(std::string_view text, Saying kind) override;
    // A Windows screen saver's settings, in the system's keeping; a host without them says so.
    SaverSettingsKeeper* SaverSettingsKept() override { return keepsSettings ? this : nullptr; }
    UserFiles* Files() override { return &SystemFiles(); }
    ClipboardText* Clipboard() override { return &clipboard; }
    // The clipboard as the system would hold it: its text, or none.
    struct HeldText final : ClipboardText {
        std::optional<std::string> text;
        bool Put(std::string_view put) override { return text = std::string(put), true; }
        bool Take(std::string& taken) override { return text ? (taken = *text, true) : false; }
    } clipboard;
    bool hasPointer = true;  // pointer messages are delivered
    void Load(SaverSettings& settings) override;
    void Save(const SaverSettings& settings) override;
    bool Edit(std::uint64_t owner, SaverSettings& settings, bool (*acceptable)(const SaverSettings&)) override;


    std::vector<Call> calls;
    std::vector<Message> messages;
    std::function<void(int frame)> atFlip;  // at the end of each frame, flipped or rested
    std::uint32_t nextWord = 1;  // a simple xorshift stands in for the random source...
    std::optional<std::uint32_t> constantWord;  // ...unless every draw is scripted to be this
    std::int32_t clock = 4242;
    std::int32_t seed = 0;
    int presents = 0;  // frames flipped
    int rests = 0;     // and those that rested in place of a flip, where `canRest` lets them
    bool canRest = true;
    bool displayOpen = false;
    std::int32_t scale = -1;  // as the program asked for it as it opened the display
    bool fullScreen = false;
    std::uint64_t hostWindow = 0;
    bool screenSaver = false;
    // The screen saver's settings as the system keeps them, and the dialog: whether it was
    // shown and to which owner, and the choices its user makes (none: Cancel).
    bool keepsSettings = true;
    std::optional<SaverSettings> keptSettings;
    bool dialogShown = false;
    std::uint64_t dialogOwner = 0;
    std::optional<SaverSettings> dialogChoices;
    std::vector<std::uint8_t> pixels;  // [y * width + x], 1 where lit, 2 outside the world
    // Where the host's own placement puts the picture on the output, and whether the program
    // has taken the whole output (which `givesOutput` lets it).
    Placement place{1, 0, 0};
    bool givesOutput = true, wholeOutput = false;
    OutputShape shapeTold;
    // With shades, each pixel's palette colour (and 1 in pixels where it is not the first);
    // with an overlay, its pixels apart from the
    // cells', 1 for ink and 2 for paper, and the rectangle it was given.
    std::vector<std::uint32_t> colours;
    std::vector<std::uint8_t> overlay;
    std::int32_t overlayLeft = 0, overlayTop = 0, overlayWidth = 0, overlayHeight = 0;
    std::int32_t width = 0, height = 0;
    // A filling display's output in cells: what the window is opened at, until a test
    // resizes it (from atFlip, say).
    bool fill = false;
    std::int32_t openedWidth = 0, openedHeight = 0;
    std::int32_t outputColumns = 0, outputRows = 0;
    std::string console;
    InputQueue input;  // the messages delivered so far, through the real key logic
    bool noConsole = false;
    std::vector<std::pair<Saying, std::string>> said;
};

extern FakePlatform fake;
void ResetFake();
