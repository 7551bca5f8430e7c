// The Win32 message path of the input layer: key, activation and close messages handed to
// the window procedure as Windows delivers them.
#include <gtest/gtest.h>

#include <vector>

#include "platform.h"
#include "shared.h"
#include "win32/shell.h"

#include <shellapi.h>
#include <shlobj.h>  // DROPFILES
#include <string_view>

// Bit 30 of a key message's lParam: the key was already down, as in auto-repeat.
static constexpr LPARAM wasDown = LPARAM{1} << 30;

// What the window procedure notes the messages into, as a host's would be.
static InputQueue input;

static void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    ListenWith(input);
    WindowProcedure(nullptr, message, wParam, lParam);
}

TEST(Win32Messages, SpaceIsHeldFromAFreshPressUntilReleaseOrActivationChange) {
    enum Step { Down, Repeat, Up, Deactivated, Activated };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool held;
    };
    const Case cases[] = {
        {"press", {Down}, true},
        {"press and auto-repeat", {Down, Repeat, Repeat}, true},
        {"press and release", {Down, Up}, false},
        {"another application got the keyboard while held", {Down, Deactivated}, false},
        {"auto-repeat after coming back", {Down, Deactivated, Activated, Repeat, Repeat}, false},
        {"released and pressed again after coming back", {Down, Deactivated, Activated, Repeat, Up, Down}, true},
        // The release went to the other application; the next press is still a fresh one.
        {"released elsewhere, pressed after coming back", {Down, Deactivated, Activated, Down}, true},
        {"auto-repeat alone, as when held while switching in", {Activated, Repeat}, false},
    };
    for (const Case& c : cases) {
        input.Reset();
        for (Step step : c.steps) {
            switch (step) {
            case Down: Send(WM_KEYDOWN, VK_SPACE, 1); break;
            case Repeat: Send(WM_KEYDOWN, VK_SPACE, wasDown | 1); break;
            case Up: Send(WM_KEYUP, VK_SPACE, LPARAM{3} << 30 | 1); break;
            case Deactivated: Send(WM_ACTIVATEAPP, FALSE); break;
            case Activated: Send(WM_ACTIVATEAPP, TRUE); break;
            }
        }
        EXPECT_EQ(input.IsKeyHeld(VK_SPACE), c.held) << c.name;
    }
}

// Presses that follow their releases within one frame each count, even where the system
// still calls the key down as it sends the next press, as Wine does; a repeat without a
// release between is still no press.
// The presses of one key, and the paths of the files dropped, among the events queued since
// the last ask.
static std::int32_t TakeKeyPresses(std::int32_t key) {
    std::int32_t presses = 0;
    for (InputEvent event; input.TakeNotedEvent(event);) presses += event.kind == InputEvent::Kind::Key && event.key == key;
    return presses;
}
static bool TakeDroppedPath(std::string& path) {
    for (InputEvent event; input.TakeNotedEvent(event);)
        if (event.kind == InputEvent::Kind::Drop) return path = event.text, true;
    return false;
}

TEST(Win32Messages, EveryPressAfterARelease) {
    input.Reset();
    Send(WM_ACTIVATEAPP, TRUE);
    Send(WM_KEYDOWN, 'N', 1);
    for (int i = 0; i < 4; ++i) {
        Send(WM_KEYUP, 'N', LPARAM{3} << 30 | 1);
        Send(WM_KEYDOWN, 'N', wasDown | 1);
    }
    Send(WM_KEYDOWN, 'N', wasDown | 1);
    EXPECT_EQ(TakeKeyPresses('N'), 5);
}

// With Alt down, keys arrive as system keys, and Space still counts.
TEST(Win32Messages, SystemKeysCountToo) {
    input.Reset();
    Send(WM_SYSKEYDOWN, VK_SPACE, LPARAM{1} << 29 | 1);
    EXPECT_TRUE(input.IsKeyHeld(VK_SPACE));
    Send(WM_SYSKEYUP, VK_SPACE, LPARAM{7} << 29 | 1);
    EXPECT_FALSE(input.IsKeyHeld(VK_SPACE));
}

TEST(Win32Messages, CloseMessagesRaiseOneCloseRequest) {
    input.Reset();
    EXPECT_FALSE(input.TakeCloseRequest());
    Send(WM_CLOSE);
    Send(WM_CLOSE);
    EXPECT_TRUE(input.TakeCloseRequest());
    EXPECT_FALSE(input.TakeCloseRequest());
}

// A drop's files as Explorer hands them over, each noted with the place it fell; anything
// else posted as a drop (a number, memory that holds no drop's list) notes nothing and
// crashes nothing.
TEST(Win32Messages, DroppedFilesAreNotedAndForgedDropsIgnored) {
    auto make = [](std::wstring_view names, bool wide, DWORD offset) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + (names.size() + 1) * sizeof(wchar_t));
        auto* head = static_cast<DROPFILES*>(GlobalLock(memory));
        head->pFiles = offset;
        head->fWide = wide;
        std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(head + 1));
        GlobalUnlock(memory);
        return memory;
    };
    std::string drop;
    while (TakeDroppedPath(drop)) {
    }
    Send(WM_DROPFILES, reinterpret_cast<WPARAM>(make(std::wstring_view(L"C:\\Muster\\gun.rle\0Z:\\tmp\\\u00e9.cells\0", 33), true,
                                                        sizeof(DROPFILES))));
    ASSERT_TRUE(TakeDroppedPath(drop));
    EXPECT_EQ(drop, "C:\\Muster\\gun.rle");
    ASSERT_TRUE(TakeDroppedPath(drop));
    EXPECT_EQ(drop, "Z:\\tmp\\\xc3\xa9.cells");
    EXPECT_FALSE(TakeDroppedPath(drop));
    HGLOBAL narrow = make(L"a.rle\0", false, sizeof(DROPFILES)), outside = make(L"a.rle\0", true, 4096),
            unterminated = make(L"a.rle", true, sizeof(DROPFILES));
    for (WPARAM forged : {WPARAM{0}, WPARAM{0x1234}, WPARAM{0x7FFF0000}, reinterpret_cast<WPARAM>(narrow),
                          reinterpret_cast<WPARAM>(outside)})
        Send(WM_DROPFILES, forged);
    EXPECT_FALSE(TakeDroppedPath(drop)) << "a forged drop was taken: " << drop;
    GlobalFree(narrow);
    GlobalFree(outside);
    GlobalFree(unterminated);
}
