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
// What was painted since the last Cls. A new buffer can arrive between painting a frame and
// showing it (a full-screen switch or a resize, handled with the key query), and the frame
// is painted into it again rather than shown black.
struct OverlayImage {
    const std::uint64_t* bits;
    std::int32_t pitch, width, height, left, top;
    std::uint32_t ink, paper;
};
static struct PaintedFrame {
    const std::uint64_t* mask = nullptr;
    std::int32_t pitch = 0, columns = 0, rows = 0;
    const std::uint64_t* planes = nullptr;  // with a palette, the mask's cells are shaded
    std::int64_t planeWords = 0;
    const std::uint32_t* palette = nullptr;
    OverlayImage overlayImage{};
} painted;
static std::uint32_t shadePalette[16];
// The last overlay's corner, which the cells of the next whole frame leave to the next one:
// painted twice otherwise, it would cost as much again. Until the overlay comes, the cells
// there are owed (cornerPending), and paid when the frame settles.
static std::int32_t coveredWidth, coveredHeight;
static bool cornerPending;
static void PaintCorner();
static void PaintFrame();
static void PaintOverlay();

// Where the buffer's format keeps red, green and blue; the alpha bits are black's.
static int redShift = 16, greenShift = 8, blueShift = 0;

void SetPixelFormat(int red, int green, int blue) {
    redShift = red;
    greenShift = green;
    blueShift = blue;
}

static std::uint32_t InBufferFormat(std::uint32_t rgb) {
    return black | (rgb >> 16 & 0xFF) << redShift | (rgb >> 8 & 0xFF) << greenShift | (rgb & 0xFF) << blueShift;
}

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
    if (painted.mask != nullptr) PaintFrame();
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
    painted = PaintedFrame{};
}

void SettlePixels() {
    PaintCorner();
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
    painted = PaintedFrame{};  // the frame is no longer one mask
    // Clipped while still floats: turning a huge or NaN coordinate into an integer is undefined.
    if (!(x >= 0.0f && x < static_cast<float>(bufferWidth) && y >= 0.0f && y < static_cast<float>(bufferHeight))) return;
    auto row = static_cast<std::int32_t>(y);
    pixels[row * pitch + static_cast<std::int32_t>(x)] = white;
    if (scale > 1) Scale(row, row);
}

// A target for the painters: rows of pixels and the two colours a bit chooses between.
struct Canvas {
    std::uint32_t* pixels;
    std::int32_t pitch;
    std::uint32_t on, off;
};

// The mask is stored by rows, 64 pixels to a word, as the buffer is: each group of bits
// becomes as many pixels, `on` or what was there (`off` when overwriting), in one vector of
// pixels as wide as the unit's registers. Generic vector code, but for AVX-512, whose blend
// takes the bits as they are.
template <int bytes> struct Lanes;
template <> struct Lanes<16> { typedef std::uint32_t Pixels __attribute__((vector_size(16))); };
template <> struct Lanes<32> { typedef std::uint32_t Pixels __attribute__((vector_size(32))); };
template <> struct Lanes<64> { typedef std::uint32_t Pixels __attribute__((vector_size(64))); };

// Each lane all ones where bit `lane` of `bits` is set.
template <typename Pixels>
[[gnu::always_inline]] static inline Pixels LanesOf(std::uint32_t bits) {
    constexpr int lanes = sizeof(Pixels) / 4;
    Pixels laneBits;
    for (int i = 0; i < lanes; ++i) laneBits[i] = 1u << i;
    return (Pixels)(((Pixels{} + bits) & laneBits) == laneBits);
}

template <typename Pixels>
[[gnu::always_inline]] static inline void PaintGroup(std::uint32_t bits, std::uint32_t* out, bool overwrite, Pixels ons,
                                                     Pixels offs) {
    Pixels lit = LanesOf<Pixels>(bits);
    Pixels base = offs;
    if (!overwrite) std::memcpy(&base, out, sizeof base);
    Pixels painted = (lit & ons) | (~lit & base);
    std::memcpy(out, &painted, sizeof painted);
}

// The pixels of a row past its last whole vector, one at a time from `first`; `out` is there.
[[gnu::always_inline]] static inline void PaintRowEnd(const std::uint64_t* bits, std::int32_t first, std::int32_t width,
                                                      std::uint32_t* out, bool overwrite, const Canvas& canvas) {
    for (std::int32_t x = first; x < width; ++x, ++out) {
        if (bits[x >> 6] >> (x & 63) & 1) *out = canvas.on;
        else if (overwrite) *out = canvas.off;
    }
}

