// The keys, by the virtual-key codes of Windows, whatever a host calls them: the one list
// that the program and every host go by. A letter's or a digit's code is its character in
// capitals ('P', '0'); the others are named here.
#pragma once

#include <cstdint>

inline constexpr std::int32_t keyBackspace = 0x08, keyTab = 0x09, keyEnter = 0x0D, keyShift = 0x10, keyControl = 0x11,
                              keyAlt = 0x12, keyEscape = 0x1B, keySpace = 0x20, keyHome = 0x24, keyLeft = 0x25, keyUp = 0x26,
                              keyRight = 0x27, keyDown = 0x28, keyDelete = 0x2E, keyF1 = 0x70, keyF4 = 0x73,
                              keyF11 = 0x7A, keyF12 = 0x7B, keySlash = 0xBF,
                              keyOpenBracket = 0xDB, keyCloseBracket = 0xDD,
                              // '=' with '+' over it on most keyboards, and '+' where it has a key
                              // of its own; '-', ',' and '.'; the keypad's + and -.
                              keyPlus = 0xBB, keyComma = 0xBC, keyMinus = 0xBD, keyPeriod = 0xBE,
                              keyPadPlus = 0x6B, keyPadMinus = 0x6D;

// A letter or a function key pressed while Ctrl is down is a press of its code plus
// controlKey, and not of the key alone: Ctrl+S is not S.
inline constexpr std::int32_t controlKey = 0x100;
constexpr std::int32_t WithControl(std::int32_t key) {
    return key | controlKey;
}
// Every code a key or its Ctrl form can have.
inline constexpr std::int32_t keyCodeCount = 2 * controlKey;

// The modifiers held as a key went down.
inline constexpr std::uint32_t shiftHeld = 1, controlHeld = 2, altHeld = 4;

// The code of the key that types `character` unshifted, or 0 for one given no code here.
constexpr std::int32_t VirtualKeyOfCharacter(std::uint32_t character) {
    if (character >= 'a' && character <= 'z') return static_cast<std::int32_t>(character - 'a' + 'A');
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9')) return static_cast<std::int32_t>(character);
    switch (character) {
    case '\b': return keyBackspace;
    case '\t': return keyTab;
    case '\r': return keyEnter;
    case 0x1B: return keyEscape;
    case ' ': return keySpace;
    case '/': return keySlash;  // with Shift, '?' on most keyboards
    case '=':
    case '+': return keyPlus;
    case '-': return keyMinus;
    case ',': return keyComma;
    case '.': return keyPeriod;
    case '[': return keyOpenBracket;
    case ']': return keyCloseBracket;
    default: return 0;
    }
}
