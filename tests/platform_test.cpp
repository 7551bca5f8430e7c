// The platform's window-free parts that every host shares: pacing, held keys, the close
// request, the frame glue, the pixel buffer and the random source.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "each_vector_unit.h"
#include "platform.h"
#include "shared.h"

// The window-free parts as a host with a window keeps them, one of each for the suite.
static InputQueue input;
static PixelBuffer pixels;
static FrameSchedule schedule;
static RandomGenerators generators;

// Presents each frame the moment its delay runs out, frames taking `work` ms to build.
static std::vector<std::int32_t> PresentGaps(std::int32_t start, int frames, std::int32_t work = 0) {
    schedule.Start(start, 60);
    std::vector<std::int32_t> gaps;
    std::uint32_t now = static_cast<std::uint32_t>(start), last = now;
    for (int i = 0; i < frames; ++i) {
        now += static_cast<std::uint32_t>(work);
        now += static_cast<std::uint32_t>(schedule.NextFrameDelay(static_cast<std::int32_t>(now)));
        gaps.push_back(static_cast<std::int32_t>(now - last));
        last = now;
    }
    return gaps;
}

TEST(Pacing, SixtyFramesTakeOneSecondWhereverTheClockStands) {
    for (std::int32_t start : {0, 1000, INT32_MAX - 20, -30}) {  // the last two wrap the 32-bit clock
        std::vector<std::int32_t> gaps = PresentGaps(start, 60);
        EXPECT_EQ((std::vector<std::int32_t>(gaps.begin(), gaps.begin() + 6)), (std::vector<std::int32_t>{16, 17, 17, 16, 17, 17}))
            << "start " << start;
        std::int32_t total = 0;
        for (std::int32_t gap : gaps) total += gap;
        EXPECT_EQ(total, 1000) << "start " << start;
    }
}

TEST(Pacing, LateFrameIsShownAtOnceAndTheScheduleRestarts) {
    schedule.Start(5000, 60);
    EXPECT_EQ(schedule.NextFrameDelay(5000), 16);  // due at 5016
    EXPECT_EQ(schedule.NextFrameDelay(5016), 17);  // due at 5033
    EXPECT_EQ(schedule.NextFrameDelay(5100), 0);   // due at 5050, shown late at 5100
    EXPECT_EQ(schedule.NextFrameDelay(5100), 16);  // the schedule counts on from 5100
    EXPECT_EQ(schedule.NextFrameDelay(5116), 17);
    EXPECT_EQ(schedule.NextFrameDelay(5133), 17);
    EXPECT_EQ(schedule.NextFrameDelay(5166), 0);  // due exactly now: nothing to wait for
    // Frames that always take 20 ms run at 50 per second, none of them waiting.
    for (std::int32_t gap : PresentGaps(0, 30, 20)) EXPECT_EQ(gap, 20);
}

TEST(Keys, HeldFollowsPressesSeenWithTheFocus) {
    enum Event { Down, Up, Focus, FocusKeyStillDown, FocusKeyUp, OtherKeyDown };
    struct Case { const char* name; std::vector<Event> events; bool held; };
    const Case cases[] = {
        {"press", {Down}, true},
        {"press and release", {Down, Up}, false},
        {"auto-repeat", {Down, Down, Down}, true},
        {"focus lost while held", {Down, Focus}, false},
        {"repeat after the focus came back", {Down, FocusKeyStillDown, Down, Down}, false},
        {"released and pressed again after focus", {Down, FocusKeyStillDown, Down, Up, Down}, true},
        {"released elsewhere, then pressed", {Down, Focus, FocusKeyUp, Down}, true},
        {"another key", {OtherKeyDown}, false},
    };
    for (const Case& c : cases) {
        input.Reset();
        for (Event e : c.events) {
            switch (e) {
            case Down: input.NoteKeyDown(32); break;
            case Up: input.NoteKeyUp(32); break;
            case Focus: input.NoteFocusChange(); break;
            case FocusKeyStillDown: input.NoteFocusChange(); input.NoteKeyPhysicallyDown(32, true); break;
            case FocusKeyUp: input.NoteFocusChange(); input.NoteKeyPhysicallyDown(32, false); break;
            case OtherKeyDown: input.NoteKeyDown(65); break;
            }
        }
        EXPECT_EQ(input.IsKeyHeld(32), c.held) << c.name;
    }
    input.NoteKeyDown(-1);
    input.NoteKeyDown(1000);
    EXPECT_FALSE(input.IsKeyHeld(1000));
}