#if defined(VECTOR_X86)
// 16 bits of a row from bit `first` on; `first` is a multiple of 16.
static inline std::uint16_t Bits16(const std::uint64_t* row, std::int32_t first) {
    return static_cast<std::uint16_t>(row[first >> 6] >> (first & 63));
}

// A picture far bigger than the caches goes straight to memory: stores that skip the cache
// need not read each line first, which halves the traffic. They want whole lines.
static bool Streams(const Canvas& canvas, std::int32_t height) {
    return std::int64_t{height} * canvas.pitch * 4 > (std::int64_t{8} << 20) &&
           reinterpret_cast<std::uintptr_t>(canvas.pixels) % 64 == 0 && canvas.pitch % 16 == 0;
}

VECTOR_TARGET_Avx512 static inline void Store16(std::uint32_t* out, __m512i painted, bool stream) {
    if (stream) _mm512_stream_si512(reinterpret_cast<__m512i*>(out), painted);
    else _mm512_storeu_si512(out, painted);
}

// AVX-512's blend takes 16 bits of the mask as they are.
VECTOR_TARGET_Avx512 static void BlendRowsAvx512(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t first,
                                                 std::int32_t width, std::int32_t height, bool overwrite,
                                                 const Canvas& canvas) {
    const __m512i ons = _mm512_set1_epi32(static_cast<int>(canvas.on)), offs = _mm512_set1_epi32(static_cast<int>(canvas.off));
    const std::int32_t groups = width / 16;
    const bool stream = overwrite && Streams(canvas, height);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint64_t* bits = mask + static_cast<std::int64_t>(y) * maskPitch;
        std::uint32_t* out = canvas.pixels + static_cast<std::int64_t>(y) * canvas.pitch + first;
        for (std::int32_t g = first / 16; g < groups; ++g, out += 16) {
            __m512i base = overwrite ? offs : _mm512_loadu_si512(out);
            Store16(out, _mm512_mask_blend_epi32(Bits16(bits, g * 16), base, ons), stream);
        }
        PaintRowEnd(bits, groups * 16, width, out, overwrite, canvas);
    }
    if (stream) _mm_sfence();  // the picture is whole before anyone reads it
}
#endif

// From column `first`, a multiple of 16, to `width`.
template <VectorUnit unit>
[[gnu::always_inline]] static inline void PaintRows(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t first,
                                                    std::int32_t width, std::int32_t height, bool overwrite,
                                                    const Canvas& canvas) {
#if defined(VECTOR_X86)
    if constexpr (unit == VectorUnit::Avx512)
        return BlendRowsAvx512(mask, maskPitch, first, width, height, overwrite, canvas);
#endif
    constexpr std::int32_t lanes = VectorBytes(unit) / 4;
    const std::int32_t groups = width / lanes;
    // Held apart from the canvas, which the stores could otherwise be changing.
    using Pixels = typename Lanes<VectorBytes(unit)>::Pixels;
    const Pixels ons = Pixels{} + canvas.on, offs = Pixels{} + canvas.off;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint64_t* bits = mask + static_cast<std::int64_t>(y) * maskPitch;
        std::uint32_t* out = canvas.pixels + static_cast<std::int64_t>(y) * canvas.pitch + first;
        for (std::int32_t g = first / lanes; g < groups; ++g, out += lanes) {
            std::int32_t first = g * lanes;
            auto group = static_cast<std::uint32_t>(bits[first >> 6] >> (first & 63)) & ((1u << lanes) - 1);
            PaintGroup(group, out, overwrite, ons, offs);
        }
        PaintRowEnd(bits, groups * lanes, width, out, overwrite, canvas);
    }
}

VECTOR_VERSIONS(void, PaintRows,
                (const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t first, std::int32_t width,
                 std::int32_t height, bool overwrite, const Canvas& canvas),
                PaintRows<vectorUnit>(mask, maskPitch, first, width, height, overwrite, canvas))

// Shaded cells: each pixel's colour is palette[its four plane bits], every pixel written, as
// at a Cls.
struct Shades {
    const std::uint64_t* planes;
    std::int64_t planeWords;
    const std::uint32_t* palette;  // 16 colours in the buffer's format
};

[[gnu::always_inline]] static inline std::uint32_t ShadeOf(const Shades& shades, std::int64_t offset, std::int32_t x) {
    std::uint32_t index = 0;
    for (int k = 0; k < 4; ++k) index |= (shades.planes[k * shades.planeWords + offset + (x >> 6)] >> (x & 63) & 1) << k;
    return index;
}

