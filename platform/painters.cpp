// The painters, for each vector unit: the mask's bits to pixels, in vectors of pixels as wide
// as the unit's registers, and shades to colours.
#include "painters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "vector_unit.h"
#if defined(VECTOR_X86)
#include <immintrin.h>
#endif


// The mask is stored by rows, 64 pixels to a word, as the buffer is: each group of bits
// becomes as many pixels, `on` or what was there (`off` when overwriting), in one vector of
// pixels as wide as the unit's registers. Generic vector code, but for AVX-512, whose blend
// takes the bits as they are.
template <int bytes> struct Lanes;
template <> struct Lanes<16> { typedef std::uint32_t Pixels __attribute__((vector_size(16))); };
template <> struct Lanes<32> { typedef std::uint32_t Pixels __attribute__((vector_size(32))); };
template <> struct Lanes<64> { typedef std::uint32_t Pixels __attribute__((vector_size(64))); };

// Each lane all ones where bit `lane` of `bits` is set. The lanes' bits are one constant:
// built lane by lane in a loop, WebAssembly's compiler wrote them through memory for every
// group of pixels, which made the page's painter twenty times slower.
template <typename Pixels, std::size_t... lane>
[[gnu::always_inline]] static inline Pixels LanesOf(std::uint32_t bits, std::index_sequence<lane...>) {
    constexpr Pixels laneBits = {(1u << lane)...};
    return (Pixels)(((Pixels{} + bits) & laneBits) == laneBits);
}
template <typename Pixels>
[[gnu::always_inline]] static inline Pixels LanesOf(std::uint32_t bits) {
    return LanesOf<Pixels>(bits, std::make_index_sequence<sizeof(Pixels) / 4>{});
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


[[gnu::always_inline]] static inline std::uint32_t ShadeOf(const Shades& shades, std::int64_t offset, std::int32_t x) {
    std::uint32_t index = 0;
    for (int k = 0; k < 4; ++k) index |= (shades.planes[k * shades.planeWords + offset + (x >> 6)] >> (x & 63) & 1) << k;
    return index;
}

// The pixels of a row from `first` to `width`, one at a time; `out` is at `first`.
[[gnu::always_inline]] static inline void ShadeRowEnd(std::int64_t offset, std::int32_t first, std::int32_t width,
                                                      std::uint32_t* out, const Shades& shades) {
    for (std::int32_t x = first; x < width; ++x) *out++ = shades.palette[ShadeOf(shades, offset, x)];
}

// Eight bits to the low bits of eight nibbles: bit i to bit 4i.
static constexpr std::array<std::uint32_t, 256> nibbleOfBit = [] {
    std::array<std::uint32_t, 256> spread{};
    for (std::uint32_t byte = 0; byte < 256; ++byte)
        for (int i = 0; i < 8; ++i) spread[byte] |= (byte >> i & 1) << (4 * i);
    return spread;
}();

// Without a vector lookup: a byte of each plane spread to nibbles gives eight pixels' shades
// at once, two to a byte, and each byte picks its two colours from a table of every pair.
[[gnu::always_inline]] static inline void ShadeRowsByPairs(std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                                                           const Shades& shades, const Canvas& canvas) {
    std::uint64_t pairs[256];  // colour low | colour high << 32, as two pixels lie in memory
    for (std::uint32_t pair = 0; pair < 256; ++pair)
        pairs[pair] = shades.palette[pair & 15] | std::uint64_t{shades.palette[pair >> 4]} << 32;
    const std::int32_t words = width / 64;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int64_t offset = static_cast<std::int64_t>(y) * maskPitch;
        const std::uint64_t* plane = shades.planes + offset;
        std::uint32_t* out = canvas.pixels + static_cast<std::int64_t>(y) * canvas.pitch;
        for (std::int32_t w = 0; w < words; ++w) {
            std::uint64_t bits[4];
            for (int k = 0; k < 4; ++k) bits[k] = plane[k * shades.planeWords + w];
            for (int byte = 0; byte < 8; ++byte, out += 8) {
                std::uint32_t shades8 = 0;
                for (int k = 0; k < 4; ++k) shades8 |= nibbleOfBit[bits[k] >> (8 * byte) & 255] << k;
                for (int i = 0; i < 4; ++i) std::memcpy(out + 2 * i, &pairs[shades8 >> (8 * i) & 255], 8);
            }
        }
        ShadeRowEnd(offset, words * 64, width, out, shades);
    }
}