// A press is told once, however long the key stays down, and every press is told, however
// many come between two asks; auto-repeat and a key already down as the focus arrives are
// not presses.
// The presses of one key among the events queued since the last ask, every event taken.
static std::int32_t TakeKeyPresses(std::int32_t key) {
    std::int32_t presses = 0;
    for (InputEvent event; input.TakeNotedEvent(event);) presses += event.kind == InputEvent::Kind::Key && event.key == key;
    return presses;
}

TEST(Keys, EveryPressIsToldOnce) {
    input.Reset();
    EXPECT_EQ(TakeKeyPresses('P'), 0);
    input.NoteKeyDown('P');
    input.NoteKeyDown('P');
    EXPECT_EQ(TakeKeyPresses('P'), 1);
    EXPECT_EQ(TakeKeyPresses('P'), 0) << "told once";
    input.NoteKeyDown('P');
    EXPECT_EQ(TakeKeyPresses('P'), 0) << "auto-repeat";
    input.NoteKeyUp('P');
    input.NoteKeyDown('P');
    input.NoteKeyUp('P');
    EXPECT_EQ(TakeKeyPresses('P'), 1) << "pressed and released between two asks";
    for (int i = 0; i < 10; ++i) input.NoteKeyDown('N'), input.NoteKeyUp('N');
    input.NoteKeyDown('R'), input.NoteKeyUp('R');
    for (int i = 0; i < 10; ++i) input.NoteKeyDown('N'), input.NoteKeyUp('N');
    EXPECT_EQ(TakeKeyPresses('N'), 20) << "twenty presses between two asks";
    input.NoteFocusChange();
    input.NoteKeyPhysicallyDown('N', true);
    input.NoteKeyDown('N');
    EXPECT_EQ(TakeKeyPresses('N'), 0) << "down as the focus came back";
    EXPECT_EQ(TakeKeyPresses(-1), 0);
    EXPECT_EQ(TakeKeyPresses(1000), 0);
}

TEST(Keys, CloseRequestsBetweenTwoQueriesCountOnce) {
    input.Reset();
    EXPECT_FALSE(input.TakeCloseRequest());
    input.NoteCloseRequest();
    input.NoteCloseRequest();
    EXPECT_TRUE(input.TakeCloseRequest());
    EXPECT_FALSE(input.TakeCloseRequest());
}

TEST(Keys, CharactersGoByTheirVirtualKeyCodes) {
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {' ', 32}, {'a', 'A'}, {'z', 'Z'}, {'Q', 'Q'}, {'0', '0'}, {'9', '9'}, {'\r', 13}, {0x1B, 27},
        {'\b', 8}, {'\t', 9}, {'=', 0xBB}, {'+', 0xBB}, {'-', 0xBD}, {',', 0xBC}, {'.', 0xBE}, {'`', 0}, {0x7F, 0},
        {0xE9, 0}, {0, 0},
    };
    for (auto [character, code] : cases) EXPECT_EQ(VirtualKeyOfCharacter(character), code) << character;
}

// A scripted host under the shared frame glue: what it was asked to do, in order.
static std::vector<std::string> hostLog;
static bool closeArrivesWithTheNextPump;
static std::function<void()> duringNextPump;  // what a message handled there does
static std::function<void()> atShow;
static std::function<void()> atUpdate;  // a new buffer, as a host attaches it between frames

