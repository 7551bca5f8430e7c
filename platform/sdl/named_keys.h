// The keys that type no character the program reads, as SDL and X11 call them: one table for
// both of the SDL host's ways of hearing the keyboard (SDL's events, and X11's own where the
// extras are built). A key added to the program that types no character is a row here.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>

#include "keys.h"

struct NamedKey {
    std::int32_t code;     // keys.h's
    SDL_Keycode sdl;
    unsigned long keysym;  // X11's, by number: its header is there only with the extras
};
inline constexpr NamedKey namedKeys[] = {
    {keyRight, SDLK_RIGHT, 0xFF53}, {keyLeft, SDLK_LEFT, 0xFF51},       {keyUp, SDLK_UP, 0xFF52},
    {keyDown, SDLK_DOWN, 0xFF54},   {keyDelete, SDLK_DELETE, 0xFFFF},   {keyControl, SDLK_LCTRL, 0xFFE3},
    {keyControl, SDLK_RCTRL, 0xFFE4}, {keyShift, SDLK_LSHIFT, 0xFFE1}, {keyShift, SDLK_RSHIFT, 0xFFE2},
    {keyAlt, SDLK_LALT, 0xFFE9},    {keyAlt, SDLK_RALT, 0xFFEA},     {keyHome, SDLK_HOME, 0xFF50},
    {keyPadPlus, SDLK_KP_PLUS, 0xFFAB}, {keyPadMinus, SDLK_KP_MINUS, 0xFFAD},
};
// F1 to F12 come in a row in both: SDL's from SDLK_F1, X11's from 0xFFBE.
inline constexpr unsigned long keysymF1 = 0xFFBE;
