// The off-screen buffer behind Cls, Plot and PlotMask. No SDL here: the display shell hands
// over the memory and the colours in the window's own pixel format.
#include <algorithm>
#include <cstring>
#include <vector>

#include "shared.h"
#if defined(VECTOR_X86)
#include <immintrin.h>
#endif
#include "platform.h"

static std::uint32_t* pixels;
static std::int32_t bufferWidth, bufferHeight, pitch;
static std::uint32_t white, black;
// Cls only marks the buffer: the frame's PlotMask then writes every pixel once, lit or black,
// instead of clearing 300 KB and going over it again.
static bool clearPending;
// The mask painted since the last Cls. A new buffer can arrive between painting a frame and
// showing it (a full-screen switch or a resize, handled with the key query), and the frame
// is painted into it again rather than shown black.
static const std::uint8_t* paintedMask;
static std::int32_t paintedColumns, paintedRows;
static void PaintMaskScaled(const std::uint8_t* mask, std::int32_t columns, std::int32_t rows);

// Scaled, the painters draw the picture at its own size into `picture`, which is as many
// pixels as the buffer shows whole or in part, and Scale blows it up into the buffer. It is
// allocated when the buffer is attached, never while frames run.
static std::int32_t scale = 1;
static std::vector<std::uint32_t> picture;
static std::uint32_t* output;
static std::int32_t outputWidth, outputHeight, outputPitch;

void AttachPixels(std::uint32_t* memory, std::int32_t width, std::int32_t height, std::int32_t pitchPixels,
                  std::uint32_t whiteColour, std::uint32_t blackColour, std::int32_t scaleBy) {
    white = whiteColour;
    black = blackColour;
    scale = scaleBy > 1 ? scaleBy : 1;
    output = memory;
    outputWidth = width;
    outputHeight = height;
    outputPitch = pitchPixels;
    if (scale == 1) {
        pixels = memory;
        bufferWidth = width;
        bufferHeight = height;
        pitch = pitchPixels;
    } else {
        bufferWidth = (width + scale - 1) / scale;
        bufferHeight = (height + scale - 1) / scale;
        pitch = bufferWidth;
        picture.assign(static_cast<std::size_t>(bufferWidth) * static_cast<std::size_t>(bufferHeight), blackColour);
        pixels = picture.data();
    }
    clearPending = true;
    if (paintedMask != nullptr) PaintMaskScaled(paintedMask, paintedColumns, paintedRows);
}

void DisplayCells(std::int32_t& columns, std::int32_t& rows) {
    columns = outputWidth / scale;
    rows = outputHeight / scale;
}

// Runs of a scale known when compiling, which the compilers turn into shuffles and wide
// stores; the larger scales write runs long enough to be quick as they are.
template <std::int32_t runLength>
static void Widen(const std::uint32_t* from, std::int32_t count, std::uint32_t* to) {
    for (std::int32_t x = 0; x < count; ++x)
        for (std::int32_t k = 0; k < runLength; ++k) to[x * runLength + k] = from[x];
}

static void WidenRow(const std::uint32_t* from, std::uint32_t* to) {
    std::int32_t whole = outputWidth / scale;  // the last run may be cut where the buffer ends
    switch (scale) {
    case 2: Widen<2>(from, whole, to); break;
    case 3: Widen<3>(from, whole, to); break;
    case 4: Widen<4>(from, whole, to); break;
    default:
        for (std::int32_t x = 0; x < whole; ++x) std::fill_n(to + x * scale, scale, from[x]);
        break;
    }
    if (whole < bufferWidth) std::fill_n(to + whole * scale, outputWidth - whole * scale, from[whole]);
}

// Each row of the picture widened once into runs of `scale` pixels, and the widened row
// copied into the rows below it: every output pixel is written once, and most of them by a
// plain copy.
static void Scale(std::int32_t firstRow, std::int32_t lastRow) {
    for (std::int32_t y = firstRow; y <= lastRow; ++y) {
        std::int32_t top = y * scale, bottom = std::min(top + scale, outputHeight);
        std::uint32_t* first = output + top * outputPitch;
        WidenRow(pixels + y * pitch, first);
        for (std::int32_t row = top + 1; row < bottom; ++row)
            std::memcpy(output + row * outputPitch, first, static_cast<std::size_t>(outputWidth) * sizeof *first);
    }
}