class ScriptedHost final : public WindowHost {
protected:
    void OpenWindow(const DisplayRequest& request) override {
        hostLog.push_back("open " + std::to_string(request.width) + "x" + std::to_string(request.height) + " at " +
                          std::to_string(request.scale) + (request.fullScreen ? " full screen" : "") +
                          (request.fill ? " filled" : ""));
    }
    void ProcessWindowMessages() override {
        hostLog.push_back("pump");
        if (closeArrivesWithTheNextPump) input.NoteCloseRequest();
        closeArrivesWithTheNextPump = false;
        if (duringNextPump) std::exchange(duringNextPump, nullptr)();
    }
    void PauseMillis(std::int32_t milliseconds) override {
        hostLog.push_back(milliseconds > 0 && milliseconds <= 1000 ? "pause" : "pause out of range");
    }
    void ShowFrame() override {
        hostLog.push_back("show");
        if (atShow) atShow();
    }
    void UpdateOutput() override {
        if (atUpdate) std::exchange(atUpdate, nullptr)();
    }
};
static ScriptedHost host;

// The window opens as asked, with no key held from before, and a close that came while it
// opened is the first query's answer.
TEST(FrameGlue, OpeningStartsWithNoKeyHeldAndHandlesThePendingMessages) {
    host.input.Reset();
    host.input.NoteKeyDown(32);
    hostLog.clear();
    closeArrivesWithTheNextPump = true;
    host.OpenDisplay({.width = 320, .height = 240, .scale = 3, .fullScreen = true});
    EXPECT_EQ(hostLog.front(), "open 320x240 at 3 full screen");
    EXPECT_FALSE(host.input.IsKeyHeld(32));
    EXPECT_TRUE(host.TerminateRequested());
    EXPECT_FALSE(host.TerminateRequested());
}

TEST(FrameGlue, QueriesHandleTheMessagesBeforeAnswering) {
    host.input.Reset();
    closeArrivesWithTheNextPump = true;
    EXPECT_TRUE(host.TerminateRequested());
    EXPECT_FALSE(host.TerminateRequested());
    duringNextPump = [] { host.input.NoteKeyDown(32); };
    EXPECT_TRUE(host.KeyHeld(32)) << "a key that went down just before the query";
    closeArrivesWithTheNextPump = true;
    EXPECT_TRUE(host.KeyHeld(32));
    EXPECT_TRUE(host.TerminateRequested()) << "a close seen by the key query waits for the terminate query";
}

// At 1 Hz the frame is due a whole second on, so the wait cannot have run out before Flip.
TEST(FrameGlue, FlipWaitsForTheSlotThenShowsTheSettledBuffer) {
    host.OpenDisplay({.width = 2, .height = 2, .hertz = 1});
    std::vector<std::uint32_t> memory(4, 0x123456);
    host.pixels.Attach(memory.data(), 2, 2, 2, 0xFFFFFF, 0);
    host.pixels.Cls();
    hostLog.clear();
    host.Flip(-1);
    EXPECT_EQ(hostLog, (std::vector<std::string>{"pause", "show"}));
    EXPECT_EQ(memory, std::vector<std::uint32_t>(4, 0)) << "a pending Cls is carried out before showing";
    hostLog.clear();
    host.Flip(0);  // any other sync shows at once
    EXPECT_EQ(hostLog, (std::vector<std::string>{"show"}));
}

