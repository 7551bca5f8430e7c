// The SDL event path of the input layer, which every window system but X11 uses: SDL's own
// key, focus and close events, pushed into SDL's queue under its dummy video driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform.h"
#include "shared.h"
#include "sdl/host.h"
#include "sdl/shell.h"

// The host the program is handed, over SDL's dummy video driver.
static SdlHost host;

class SdlEvents : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("test", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void SetUp() override {
        StartWindowMessages(window, host.input);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    static void Key(Uint32 type, SDL_Keycode key, Uint8 repeat = 0, Uint16 modifiers = KMOD_NONE) {
        SDL_Event event{};
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.keysym.mod = modifiers;
        event.key.windowID = SDL_GetWindowID(window);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void Window(SDL_WindowEventID what) {
        SDL_Event event{};
        event.window.type = SDL_WINDOWEVENT;
        event.window.event = what;
        event.window.windowID = SDL_GetWindowID(window);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        if (what == SDL_WINDOWEVENT_FOCUS_GAINED) focusGainedAt = SDL_GetTicks();
    }
    // SDL stamps a pushed event with its own clock: waits until that clock is past the time
    // after the focus arrives in which a key counts as held through the change (100 ms), so
    // that the next press is a hand's.
    static void PastTheFocusChange() {
        while (SDL_GetTicks() - focusGainedAt <= 100) SDL_Delay(1);
    }
    static inline Uint32 focusGainedAt = 0;

    // Pushed events leave SDL's keyboard state alone; under a real driver SDL keeps it as
    // the keys go. The state is SDL's own array, which it hands out for the whole run.
    static void SdlSeesSpace(bool down) {
        const_cast<Uint8*>(SDL_GetKeyboardState(nullptr))[SDL_SCANCODE_SPACE] = down;
    }

    static inline SDL_Window* window = nullptr;
};

TEST_F(SdlEvents, SpaceIsHeldFromAFreshPressUntilReleaseOrFocusChange) {
    enum Step { Down, Repeat, Up, FocusLost, FocusGained, FocusGainedStillDown, Wait, OtherKey };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool held;
    };
    const Case cases[] = {
        {"press", {Down}, true},
        {"press and auto-repeat", {Down, Repeat, Repeat}, true},
        {"press and release", {Down, Up}, false},
        {"focus lost while held", {Down, FocusLost}, false},
        {"focus gained while held", {Down, FocusGained}, false},
        {"auto-repeat after the focus came back", {Down, FocusLost, FocusGained, Repeat, Repeat}, false},
        {"released and pressed again after focus", {Down, FocusLost, FocusGained, Up, Wait, Down}, true},
        {"still down as the focus came back", {Down, FocusLost, FocusGainedStillDown}, false},
        {"still down as the focus came back, then auto-repeat", {Down, FocusLost, FocusGainedStillDown, Repeat}, false},
        {"still down as the focus came back, released, pressed", {FocusGainedStillDown, Up, Wait, Down}, true},
        {"pressed before the focus arrived", {FocusLost, Down, FocusGained}, false},
        {"auto-repeat taken for a press as the focus came back", {FocusLost, FocusGained, Down}, false},
        {"pressed a moment after the focus came back", {FocusLost, FocusGained, Wait, Down}, true},
        {"pressed before the focus arrived, then auto-repeat", {FocusLost, Down, FocusGained, Repeat}, false},
        {"auto-repeat alone", {Repeat}, false},
        {"another key", {OtherKey}, false},
    };
    for (const Case& c : cases) {
        StartWindowMessages(window, host.input);
        SdlSeesSpace(false);
        Window(SDL_WINDOWEVENT_FOCUS_GAINED);
        PastTheFocusChange();
        for (Step step : c.steps) {
            switch (step) {
            case Down: Key(SDL_KEYDOWN, SDLK_SPACE); break;
            case Repeat: Key(SDL_KEYDOWN, SDLK_SPACE, 1); break;
            case Up: Key(SDL_KEYUP, SDLK_SPACE); break;
            case FocusLost: Window(SDL_WINDOWEVENT_FOCUS_LOST); break;
            case FocusGained: Window(SDL_WINDOWEVENT_FOCUS_GAINED); break;
            // What SDL does as the keyboard comes back with Space down: its keyboard state
            // says so, and it passes the key on as a fresh press.
            case FocusGainedStillDown:
                SdlSeesSpace(true);
                Window(SDL_WINDOWEVENT_FOCUS_GAINED);
                Key(SDL_KEYDOWN, SDLK_SPACE);
                break;
            case Wait: PastTheFocusChange(); break;
            case OtherKey: Key(SDL_KEYDOWN, SDLK_a); break;
            }
        }
        EXPECT_EQ(host.KeyHeld(32), c.held) << c.name;
        EXPECT_EQ(host.KeyHeld(32), c.held) << c.name << ": reading the state must not clear it";
        EXPECT_FALSE(host.TerminateRequested()) << c.name << ": no key but Alt+F4 closes";
    }
}

// The input layer tracks every key by its virtual-key code; only the program knows which
// one it asks about.
TEST_F(SdlEvents, EveryKeyIsTrackedByItsVirtualKeyCode) {
    const std::pair<SDL_Keycode, std::int32_t> cases[] = {
        {SDLK_a, 'A'}, {SDLK_7, '7'}, {SDLK_ESCAPE, 27}, {SDLK_RETURN, 13}, {SDLK_F11, 0x7A}, {SDLK_RIGHT, 0x27},
    };
    Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    PastTheFocusChange();
    for (auto [key, code] : cases) {
        Key(SDL_KEYDOWN, key);
        EXPECT_TRUE(host.KeyHeld(code)) << SDL_GetKeyName(key);
        EXPECT_FALSE(host.KeyHeld(32)) << SDL_GetKeyName(key);
        Key(SDL_KEYUP, key);
        EXPECT_FALSE(host.KeyHeld(code)) << SDL_GetKeyName(key);
    }
}

TEST_F(SdlEvents, CloseBoxQuitAndAltF4AreOneCloseRequestEach) {
    struct Case {
        const char* name;
        void (*send)();
    };
    const Case cases[] = {
        {"close box", [] { Window(SDL_WINDOWEVENT_CLOSE); }},
        {"quit", [] {
             SDL_Event quit{};
             quit.type = SDL_QUIT;
             SDL_PushEvent(&quit);
         }},
        {"left Alt+F4", [] { Key(SDL_KEYDOWN, SDLK_F4, 0, KMOD_LALT); }},
        {"right Alt+F4", [] { Key(SDL_KEYDOWN, SDLK_F4, 0, KMOD_RALT); }},
        {"two close boxes", [] {
             Window(SDL_WINDOWEVENT_CLOSE);
             Window(SDL_WINDOWEVENT_CLOSE);
         }},
    };
    for (const Case& c : cases) {
        c.send();
        EXPECT_TRUE(host.TerminateRequested()) << c.name;
        EXPECT_FALSE(host.TerminateRequested()) << c.name << " is reported once";
    }
    // F4 alone, and Alt released before F4, close nothing.
    Key(SDL_KEYDOWN, SDLK_F4);
    Key(SDL_KEYUP, SDLK_F4, 0, KMOD_LALT);
    EXPECT_FALSE(host.TerminateRequested());
}

// The key-held query handles the pending messages too, so a close seen there is kept for
// the next terminate-request query.
TEST_F(SdlEvents, CloseSeenByTheKeyQueryWaitsForTheTerminateQuery) {
    Window(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(host.KeyHeld(32));
    EXPECT_TRUE(host.TerminateRequested());
}