#if defined(VECTOR_X86)
// 32 pixels at a time: each plane's 32 bits spread to a byte a pixel and summed into the
// shades, then each byte of the colours looked up in 16-entry tables by byte shuffles and the
// four bytes woven back into pixels. AVX-512 runs it too.
VECTOR_TARGET_Avx2 static void ShadeRowsByShuffles(std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                                                   const Shades& shades, const Canvas& canvas) {
    __m256i byteOf[4];  // byte k of every palette colour, in both halves
    for (int k = 0; k < 4; ++k) {
        alignas(16) std::uint8_t table[16];
        for (int i = 0; i < 16; ++i) table[i] = static_cast<std::uint8_t>(shades.palette[i] >> (8 * k));
        byteOf[k] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
    }
    // Byte j of the result takes byte j / 8 of the word, and tests bit j % 8 of it.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3,
                                            3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    const std::int32_t groups = width / 32;
    const bool stream = Streams(canvas, height);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int64_t offset = static_cast<std::int64_t>(y) * maskPitch;
        std::uint32_t* out = canvas.pixels + static_cast<std::int64_t>(y) * canvas.pitch;
        for (std::int32_t g = 0; g < groups; ++g, out += 32) {
            __m256i shade = _mm256_setzero_si256();
            for (int k = 0; k < 4; ++k) {
                std::uint32_t word;
                std::memcpy(&word, reinterpret_cast<const std::uint32_t*>(shades.planes + k * shades.planeWords + offset) + g,
                            sizeof word);
                __m256i bits = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(word)), spread);
                __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(bits, bit), bit);
                shade = _mm256_or_si256(shade, _mm256_and_si256(set, _mm256_set1_epi8(static_cast<char>(1 << k))));
            }
            __m256i b0 = _mm256_shuffle_epi8(byteOf[0], shade), b1 = _mm256_shuffle_epi8(byteOf[1], shade);
            __m256i b2 = _mm256_shuffle_epi8(byteOf[2], shade), b3 = _mm256_shuffle_epi8(byteOf[3], shade);
            __m256i low01 = _mm256_unpacklo_epi8(b0, b1), high01 = _mm256_unpackhi_epi8(b0, b1);
            __m256i low23 = _mm256_unpacklo_epi8(b2, b3), high23 = _mm256_unpackhi_epi8(b2, b3);
            // Pixels 0-3 and 16-19, 4-7 and 20-23, 8-11 and 24-27, 12-15 and 28-31.
            __m256i p0 = _mm256_unpacklo_epi16(low01, low23), p1 = _mm256_unpackhi_epi16(low01, low23);
            __m256i p2 = _mm256_unpacklo_epi16(high01, high23), p3 = _mm256_unpackhi_epi16(high01, high23);
            __m256i pixels8[4] = {_mm256_permute2x128_si256(p0, p1, 0x20), _mm256_permute2x128_si256(p2, p3, 0x20),
                                  _mm256_permute2x128_si256(p0, p1, 0x31), _mm256_permute2x128_si256(p2, p3, 0x31)};
            for (int i = 0; i < 4; ++i) {
                if (stream) _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 8 * i), pixels8[i]);
                else _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * i), pixels8[i]);
            }
        }
        for (std::int32_t x = groups * 32; x < width; ++x) *out++ = shades.palette[ShadeOf(shades, offset, x)];
    }
    if (stream) _mm_sfence();
}
#endif

template <VectorUnit unit>
[[gnu::always_inline]] static inline void ShadeRows(std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                                                    const Shades& shades, const Canvas& canvas) {
#if defined(VECTOR_X86)
    if constexpr (unit != VectorUnit::Sse2) return ShadeRowsByShuffles(maskPitch, width, height, shades, canvas);
#endif
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int64_t offset = static_cast<std::int64_t>(y) * maskPitch;
        std::uint32_t* out = canvas.pixels + static_cast<std::int64_t>(y) * canvas.pitch;
        for (std::int32_t x = 0; x < width; ++x) out[x] = shades.palette[ShadeOf(shades, offset, x)];
    }
}

VECTOR_VERSIONS(void, ShadeRows,
                (std::int32_t maskPitch, std::int32_t width, std::int32_t height, const Shades& shades, const Canvas& canvas),
                ShadeRows<vectorUnit>(maskPitch, width, height, shades, canvas))