// The frame is painted before the key query, which handles window messages, and shown after
// it. A message there that changes the output (F11, a resize) must not touch the frame under
// way: it is shown whole where it was painted, and the next frame, painted into the new
// buffer, shows the cells there. No frame shown is black.
TEST(FrameGlue, AnOutputChangedMidFrameTakesEffectAtTheNextFrame) {
    const std::vector<std::uint64_t> mask = {0b101, 0b010};  // 3 x 2, a word a row
    std::vector<std::uint32_t> window(6, 0x123456), fullScreen(6 * 4, 0x123456);
    host.pixels.Attach(window.data(), 3, 2, 3, 0xFFFFFF, 0);
    std::vector<std::uint32_t>* current = &window;
    std::vector<std::vector<std::uint32_t>> shown;
    atShow = [&] { shown.push_back(*current); };
    for (int frame = 1; frame <= 3; ++frame) {
        host.TerminateRequested();
        host.Cls();
        host.PlotMask(mask.data(), 1, 3, 2);
        if (frame == 2)
            duringNextPump = [&] {
                atUpdate = [&] {
                    host.pixels.Attach(fullScreen.data(), 6, 4, 6, 0xFFFFFF, 0, 2);
                    current = &fullScreen;
                };
            };
        host.KeyHeld(32);
        host.Flip(0);
    }
    atShow = nullptr;
    const std::uint32_t w = 0xFFFFFF;
    const std::vector<std::uint32_t> small = {w, 0, w, 0, w, 0};
    const std::vector<std::uint32_t> doubled = {w, w, 0, 0, w, w, w, w, 0, 0, w, w,
                                                0, 0, w, w, 0, 0, 0, 0, w, w, 0, 0};
    // The output's size joins the stream once, as it first shows: blown up to 6 x 4 at scale
    // 2, it still holds 3 x 2 of the picture's pixels.
    std::vector<std::pair<std::int32_t, std::int32_t>> sizes;
    for (InputEvent event; host.TakeEvent(event);)
        if (event.kind == InputEvent::Kind::Resize) sizes.emplace_back(event.x, event.y);
    EXPECT_EQ(sizes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 2}}));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], small);
    EXPECT_EQ(shown[1], small) << "the frame under way as the output changed";
    EXPECT_EQ(shown[2], doubled) << "the frame after it";
}

// A buffer wider than the picture, so a pitch mistake shows up in the padding.
struct Pixels {
    static constexpr std::int32_t width = 320, height = 240, pitch = 333;
    static constexpr std::uint32_t white = 0xFFFFFF, black = 0x000000, padding = 0xABCDEF;
    std::vector<std::uint32_t> memory = std::vector<std::uint32_t>(pitch * height, padding);
    Pixels() {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) memory[y * pitch + x] = 0x123456;  // stale picture
        pixels.Attach(memory.data(), width, height, pitch, white, black);
    }
    ~Pixels() { pixels.FrameShown(); }  // the tests' masks go before the next buffer is attached
    std::uint32_t At(std::int32_t x, std::int32_t y) const { return memory[y * pitch + x]; }
    void ExpectPaddingUntouched() const {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = width; x < pitch; ++x) ASSERT_EQ(memory[y * pitch + x], padding);
    }
};

// A mask as PlotMask takes it: 64 pixels to a word, row by row, with spare words at the end of
// each row as the grids have.
struct BitMask {
    std::int32_t pitch;
    std::vector<std::uint64_t> words;
    BitMask(std::int32_t columns, std::int32_t rows)
        : pitch((columns + 63) / 64 + 3), words(static_cast<std::size_t>(pitch) * rows) {}
    bool At(std::int32_t x, std::int32_t y) const { return words[y * pitch + x / 64] >> (x % 64) & 1; }
    void Set(std::int32_t x, std::int32_t y) { words[y * pitch + x / 64] |= std::uint64_t{1} << (x % 64); }
    const std::uint64_t* data() const { return words.data(); }
};

static BitMask RandomMask(std::int32_t columns, std::int32_t rows, unsigned seed) {
    std::mt19937 random(seed);
    BitMask mask(columns, rows);
    for (std::int32_t y = 0; y < rows; ++y)
        for (std::int32_t x = 0; x < columns; ++x)
            if (random() % 3 == 0) mask.Set(x, y);
    return mask;
}

INSTANTIATE_ON_EACH_VECTOR_UNIT();

TEST_P(OnEachVectorUnit, ClsThenPlotMaskShowsExactlyTheMask) {
    Pixels p;
    BitMask mask = RandomMask(320, 240, 1);
    pixels.Cls();
    pixels.PlotMask(mask.data(), mask.pitch, 320, 240);
    for (std::int32_t y = 0; y < 240; ++y)
        for (std::int32_t x = 0; x < 320; ++x)
            ASSERT_EQ(p.At(x, y), mask.At(x, y) ? Pixels::white : Pixels::black) << x << "," << y;
    p.ExpectPaddingUntouched();

    // Without a Cls, lit pixels stay lit and only new ones are added.
    BitMask more = RandomMask(320, 240, 2);
    pixels.PlotMask(more.data(), more.pitch, 320, 240);
    for (std::int32_t y = 0; y < 240; ++y)
        for (std::int32_t x = 0; x < 320; ++x)
            ASSERT_EQ(p.At(x, y), mask.At(x, y) || more.At(x, y) ? Pixels::white : Pixels::black);
}