void Cls() {
    clearPending = true;
    paintedMask = nullptr;
}

void SettlePixels() {
    if (!clearPending) return;
    for (std::int32_t y = 0; y < bufferHeight; ++y) {
        std::uint32_t* row = pixels + y * pitch;
        for (std::int32_t x = 0; x < bufferWidth; ++x) row[x] = black;
    }
    clearPending = false;
    if (scale > 1) Scale(0, bufferHeight - 1);
}

void Plot(float x, float y) {
    SettlePixels();
    paintedMask = nullptr;  // the frame is no longer one mask
    // Clipped while still floats: turning a huge or NaN coordinate into an integer is undefined.
    if (!(x >= 0.0f && x < static_cast<float>(bufferWidth) && y >= 0.0f && y < static_cast<float>(bufferHeight))) return;
    auto row = static_cast<std::int32_t>(y);
    pixels[row * pitch + static_cast<std::int32_t>(x)] = white;
    if (scale > 1) Scale(row, row);
}

// The grid is stored by columns and the buffer by rows, so the mask is turned over in
// 16 x 16 blocks that stay in registers. Painting a turned block widens each mask byte to a
// 32-bit pixel, white or what was there.
static constexpr std::int32_t tile = 16;

template <typename Bytes>
[[gnu::always_inline]] static inline void LoadBlock(const std::uint8_t* corner, std::int32_t rows, Bytes a[16]) {
    for (int i = 0; i < 16; ++i) std::memcpy(&a[i], corner + i * rows, sizeof a[i]);
}