#if defined(VECTOR_X86)
// 32 pixels at a time: each plane's 32 bits spread to a byte a pixel and summed into the
// shades, then each byte of the colours looked up in 16-entry tables by byte shuffles and the
// four bytes woven back into pixels.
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
        ShadeRowEnd(offset, groups * 32, width, out, shades);
    }
    if (stream) _mm_sfence();
}

// The palette is one register of sixteen colours, so a shade is looked up as it is: the
// planes' 64 bits make 64 shades of a byte each, and each 16 of them widened to lanes take
// their colours in one permute.
VECTOR_TARGET_Avx512 static void ShadeRowsByPermutes(std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                                                     const Shades& shades, const Canvas& canvas) {
    const __m512i palette = _mm512_loadu_si512(shades.palette);
    const bool stream = Streams(canvas, height);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int64_t offset = static_cast<std::int64_t>(y) * maskPitch;
        const std::uint64_t* plane = shades.planes + offset;
        std::uint32_t* out = canvas.pixels + static_cast<std::int64_t>(y) * canvas.pitch;
        for (std::int32_t word = 0; word * 64 + 16 <= width; ++word) {
            __m512i shade = _mm512_maskz_mov_epi8(plane[word], _mm512_set1_epi8(1));
            for (int k = 1; k < 4; ++k)
                shade = _mm512_mask_add_epi8(shade, plane[k * shades.planeWords + word], shade,
                                             _mm512_set1_epi8(static_cast<char>(1 << k)));
            // The quarters are read back from memory, and the zeroing forms are used with every
            // lane kept: GCC 12 warns of an undefined source in the extracts and the plain forms.
            alignas(64) std::uint8_t shadeBytes[64];
            _mm512_store_si512(shadeBytes, shade);
            const std::int32_t groups = std::min(4, (width - word * 64) / 16);
            for (std::int32_t q = 0; q < groups; ++q, out += 16) {
                __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(shadeBytes) + q);
                __m512i lanes = _mm512_maskz_cvtepu8_epi32(0xFFFF, bytes);
                Store16(out, _mm512_maskz_permutexvar_epi32(0xFFFF, lanes, palette), stream);
            }
        }
        ShadeRowEnd(offset, width / 16 * 16, width, out, shades);
    }
    if (stream) _mm_sfence();
}
#endif

template <VectorUnit unit>
[[gnu::always_inline]] static inline void ShadeRows(std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                                                    const Shades& shades, const Canvas& canvas) {
#if defined(VECTOR_X86)
    if constexpr (unit == VectorUnit::Avx512) return ShadeRowsByPermutes(maskPitch, width, height, shades, canvas);
    if constexpr (unit == VectorUnit::Avx2) return ShadeRowsByShuffles(maskPitch, width, height, shades, canvas);
#endif
    ShadeRowsByPairs(maskPitch, width, height, shades, canvas);
}

VECTOR_VERSIONS(void, ShadeRows,
                (std::int32_t maskPitch, std::int32_t width, std::int32_t height, const Shades& shades, const Canvas& canvas),
                ShadeRows<vectorUnit>(maskPitch, width, height, shades, canvas))

void PaintBits(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t first, std::int32_t width,
               std::int32_t height, bool overwrite, const Canvas& canvas) {
    VECTOR_VERSION(PaintRows)(mask, maskPitch, first, width, height, overwrite, canvas);
}

void PaintShades(std::int32_t maskPitch, std::int32_t width, std::int32_t height, const Shades& shades, const Canvas& canvas) {
    VECTOR_VERSION(ShadeRows)(maskPitch, width, height, shades, canvas);
}