TEST_P(OnEachVectorUnit, MaskSmallerThanTheBufferLeavesTheRestBlack) {
    Pixels p;
    BitMask mask = RandomMask(37, 23, 3);
    pixels.Cls();
    pixels.PlotMask(mask.data(), mask.pitch, 37, 23);
    for (std::int32_t y = 0; y < 240; ++y)
        for (std::int32_t x = 0; x < 320; ++x) {
            bool lit = x < 37 && y < 23 && mask.At(x, y);
            ASSERT_EQ(p.At(x, y), lit ? Pixels::white : Pixels::black) << x << "," << y;
        }
    p.ExpectPaddingUntouched();
}

// Each pixel takes its colour from the palette by its four plane bits, whole vectors and row
// ends alike, in the buffer's own format; a smaller picture leaves the rest black. The overlay
// then covers its rectangle only, clipped where the picture ends.
TEST_P(OnEachVectorUnit, ShadesColourEveryPixelAndTheOverlayCoversItsCornerOnly) {
    Pixels p;
    pixels.SetFormat(0, 8, 16);  // red in the lowest byte, as a canvas keeps it
    auto format = [](std::uint32_t rgb) { return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; };
    std::uint32_t palette[16];
    for (std::uint32_t i = 0; i < 16; ++i) palette[i] = 0x010203 * (i + 1) + (i << 20);
    const std::int32_t columns = 301, rows = 223;
    std::vector<BitMask> planes;
    for (unsigned k = 0; k < 4; ++k) planes.push_back(RandomMask(columns, rows, 6 + k));
    std::vector<std::uint64_t> joined;  // the planes one after another, as the shading keeps them
    for (const BitMask& plane : planes) joined.insert(joined.end(), plane.words.begin(), plane.words.end());
    const auto planeWords = static_cast<std::int64_t>(planes[0].words.size());
    pixels.Cls();
    pixels.PlotShades(joined.data(), planeWords, planes[0].pitch, columns, rows, palette);
    BitMask overlay = RandomMask(70, 50, 10);  // past the right and the bottom
    pixels.PlotOverlay(overlay.data(), overlay.pitch, 70, 50, 280, 200, 0xFF8000, 0x102030);
    for (std::int32_t y = 0; y < Pixels::height; ++y)
        for (std::int32_t x = 0; x < Pixels::width; ++x) {
            std::uint32_t expected = 0;
            if (x >= 280 && y >= 200) {
                expected = format(overlay.At(x - 280, y - 200) ? 0xFF8000 : 0x102030);
            } else if (x < columns && y < rows) {
                std::uint32_t index = 0;
                for (unsigned k = 0; k < 4; ++k) index |= planes[k].At(x, y) << k;
                expected = format(palette[index]);
            }
            ASSERT_EQ(p.At(x, y), expected) << x << "," << y;
        }
    p.ExpectPaddingUntouched();
    pixels.SetFormat(16, 8, 0);
}