#if defined(VECTOR_X86)
// Rows i and i + 8 interleaved, four times over, make columns into rows.
[[gnu::always_inline]] static inline void TurnBlock(const std::uint8_t* corner, std::int32_t rows, __m128i a[16]) {
    LoadBlock(corner, rows, a);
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

// The widening is most of the drawing pass: one instruction per 16 pixels with AVX-512
// against a dozen with SSE2. Intrinsics here, because the compilers do not find these
// instructions in generic vector code.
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

VECTOR_TARGET_Avx2 static void PaintTileAvx2(const std::uint8_t* corner, std::int32_t rows, std::uint32_t* out,
                                             bool overwrite) {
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

VECTOR_TARGET_Avx512 static void PaintTileAvx512(const std::uint8_t* corner, std::int32_t rows, std::uint32_t* out,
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
#else
// Generic vector code for every other processor: the same interleaving as the unpack (x86)
// or zip (NEON) instructions it compiles to.
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::int8_t Lit4 __attribute__((vector_size(4)));
typedef std::uint32_t Pixels4 __attribute__((vector_size(16)));
typedef std::int32_t Wide4 __attribute__((vector_size(16)));

[[gnu::always_inline]] static inline void TurnBlock(const std::uint8_t* corner, std::int32_t rows, Bytes16 a[16]) {
    LoadBlock(corner, rows, a);
    Bytes16 b[16];
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 8; ++i) {
            b[2 * i] = __builtin_shufflevector(a[i], a[i + 8], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            b[2 * i + 1] =
                __builtin_shufflevector(a[i], a[i + 8], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        }
        for (int i = 0; i < 8; ++i) {
            a[2 * i] = __builtin_shufflevector(b[i], b[i + 8], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            a[2 * i + 1] =
                __builtin_shufflevector(b[i], b[i + 8], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        }
    }
}

// Four pixels from four lit bytes: each all ones or all zeros, widened by sign.
template <int first>
[[gnu::always_inline]] static inline void PaintFour(Bytes16 lit, std::uint32_t* out, bool overwrite) {
    Lit4 part = (Lit4)__builtin_shufflevector(lit, lit, first, first + 1, first + 2, first + 3);
    Pixels4 mask = (Pixels4)__builtin_convertvector(part, Wide4);
    Pixels4 base;
    if (overwrite) base = Pixels4{} + black;
    else std::memcpy(&base, out + first, sizeof base);
    Pixels4 painted = (mask & white) | (~mask & base);
    std::memcpy(out + first, &painted, sizeof painted);
}

static void PaintTilePortable(const std::uint8_t* corner, std::int32_t rows, std::uint32_t* out, bool overwrite) {
    Bytes16 block[16];
    TurnBlock(corner, rows, block);
    for (int i = 0; i < 16; ++i, out += pitch) {
        Bytes16 lit = (Bytes16)(block[i] != 0);
        PaintFour<0>(lit, out, overwrite);
        PaintFour<4>(lit, out, overwrite);
        PaintFour<8>(lit, out, overwrite);
        PaintFour<12>(lit, out, overwrite);
    }
}
#endif

template <VectorUnit unit>
[[gnu::always_inline]] static inline void PaintTile(const std::uint8_t* corner, std::int32_t rows, std::uint32_t* out,
                                                    bool overwrite) {
#if defined(VECTOR_X86)
    if constexpr (unit == VectorUnit::Avx512) return PaintTileAvx512(corner, rows, out, overwrite);
    if constexpr (unit == VectorUnit::Avx2) return PaintTileAvx2(corner, rows, out, overwrite);
    PaintTileSse2(corner, rows, out, overwrite);
#else
    PaintTilePortable(corner, rows, out, overwrite);
#endif
}

template <VectorUnit unit>
[[gnu::always_inline]] static inline void PaintTiles(const std::uint8_t* mask, std::int32_t rows, std::int32_t width,
                                                     std::int32_t height, bool overwrite) {
    for (std::int32_t y = 0; y < height; y += tile)
        for (std::int32_t x = 0; x < width; x += tile) PaintTile<unit>(mask + x * rows + y, rows, pixels + y * pitch + x, overwrite);
}

VECTOR_VERSIONS(void, PaintTiles,
                (const std::uint8_t* mask, std::int32_t rows, std::int32_t width, std::int32_t height, bool overwrite),
                PaintTiles<vectorUnit>(mask, rows, width, height, overwrite))

// Whole blocks go through the unit's painter; the ragged edges, if any, one pixel at a time.
static void PaintMask(const std::uint8_t* mask, std::int32_t columns, std::int32_t rows) {
    std::int32_t width = columns < bufferWidth ? columns : bufferWidth;
    std::int32_t height = rows < bufferHeight ? rows : bufferHeight;
    if (clearPending && (width < bufferWidth || height < bufferHeight)) SettlePixels();
    bool overwrite = clearPending;
    clearPending = false;

    std::int32_t blockWidth = width / tile * tile, blockHeight = height / tile * tile;
    VECTOR_VERSION(PaintTiles)(mask, rows, blockWidth, blockHeight, overwrite);
    for (std::int32_t y = 0; y < height; ++y) {
        std::int32_t from = y < blockHeight ? blockWidth : 0;
        for (std::int32_t x = from; x < width; ++x) {
            std::uint32_t& out = pixels[y * pitch + x];
            if (mask[x * rows + y] != 0) out = white;
            else if (overwrite) out = black;
        }
    }
}

static void PaintMaskScaled(const std::uint8_t* mask, std::int32_t columns, std::int32_t rows) {
    PaintMask(mask, columns, rows);
    if (scale > 1) Scale(0, bufferHeight - 1);
}

void PlotMask(const std::uint8_t* mask, std::int32_t columns, std::int32_t rows) {
    // Only a mask painted over a clear buffer is the whole frame, to be painted again as it was.
    bool wholeFrame = clearPending;
    PaintMaskScaled(mask, columns, rows);
    paintedMask = wholeFrame ? mask : nullptr;
    paintedColumns = columns;
    paintedRows = rows;
}

void FrameShown() {
    paintedMask = nullptr;
}
