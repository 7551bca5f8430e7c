// The off-screen buffer behind Cls, Plot and PlotMask. No SDL here: the display shell hands
// over the memory and the colours in the window's own pixel format.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform.h"
#include "shared.h"
#if defined(VECTOR_X86)
#include <immintrin.h>
#endif

static std::uint32_t* pixels;
static std::int32_t bufferWidth, bufferHeight, pitch;
static std::uint32_t white, black;
// Cls only marks the buffer: the frame's PlotMask then writes every pixel once, lit or black,
// instead of clearing 300 KB and going over it again.
static bool clearPending;
// The mask painted since the last Cls. A new buffer can arrive between painting a frame and
// showing it (a full-screen switch or a resize, handled with the key query), and the frame
// is painted into it again rather than shown black.
static const std::uint64_t* paintedMask;
static std::int32_t paintedPitch, paintedColumns, paintedRows;
static void PaintMaskScaled(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t columns, std::int32_t rows);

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
    if (paintedMask != nullptr) PaintMaskScaled(paintedMask, paintedPitch, paintedColumns, paintedRows);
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

// The mask is stored by rows, 64 pixels to a word, as the buffer is: each group of bits
// becomes as many pixels, white or what was there, in one vector of pixels as wide as the
// unit's registers. Generic vector code, but for AVX-512, whose blend takes the bits as they
// are.
template <int bytes> struct Lanes;
template <> struct Lanes<16> { typedef std::uint32_t Pixels __attribute__((vector_size(16))); };
template <> struct Lanes<32> { typedef std::uint32_t Pixels __attribute__((vector_size(32))); };
template <> struct Lanes<64> { typedef std::uint32_t Pixels __attribute__((vector_size(64))); };

template <VectorUnit unit>
[[gnu::always_inline]] static inline void PaintGroup(std::uint32_t bits, std::uint32_t* out, bool overwrite) {
    using Pixels = typename Lanes<VectorBytes(unit)>::Pixels;
    constexpr int lanes = sizeof(Pixels) / 4;
    Pixels laneBits;
    for (int i = 0; i < lanes; ++i) laneBits[i] = 1u << i;
    Pixels lit = (Pixels)(((Pixels{} + bits) & laneBits) == laneBits);
    Pixels base;
    if (overwrite) base = Pixels{} + black;
    else std::memcpy(&base, out, sizeof base);
    Pixels painted = (lit & white) | (~lit & base);
    std::memcpy(out, &painted, sizeof painted);
}

// The pixels of a row past its last whole vector, one at a time from `first`; `out` is there.
[[gnu::always_inline]] static inline void PaintRowEnd(const std::uint64_t* bits, std::int32_t first, std::int32_t width,
                                                      std::uint32_t* out, bool overwrite) {
    for (std::int32_t x = first; x < width; ++x, ++out) {
        if (bits[x >> 6] >> (x & 63) & 1) *out = white;
        else if (overwrite) *out = black;
    }
}

#if defined(VECTOR_X86)
// AVX-512's blend takes 16 bits of the mask as they are.
VECTOR_TARGET_Avx512 static void BlendRowsAvx512(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t width,
                                                 std::int32_t height, bool overwrite) {
    const __m512i whites = _mm512_set1_epi32(static_cast<int>(white)), blacks = _mm512_set1_epi32(static_cast<int>(black));
    const std::int32_t groups = width / 16;
    // A picture far bigger than the caches goes straight to memory: stores that skip the
    // cache need not read each line first, which halves the traffic. They want whole lines.
    const bool stream = overwrite && std::int64_t{height} * pitch * 4 > (std::int64_t{8} << 20) &&
                        reinterpret_cast<std::uintptr_t>(pixels) % 64 == 0 && pitch % 16 == 0;
    for (std::int32_t y = 0; y < height; ++y) {
        const auto* bits = reinterpret_cast<const std::uint16_t*>(mask + static_cast<std::int64_t>(y) * maskPitch);
        std::uint32_t* out = pixels + static_cast<std::int64_t>(y) * pitch;
        for (std::int32_t g = 0; g < groups; ++g, out += 16) {
            __m512i base = overwrite ? blacks : _mm512_loadu_si512(out);
            std::uint16_t group;
            std::memcpy(&group, bits + g, sizeof group);  // little-endian: bits 16g to 16g + 15
            __m512i painted = _mm512_mask_blend_epi32(group, base, whites);
            if (stream) _mm512_stream_si512(reinterpret_cast<__m512i*>(out), painted);
            else _mm512_storeu_si512(out, painted);
        }
        PaintRowEnd(mask + static_cast<std::int64_t>(y) * maskPitch, groups * 16, width, out, overwrite);
    }
    if (stream) _mm_sfence();  // the picture is whole before anyone reads it
}
#endif

template <VectorUnit unit>
[[gnu::always_inline]] static inline void PaintRows(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t width,
                                                    std::int32_t height, bool overwrite) {
#if defined(VECTOR_X86)
    if constexpr (unit == VectorUnit::Avx512) return BlendRowsAvx512(mask, maskPitch, width, height, overwrite);
#endif
    constexpr std::int32_t lanes = VectorBytes(unit) / 4;
    const std::int32_t groups = width / lanes;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint64_t* bits = mask + static_cast<std::int64_t>(y) * maskPitch;
        std::uint32_t* out = pixels + static_cast<std::int64_t>(y) * pitch;
        for (std::int32_t g = 0; g < groups; ++g, out += lanes) {
            std::int32_t first = g * lanes;
            auto group = static_cast<std::uint32_t>(bits[first >> 6] >> (first & 63)) & ((1u << lanes) - 1);
            PaintGroup<unit>(group, out, overwrite);
        }
        PaintRowEnd(bits, groups * lanes, width, out, overwrite);
    }
}

VECTOR_VERSIONS(void, PaintRows,
                (const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height, bool overwrite),
                PaintRows<vectorUnit>(mask, maskPitch, width, height, overwrite))

static void PaintMask(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t columns, std::int32_t rows) {
    std::int32_t width = columns < bufferWidth ? columns : bufferWidth;
    std::int32_t height = rows < bufferHeight ? rows : bufferHeight;
    if (clearPending && (width < bufferWidth || height < bufferHeight)) SettlePixels();
    bool overwrite = clearPending;
    clearPending = false;
    VECTOR_VERSION(PaintRows)(mask, maskPitch, width, height, overwrite);
}

static void PaintMaskScaled(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t columns, std::int32_t rows) {
    PaintMask(mask, maskPitch, columns, rows);
    if (scale > 1) Scale(0, bufferHeight - 1);
}

void PlotMask(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t columns, std::int32_t rows) {
    // Only a mask painted over a clear buffer is the whole frame, to be painted again as it was.
    bool wholeFrame = clearPending;
    PaintMaskScaled(mask, maskPitch, columns, rows);
    paintedMask = wholeFrame ? mask : nullptr;
    paintedPitch = maskPitch;
    paintedColumns = columns;
    paintedRows = rows;
}

void FrameShown() {
    paintedMask = nullptr;
}