// Frames with the overlay in the corner, then one without it: every pixel of each frame is the
// overlay's where it lies and the frame's own cell elsewhere, the corner included once the
// overlay has gone. The overlay's pixels are k x k of the output's, k chosen by the output's
// size and not by the cells': its 7-pixel text at least about a ninetieth of the height, the
// overlay at most a quarter of the width. A notice goes to the bottom left alike.
TEST_P(OnEachVectorUnit, OverlayCornerShowsTheFramesCellsOnceTheOverlayGoes) {
    struct Case { std::int32_t width, height, scale, k; };
    for (const Case& c : {Case{320, 240, 1, 1}, Case{960, 720, 3, 2}, Case{1920, 1080, 4, 2}, Case{1920, 1080, 1, 2},
                          Case{3840, 2160, 1, 4}, Case{3840, 2160, 16, 4}, Case{1000, 2000, 2, 2}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at scale " + std::to_string(c.scale));
        const std::int32_t columns = c.width / c.scale, rows = c.height / c.scale;
        std::vector<std::uint32_t> memory(static_cast<std::size_t>(c.width) * c.height, 0x123456);
        pixels.Attach(memory.data(), c.width, c.height, c.width, 0xFFFFFF, 0, c.scale);
        BitMask overlay = RandomMask(90, 45, 20), notice = RandomMask(60, 9, 21);
        for (int frame = 0; frame < 4; ++frame) {
            bool withOverlay = frame < 2, withNotice = frame == 1;
            BitMask mask = RandomMask(columns, rows, 30 + frame);
            pixels.Cls();
            pixels.PlotMask(mask.data(), mask.pitch, columns, rows);
            if (withOverlay) pixels.PlotOverlay(overlay.data(), overlay.pitch, 90, 45, 0, 0, 0xFF8000, 0x102030);
            if (withNotice) pixels.PlotOverlay(notice.data(), notice.pitch, 60, 9, 0, rows - 9, 0xFFFFFF, 0x301830);
            pixels.Settle();
            for (std::int32_t y = 0; y < c.height; ++y)
                for (std::int32_t x = 0; x < c.width; ++x) {
                    std::int32_t cx = x / c.scale, cy = y / c.scale;
                    std::uint32_t expected = cx < columns && cy < rows && mask.At(cx, cy) ? 0xFFFFFF : 0;
                    if (cx >= columns || cy >= rows) expected = memory[y * c.width + x];  // past the cells: not checked
                    if (withOverlay && x < 90 * c.k && y < 45 * c.k) expected = overlay.At(x / c.k, y / c.k) ? 0xFF8000 : 0x102030;
                    const std::int32_t noticeTop = c.k == c.scale ? (rows - 9) * c.scale : c.height - 9 * c.k;
                    if (withNotice && x < 60 * c.k && y >= noticeTop && y < noticeTop + 9 * c.k)
                        expected = notice.At(x / c.k, (y - noticeTop) / c.k) ? 0xFFFFFF : 0x301830;
                    ASSERT_EQ(memory[y * c.width + x], expected) << "frame " << frame << " at " << x << "," << y;
                }
            pixels.FrameShown();
        }
    }
}

TEST(Placement, WholeScalesCentredOrAtTheTopLeft) {
    struct Case { std::int32_t width, height, scale; bool centred; Placement expected; };
    const Case cases[] = {
        {320, 240, 0, true, {1, 0, 0}},          // today's window
        {1920, 1080, 0, true, {4, 320, 60}},     // the height decides
        {3840, 2160, 0, true, {9, 480, 0}},
        {7680, 4320, 0, true, {18, 960, 0}},
        {2560, 1600, 0, true, {6, 320, 80}},
        {1280, 1024, 0, true, {4, 0, 32}},       // the width decides
        {641, 481, 0, true, {2, 0, 0}},          // one pixel spare: its half rounds down
        {643, 485, 0, true, {2, 1, 2}},
        {319, 239, 0, true, {1, 0, 0}},          // smaller than the picture: its top left shows
        {1920, 1080, 2, true, {2, 640, 300}},    // a scale asked for is kept
        {1000, 1000, 16, true, {16, 0, 0}},      // even where it does not fit
        {400, 300, 1, false, {1, 0, 0}},         // a window resized from outside
        {5120, 3840, 0, false, {16, 0, 0}},
    };
    for (const Case& c : cases) {
        Placement got = PlacePicture(320, 240, c.width, c.height, c.scale, c.centred);
        EXPECT_EQ((std::vector<std::int32_t>{got.scale, got.left, got.top}),
                  (std::vector<std::int32_t>{c.expected.scale, c.expected.left, c.expected.top}))
            << c.width << "x" << c.height << " at scale " << c.scale;
    }
    EXPECT_EQ(LargestScale(320, 240, 319, 4000), 0);
    EXPECT_EQ(LargestScale(320, 240, 5120, 3840), 16);
    EXPECT_EQ(LargestScale(320, 240, 5119, 3840), 15);
}

// Scaled, every picture pixel is a uniform square; the last ones are cut where the buffer
// ends, and nothing past the buffer's width is touched.
TEST(PixelBuffer, ScaledPictureIsUniformSquaresClippedToTheBuffer) {
    for (std::int32_t scale : {2, 3, 4, 9}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const std::int32_t width = 320 * scale - scale / 2, height = 240 * scale - 1, pitch = width + 7;
        std::vector<std::uint32_t> memory(static_cast<std::size_t>(pitch) * height, 0xABCDEF);
        pixels.Attach(memory.data(), width, height, pitch, 0xFFFFFF, 0, scale);
        BitMask mask = RandomMask(320, 240, 4);
        pixels.Cls();
        pixels.PlotMask(mask.data(), mask.pitch, 320, 240);
        pixels.Plot(0.0f, 0.0f);
        mask.Set(0, 0);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x)
                ASSERT_EQ(memory[y * pitch + x], mask.At(x / scale, y / scale) ? 0xFFFFFFu : 0u) << x << "," << y;
            for (std::int32_t x = width; x < pitch; ++x) ASSERT_EQ(memory[y * pitch + x], 0xABCDEFu);
        }
        pixels.Cls();
        pixels.Settle();
        EXPECT_EQ(std::count(memory.begin(), memory.end(), 0u), static_cast<long>(width) * height);
    }
}

