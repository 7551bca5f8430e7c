// The off-screen buffer behind Cls, Plot and PlotMask. No SDL here: the display shell hands
// over the memory and the colours in the window's own pixel format.
#if defined(__SSE2__)
#include <immintrin.h>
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
    // Clipped while still floats: turning a huge or NaN coordinate into an integer is undefined.
    if (!(x >= 0.0f && x < static_cast<float>(bufferWidth) && y >= 0.0f && y < static_cast<float>(bufferHeight))) return;
    pixels[static_cast<std::int32_t>(y) * pitch + static_cast<std::int32_t>(x)] = white;
}

#if defined(__SSE2__)
// Loads the 16 x 16 block of the mask whose first column starts at `corner` and turns it on
// its side: rows i and i + 8 interleaved, four times over, make columns into rows.
[[gnu::always_inline]] static inline void TurnBlock(const std::uint8_t* corner, std::int32_t rows, __m128i a[16]) {
    for (int i = 0; i < 16; ++i) a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(corner + i * rows));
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

// Painting a turned block widens each mask byte to a 32-bit pixel, white or what was there.
// That widening is most of the drawing pass, and it is one instruction per 16 pixels with
// AVX-512 against a dozen with SSE2, so the widest the processor has is chosen at start-up.
// Each painter turns its block itself, so the block stays in registers throughout.
using PaintTile = void(const std::uint8_t* corner, std::int32_t rows, std::uint32_t* out, bool overwrite);

static void PaintTileSse2(const std::uint8_t* corner, std::int32_t rows, std::uint32_t* out, bool overwrite) {
    __m128i block[16];
    TurnBlock(corner, rows, block);
    const __m128i whites = _mm_set1_epi32(static_cast<int>(white));
    const __m128i blacks = _mm_set1_epi32(static_cast<int>(black));
    for (int i = 0; i < 16; ++i, out += pitch) {
        __m128i lit = _mm_xor_si128(_mm_cmpeq_epi8(block[i], _mm_setzero_si128()), _mm_set1_epi8(-1));
        __m128i low = _mm_unpacklo_epi8(lit, lit), high = _mm_unpackhi_epi8(lit, lit);
        __m128i lanes[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                            _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
        for (int k = 0; k < 4; ++k) {
            auto* at = reinterpret_cast<__m128i*>(out + 4 * k);
            __m128i base = overwrite ? blacks : _mm_loadu_si128(at);
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(lanes[k], whites), _mm_andnot_si128(lanes[k], base)));
        }
    }
}

__attribute__((target("avx2"))) static void PaintTileAvx2(const std::uint8_t* corner, std::int32_t rows,
                                                         std::uint32_t* out, bool overwrite) {
    __m128i block[16];
    TurnBlock(corner, rows, block);
    const __m256i whites = _mm256_set1_epi32(static_cast<int>(white));
    const __m256i blacks = _mm256_set1_epi32(static_cast<int>(black));
    for (int i = 0; i < 16; ++i, out += pitch) {
        __m256i halves[2] = {_mm256_cvtepu8_epi32(block[i]), _mm256_cvtepu8_epi32(_mm_srli_si128(block[i], 8))};
        for (int k = 0; k < 2; ++k) {
            auto* at = reinterpret_cast<__m256i*>(out + 8 * k);
            __m256i base = overwrite ? blacks : _mm256_loadu_si256(at);
            __m256i dead = _mm256_cmpeq_epi32(halves[k], _mm256_setzero_si256());
            _mm256_storeu_si256(at, _mm256_blendv_epi8(whites, base, dead));
        }
    }
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) static void PaintTileAvx512(const std::uint8_t* corner,
                                                                                  std::int32_t rows, std::uint32_t* out,
                                                                                  bool overwrite) {
    __m128i block[16];
    TurnBlock(corner, rows, block);
    const __m512i whites = _mm512_set1_epi32(static_cast<int>(white));
    const __m512i blacks = _mm512_set1_epi32(static_cast<int>(black));
    for (int i = 0; i < 16; ++i, out += pitch) {
        __m512i base = overwrite ? blacks : _mm512_loadu_si512(out);
        _mm512_storeu_si512(out, _mm512_mask_mov_epi32(base, _mm_test_epi8_mask(block[i], block[i]), whites));
    }
}

static PaintTile* PainterFor(VectorUnit unit) {
    return unit == VectorUnit::Avx512 ? PaintTileAvx512 : unit == VectorUnit::Avx2 ? PaintTileAvx2 : PaintTileSse2;
}

static PaintTile* paintTile = PainterFor(WidestVectorUnit());

void UsePixelPainter(VectorUnit unit) {
    paintTile = PainterFor(unit);
}
static constexpr std::int32_t tile = 16;
#else
void UsePixelPainter(VectorUnit) {}
static constexpr std::int32_t tile = 0x7FFFFFFF;  // no vector path: the pixel-by-pixel loop does it all
#endif

// The grid is stored by columns and the buffer by rows, so the mask is turned over in
// 16 x 16 blocks that stay in registers; the ragged edges, if any, go one pixel at a time.
void PlotMask(const std::uint8_t* mask, std::int32_t columns, std::int32_t rows) {
    std::int32_t width = columns < bufferWidth ? columns : bufferWidth;
    std::int32_t height = rows < bufferHeight ? rows : bufferHeight;
    if (clearPending && (width < bufferWidth || height < bufferHeight)) SettlePixels();
    bool overwrite = clearPending;
    clearPending = false;

    std::int32_t blockWidth = width / tile * tile, blockHeight = height / tile * tile;
#if defined(__SSE2__)
    for (std::int32_t y = 0; y < blockHeight; y += tile) {
        for (std::int32_t x = 0; x < blockWidth; x += tile) {
            paintTile(mask + x * rows + y, rows, pixels + y * pitch + x, overwrite);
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
