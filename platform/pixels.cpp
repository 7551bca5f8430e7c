// The off-screen buffer behind Cls, Plot and PlotMask. No SDL here: the display shell hands
// over the memory and the colours in the window's own pixel format.
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Rows i and i + 8 interleaved, four times over, turn a 16 x 16 block of bytes on its side.
static inline void Transpose16(__m128i a[16]) {
    __m128i b[16];
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 8; ++i) {
            b[2 * i] = _mm_unpacklo_epi8(a[i], a[i + 8]);
            b[2 * i + 1] = _mm_unpackhi_epi8(a[i], a[i + 8]);
        }
        for (int i = 0; i < 8; ++i) {
            a[2 * i] = _mm_unpacklo_epi8(b[i], b[i + 8]);
            a[2 * i + 1] = _mm_unpackhi_epi8(b[i], b[i + 8]);
        }
    }
}

// Sixteen mask bytes of one row become sixteen pixels: each byte is widened to a 32-bit
// all-ones or all-zeros lane that picks white or the pixel underneath.
static inline void PaintRow(__m128i row, std::uint32_t* out, bool overwrite) {
    const __m128i whites = _mm_set1_epi32(static_cast<int>(white));
    const __m128i blacks = _mm_set1_epi32(static_cast<int>(black));
    __m128i lit = _mm_xor_si128(_mm_cmpeq_epi8(row, _mm_setzero_si128()), _mm_set1_epi8(-1));
    __m128i low = _mm_unpacklo_epi8(lit, lit), high = _mm_unpackhi_epi8(lit, lit);
    __m128i lanes[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low), _mm_unpacklo_epi16(high, high),
                        _mm_unpackhi_epi16(high, high)};
    for (int k = 0; k < 4; ++k) {
        auto* at = reinterpret_cast<__m128i*>(out + 4 * k);
        __m128i base = overwrite ? blacks : _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(lanes[k], whites), _mm_andnot_si128(lanes[k], base)));
    }
}
static constexpr std::int32_t tile = 16;
#else
static constexpr std::int32_t tile = 0x7FFFFFFF;  // no vector path: the pixel-by-pixel loop does it all
#endif

// The grid is stored by columns and the buffer by rows, so the mask is turned over in
// 16 x 16 blocks that stay in registers; the ragged edges, if any, go one pixel at a time.
WIDE_KERNEL void PlotMask(const std::uint8_t* mask, std::int32_t columns, std::int32_t rows) {
    std::int32_t width = columns < bufferWidth ? columns : bufferWidth;
    std::int32_t height = rows < bufferHeight ? rows : bufferHeight;
    if (clearPending && (width < bufferWidth || height < bufferHeight)) SettlePixels();
    bool overwrite = clearPending;
    clearPending = false;

    std::int32_t blockWidth = width / tile * tile, blockHeight = height / tile * tile;
#if defined(__SSE2__)
    for (std::int32_t y = 0; y < blockHeight; y += tile) {
        for (std::int32_t x = 0; x < blockWidth; x += tile) {
            __m128i block[tile];
            for (int i = 0; i < tile; ++i)
                block[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + (x + i) * rows + y));
            Transpose16(block);
            for (int i = 0; i < tile; ++i) PaintRow(block[i], pixels + (y + i) * pitch + x, overwrite);
        }
    }
#endif
    for (std::int32_t y = 0; y < height; ++y) {
        std::int32_t from = y < blockHeight ? blockWidth : 0;
        for (std::int32_t x = from; x < width; ++x) {
            std::uint32_t& out = pixels[y * pitch + x];
            if (mask[x * rows + y] != 0) out = white;
            else if (overwrite) out = black;
        }
    }
}