TEST(PixelBuffer, PlotLightsOnePixelAndClipsTheRest) {
    Pixels p;
    pixels.Cls();
    const float huge = 1e30f, nan = std::numeric_limits<float>::quiet_NaN(),
                infinity = std::numeric_limits<float>::infinity();
    for (auto [x, y] : {std::pair{3.0f, 4.0f}, {319.0f, 239.0f}, {-1.0f, 0.0f}, {-0.5f, 0.0f}, {320.0f, 0.0f},
                        {0.0f, 240.0f}, {huge, 0.0f}, {0.0f, -huge}, {nan, 5.0f}, {5.0f, nan}, {infinity, 1.0f},
                        {-infinity, 1.0f}, {319.99f, 0.0f}})
        pixels.Plot(x, y);
    pixels.Settle();
    std::int32_t lit = 0;
    for (std::int32_t y = 0; y < 240; ++y)
        for (std::int32_t x = 0; x < 320; ++x) lit += p.At(x, y) == Pixels::white;
    EXPECT_EQ(lit, 3);
    EXPECT_EQ(p.At(3, 4), Pixels::white);
    EXPECT_EQ(p.At(319, 0), Pixels::white);
    EXPECT_EQ(p.At(319, 239), Pixels::white);
    p.ExpectPaddingUntouched();
}

TEST(PixelBuffer, PendingClsIsCarriedOutBeforeTheFrameIsShown) {
    Pixels p;
    pixels.Cls();
    pixels.Settle();
    for (std::int32_t y = 0; y < 240; ++y)
        for (std::int32_t x = 0; x < 320; ++x) ASSERT_EQ(p.At(x, y), Pixels::black);
}

static std::vector<std::uint32_t> Draw(std::int32_t seed, const std::vector<std::int32_t>& counts) {
    generators.Seed(seed);
    std::vector<std::uint32_t> words;
    for (std::int32_t count : counts) {
        std::vector<std::uint32_t> part(count);
        generators.Words(part.data(), count);
        words.insert(words.end(), part.begin(), part.end());
    }
    return words;
}

TEST_P(OnEachVectorUnit, SeedGivesItsOwnRepeatableSequence) {
    std::vector<std::uint32_t> first = Draw(1234, {960, 1, 37});
    EXPECT_EQ(first, Draw(1234, {960, 1, 37}));
    EXPECT_NE(first, Draw(1235, {960, 1, 37}));
    // Odd-sized requests are served in full, with no word left as it was.
    std::vector<std::uint32_t> ragged(21, 0);
    generators.Seed(99);
    generators.Words(ragged.data(), 21);
    EXPECT_EQ(std::count(ragged.begin(), ragged.end(), 0u), 0);
    // Every unit draws the same words from the same seed.
    UseVectorUnit(vectorUnits[0]);
    EXPECT_EQ(first, Draw(1234, {960, 1, 37}));
}
