// The off-screen buffer behind Cls, Plot and PlotMask. No SDL here: the display shell hands
// over the memory and the colours in the window's own pixel format.
#include <cmath>
#include <cstring>

#include "parts.h"
#include "platform.h"

static std::uint32_t* pixels;
static std::int32_t bufferWidth, bufferHeight, pitch;
static std::uint32_t white, black;
// Cls only marks the buffer: the frame's PlotMask then writes every pixel once, lit or black,
// instead of clearing 300 KB and going over it again.
static bool clearPending;

void AttachPixels(std::uint32_t* memory, std::int32_t width, std::int32_t height, std::int32_t pitchPixels,
                  std::uint32_t whiteColour, std::uint32_t blackColour) {
    pixels = memory;
    bufferWidth = width;
    bufferHeight = height;
    pitch = pitchPixels;
    white = whiteColour;
    black = blackColour;
    clearPending = true;
}

void Cls() {
    clearPending = true;
}

void SettlePixels() {
    if (!clearPending) return;
    for (std::int32_t y = 0; y < bufferHeight; ++y) {
        std::uint32_t* row = pixels + y * pitch;
        for (std::int32_t x = 0; x < bufferWidth; ++x) row[x] = black;
    }
    clearPending = false;
}

void Plot(float x, float y) {
    SettlePixels();
    auto column = static_cast<std::int32_t>(std::floor(x));
    auto row = static_cast<std::int32_t>(std::floor(y));
    if (column < 0 || column >= bufferWidth || row < 0 || row >= bufferHeight) return;
    pixels[row * pitch + column] = white;
}

typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::uint32_t Words16 __attribute__((vector_size(64)));

// Rows i and i + 8 interleaved, four times over, turn a 16 x 16 block of bytes on its side.
static inline void Transpose16(Bytes16 block[16]) {
    for (int round = 0; round < 4; ++round) {
        Bytes16 mixed[16];
        for (int i = 0; i < 8; ++i) {
            mixed[2 * i] = __builtin_shufflevector(block[i], block[i + 8], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5,
                                                   21, 6, 22, 7, 23);
            mixed[2 * i + 1] = __builtin_shufflevector(block[i], block[i + 8], 8, 24, 9, 25, 10, 26, 11, 27, 12,
                                                       28, 13, 29, 14, 30, 15, 31);
        }
        for (int i = 0; i < 16; ++i) block[i] = mixed[i];
    }
}

// The grid is stored by columns and the buffer by rows, so the mask is turned over in
// 16 x 16 blocks that stay in registers; the ragged edges, if any, go one pixel at a time.
WIDE_KERNEL void PlotMask(const std::uint8_t* mask, std::int32_t columns, std::int32_t rows) {
    std::int32_t width = columns < bufferWidth ? columns : bufferWidth;
    std::int32_t height = rows < bufferHeight ? rows : bufferHeight;
    if (clearPending && (width < bufferWidth || height < bufferHeight)) SettlePixels();
    bool overwrite = clearPending;
    clearPending = false;

    Words16 whites = white - Words16{};
    Words16 blacks = black - Words16{};
    std::int32_t blockWidth = width - width % 16, blockHeight = height - height % 16;
    for (std::int32_t y = 0; y < blockHeight; y += 16) {
        for (std::int32_t x = 0; x < blockWidth; x += 16) {
            Bytes16 block[16];
            for (int i = 0; i < 16; ++i) std::memcpy(&block[i], mask + (x + i) * rows + y, 16);
            Transpose16(block);
            for (int i = 0; i < 16; ++i) {
                std::uint32_t* out = pixels + (y + i) * pitch + x;
                Words16 base = blacks;
                if (!overwrite) std::memcpy(&base, out, sizeof base);
                Words16 lit = __builtin_convertvector(block[i], Words16) != 0;
                Words16 colours = (whites & lit) | (base & ~lit);
                std::memcpy(out, &colours, sizeof colours);
            }
        }
    }
    for (std::int32_t y = 0; y < height; ++y) {
        std::int32_t from = y < blockHeight ? blockWidth : 0;
        for (std::int32_t x = from; x < width; ++x) {
            std::uint32_t& out = pixels[y * pitch + x];
            if (mask[x * rows + y] != 0) out = white;
            else if (overwrite) out = black;
        }
    }
}