static void PaintMask(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t columns, std::int32_t rows) {
    std::int32_t width = columns < bufferWidth ? columns : bufferWidth;
    std::int32_t height = rows < bufferHeight ? rows : bufferHeight;
    if (clearPending && (width < bufferWidth || height < bufferHeight)) SettlePixels();
    bool overwrite = clearPending;
    clearPending = false;
    const Canvas canvas{pixels, pitch, white, black};
    if (painted.palette != nullptr) {
        VECTOR_VERSION(ShadeRows)(maskPitch, width, height, Shades{painted.planes, painted.planeWords, shadePalette}, canvas);
    } else if (overwrite && coveredWidth > 0) {
        // The overlay's corner is left to it, and painted at the end if it does not come.
        std::int32_t rows = std::min(coveredHeight, height);
        VECTOR_VERSION(PaintRows)(mask, maskPitch, std::min(coveredWidth, width & ~15), width, rows, true, canvas);
        VECTOR_VERSION(PaintRows)(mask + static_cast<std::int64_t>(rows) * maskPitch, maskPitch, 0, width, height - rows, true,
                                  Canvas{pixels + static_cast<std::int64_t>(rows) * pitch, pitch, white, black});
        cornerPending = true;
    } else {
        VECTOR_VERSION(PaintRows)(mask, maskPitch, 0, width, height, overwrite, canvas);
    }
}

// The cells of the corner left to an overlay that did not come, and no corner kept for the
// next frame.
static void PaintCorner() {
    if (!cornerPending) return;
    cornerPending = false;
    std::int32_t width = std::min({coveredWidth, painted.columns, bufferWidth});
    std::int32_t rows = std::min({coveredHeight, painted.rows, bufferHeight});
    coveredWidth = coveredHeight = 0;
    if (painted.mask == nullptr || width <= 0 || rows <= 0) return;
    VECTOR_VERSION(PaintRows)(painted.mask, painted.pitch, 0, width, rows, true, Canvas{pixels, pitch, white, black});
    if (scale > 1) Scale(0, rows - 1);
}

// The frame painted since the last Cls, again: its cells, then the overlay over them.
static void PaintFrame() {
    if (painted.mask != nullptr) PaintMask(painted.mask, painted.pitch, painted.columns, painted.rows);
    if (painted.overlayImage.bits != nullptr) PaintOverlay();
    if (scale > 1) Scale(0, bufferHeight - 1);
}

void PlotMask(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t columns, std::int32_t rows) {
    // Only a mask painted over a clear buffer is the whole frame, to be painted again as it was.
    bool wholeFrame = clearPending;
    painted = PaintedFrame{mask, maskPitch, columns, rows};
    PaintMask(mask, maskPitch, columns, rows);
    if (scale > 1) Scale(0, bufferHeight - 1);
    if (!wholeFrame) painted = PaintedFrame{};
}

void PlotShades(const std::uint64_t* planes, std::int64_t planeWords, std::int32_t maskPitch, std::int32_t columns,
                std::int32_t rows, const std::uint32_t* palette) {
    for (int i = 0; i < 16; ++i) shadePalette[i] = InBufferFormat(palette[i]);
    if (clearPending && (columns < bufferWidth || rows < bufferHeight)) SettlePixels();
    clearPending = false;
    painted = PaintedFrame{planes, maskPitch, columns, rows, planes, planeWords, palette};
    PaintMask(planes, maskPitch, columns, rows);
    if (scale > 1) Scale(0, bufferHeight - 1);
}

static void PaintOverlay() {
    const OverlayImage& image = painted.overlayImage;
    std::int32_t width = std::min(image.width, bufferWidth - image.left);
    std::int32_t height = std::min(image.height, bufferHeight - image.top);
    if (image.left < 0 || image.top < 0 || width <= 0 || height <= 0) return;
    const Canvas canvas{pixels + image.top * pitch + image.left, pitch, InBufferFormat(image.ink), InBufferFormat(image.paper)};
    VECTOR_VERSION(PaintRows)(image.bits, image.pitch, 0, width, height, true, canvas);
    // The next frame's cells leave this corner to the next overlay: a whole number of vectors
    // of its width, from the picture's top left.
    cornerPending = false;
    const bool atCorner = image.left == 0 && image.top == 0;
    coveredWidth = atCorner ? width & ~15 : 0;
    coveredHeight = atCorner ? height : 0;
}

void PlotOverlay(const std::uint64_t* bits, std::int32_t bitsPitch, std::int32_t width, std::int32_t height,
                 std::int32_t left, std::int32_t top, std::uint32_t ink, std::uint32_t paper) {
    cornerPending = false;  // the overlay paints the corner, or covers what it leaves
    SettlePixels();
    painted.overlayImage = OverlayImage{bits, bitsPitch, width, height, left, top, ink, paper};
    PaintOverlay();
    if (scale > 1 && top < bufferHeight) Scale(std::max(top, 0), std::min(top + height, bufferHeight) - 1);
}

void FrameShown() {
    painted = PaintedFrame{};
}
