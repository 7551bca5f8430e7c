// The program's icon, a glider and a block in white cells on black, row by row from the
// top. The window's icon is drawn from these cells, and so are the menu's and the Windows
// program's (data/icons/draw-icons.py reads them here).
#pragma once

inline constexpr int iconSide = 8;
inline constexpr const char* iconCells[iconSide] = {
    "........",
    "..#.....",
    "...#....",
    ".###....",
    "........",
    ".....##.",
    ".....##.",
    "........",
};
