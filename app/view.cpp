// The view's arithmetic, and the world painted through it: whole squares of bits zoomed in,
// rows and columns of cells folded into one bit zoomed out.
#include "view.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#include "life.h"
#include "vector_unit.h"
#if defined(VECTOR_X86)
#include <immintrin.h>
#endif

static std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

std::int64_t View::Cell(std::int64_t pixel, std::int64_t start) const {
    // The pixel's middle, in halves of a pixel, at `in` pixels to `out` cells.
    return FloorDivide((2 * (pixel - start) + 1) * out, 2 * std::int64_t{in});
}

bool View::Zoom(std::int32_t steps, std::int32_t x, std::int32_t y) {
    bool changed = false;
    for (; steps != 0; steps += steps > 0 ? -1 : 1) {
        std::int32_t toIn = in, toOut = out;
        if (steps > 0) {
            if (out > 1) toOut = out / 2;
            else if (in < mostIn) toIn = static_cast<std::int32_t>(std::bit_floor(static_cast<std::uint32_t>(in)) * 2);
            else break;
        } else {
            if (in > 1) toIn = std::has_single_bit(static_cast<std::uint32_t>(in)) ? in / 2 : static_cast<std::int32_t>(std::bit_floor(static_cast<std::uint32_t>(in)));
            else if (out < mostOut) toOut = out * 2;
            else break;
        }
        // The middle of pixel (x, y) stays over the same point of the world, up to the pixel.
        auto keep = [&](std::int64_t pixel, std::int64_t start) {
            const std::int64_t middle = 2 * pixel + 1;
            return FloorDivide(middle * in * toOut - (middle - 2 * start) * out * toIn, 2 * std::int64_t{in} * toOut);
        };
        std::int64_t toLeft = keep(x, left), toTop = keep(y, top);
        if (steps < 0) {
            // Zoomed out, the pixel's middle may cross into its neighbour: it is kept to the
            // pixel that covers the cell it was over.
            auto cover = [&](std::int64_t pixel, std::int64_t cell, std::int64_t to) {
                if (toOut > 1) return pixel - FloorDivide(cell, toOut);
                return std::clamp(to, pixel - (cell + 1) * toIn + 1, pixel - cell * toIn);
            };
            toLeft = cover(x, CellX(x), toLeft), toTop = cover(y, CellY(y), toTop);
        }
        left = toLeft, top = toTop;
        in = toIn, out = toOut;
        changed = true;
    }
    return changed;
}

void View::Keep(std::int32_t worldWidth, std::int32_t worldHeight, std::int32_t outputWidth, std::int32_t outputHeight) {
    left = std::clamp<std::int64_t>(left, outputWidth / 2 - Span(worldWidth), outputWidth / 2);
    top = std::clamp<std::int64_t>(top, outputHeight / 2 - Span(worldHeight), outputHeight / 2);
}

View View::Fitted(std::int32_t worldWidth, std::int32_t worldHeight, std::int32_t outputWidth, std::int32_t outputHeight) {
    View view{.in = mostIn};
    while (!(view.Span(worldWidth) <= outputWidth && view.Span(worldHeight) <= outputHeight) && view.out < mostOut) {
        if (view.in > 1) view.in /= 2;
        else view.out *= 2;
    }
    view.left = (outputWidth - view.Span(worldWidth)) / 2;
    view.top = (outputHeight - view.Span(worldHeight)) / 2;
    return view;
}

std::string View::ZoomText() const {
    return out > 1 ? "1:" + std::to_string(out) : std::to_string(in) + ":1";
}

// Bit operations on rows of bits, 64 to a word, bit x % 64 of word x / 64.
namespace {

// 64 bits from bit `at` on; the word after the last one read must be readable.
std::uint64_t Read64(const std::uint64_t* row, std::int64_t at) {
    const std::int64_t word = at >> 6;
    const int bit = static_cast<int>(at & 63);
    return bit == 0 ? row[word] : row[word] >> bit | row[word + 1] << (64 - bit);
}

// `count` (at most 64) bits of `bits` or-ed in from bit `at`, of which those outside [0, width)
// are left out.
void OrBits(std::uint64_t* row, std::int32_t width, std::int64_t at, std::uint64_t bits, std::int32_t count) {
    if (at < 0) {
        if (at <= -count) return;
        bits >>= -at, count += static_cast<std::int32_t>(at), at = 0;
    }
    if (at >= width) return;
    if (at + count > width) count = static_cast<std::int32_t>(width - at);
    if (count < 64) bits &= (std::uint64_t{1} << count) - 1;
    const std::int64_t word = at >> 6;
    const int bit = static_cast<int>(at & 63);
    row[word] |= bits << bit;
    if (bit != 0 && bit + count > 64) row[word + 1] |= bits >> (64 - bit);
}

void CopyBits(std::uint64_t* to, std::int32_t width, std::int64_t at, const std::uint64_t* from, std::int64_t fromBit,
              std::int64_t count) {
    for (std::int64_t done = 0; done < count; done += 64)
        OrBits(to, width, at + done, Read64(from, fromBit + done), static_cast<std::int32_t>(std::min<std::int64_t>(64, count - done)));
}

// The even bits of x, packed into its low half.
std::uint64_t GatherEven(std::uint64_t x) {
    x &= 0x5555555555555555;
    x = (x | x >> 1) & 0x3333333333333333;
    x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0F;
    x = (x | x >> 4) & 0x00FF00FF00FF00FF;
    x = (x | x >> 8) & 0x0000FFFF0000FFFF;
    return (x | x >> 16) & 0x00000000FFFFFFFF;
}

// Each byte's bits, every one repeated `factor` times.
template <int factor>
constexpr std::array<std::uint64_t, 256> Spread() {
    std::array<std::uint64_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (byte >> bit & 1) table[byte] |= (factor == 8 ? ~std::uint64_t{0} >> 56 : (std::uint64_t{1} << factor) - 1) << bit * factor;
    return table;
}
constexpr std::array<std::uint64_t, 256> spread2 = Spread<2>(), spread4 = Spread<4>(), spread8 = Spread<8>();

// Four bit-sliced counters a word: each lane of a, the larger of it and b's.
void KeepLarger(std::uint64_t* a, const std::uint64_t* b) {
    std::uint64_t larger = 0, equal = ~std::uint64_t{0};
    for (int k = 3; k >= 0; --k) {
        larger |= equal & b[k] & ~a[k];
        equal &= ~(a[k] ^ b[k]);
    }
    for (int k = 0; k < 4; ++k) a[k] ^= (a[k] ^ b[k]) & larger;
}

// 16 - shade for a live shade, 0 for none: the order in which age's youngest, the
// brightest, comes highest; its own inverse.
void Negate(std::uint64_t* x) {
    const std::uint64_t below1 = x[0], below2 = below1 | x[1], below3 = below2 | x[2];
    x[1] ^= below1, x[2] ^= below2, x[3] ^= below3;
}

}  // namespace

bool ViewPainter::Size(std::int32_t outputWidth, std::int32_t outputHeight, std::int32_t planeCount) {
    if (outputWidth == width && outputHeight == height && planeCount <= planesMade) return true;
    try {
        const std::int32_t rowWords = (outputWidth + 63) / 64;
        planes.assign(static_cast<std::size_t>(rowWords) * static_cast<std::size_t>(std::max(outputHeight, 0)) * planeCount, 0);
        // A world's row, and one folded to a bit a pixel, with a word to spare for Read64.
        constexpr std::size_t worldRowWords = largestWorldSide / 64 + 2;
        folded.assign(4 * worldRowWords, 0);
        gathered.assign(4 * worldRowWords, 0);
        narrowed32.assign(4 * worldRowWords, 0), narrowed16.assign(4 * worldRowWords, 0), narrowed8.assign(4 * worldRowWords, 0);
        width = outputWidth, height = outputHeight, pitch = rowWords, planesMade = planeCount;
        planeWords = std::int64_t{rowWords} * outputHeight;
        return true;
    } catch (const std::bad_alloc&) {
        width = height = pitch = planesMade = 0;
        planeWords = 0;
        planes.clear();
        return false;
    }
}

void ViewPainter::PaintRowIn(const View& view, const std::uint64_t* from, std::int32_t worldWidth, std::uint64_t* to) const {
    const std::int64_t first = std::max<std::int64_t>(0, view.left), end = std::min<std::int64_t>(width, view.left + view.Span(worldWidth));
    if (first >= end) return;
    if (view.in == 1) return CopyBits(to, width, first, from, first - view.left, end - first);
    const std::int64_t firstCell = (first - view.left) / view.in, lastCell = (end - 1 - view.left) / view.in;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(from);
    const std::array<std::uint64_t, 256>* spread = view.in == 2 ? &spread2 : view.in == 4 ? &spread4 : view.in == 8 ? &spread8 : nullptr;
    if (spread != nullptr) {
        // A byte of cells at a time, each cell `in` bits (the words are little-endian's).
        for (std::int64_t byte = firstCell / 8; byte <= lastCell / 8; ++byte) {
            const std::uint8_t cells = bytes[byte];
            if (cells != 0) OrBits(to, width, view.left + byte * 8 * view.in, (*spread)[cells], 8 * view.in);
        }
        return;
    }
    // Wider squares: a run of bits for each live cell.
    for (std::int64_t word = firstCell / 64; word <= lastCell / 64; ++word) {
        for (std::uint64_t cells = from[word]; cells != 0; cells &= cells - 1) {
            const std::int64_t cell = word * 64 + std::countr_zero(cells);
            const std::int64_t runStart = std::max<std::int64_t>(first, view.left + cell * view.in);
            const std::int64_t runEnd = std::min<std::int64_t>(end, view.left + (cell + 1) * view.in);
            for (std::int64_t at = runStart; at < runEnd;) {
                const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(64 - (at & 63), runEnd - at));
                OrBits(to, width, at, ~std::uint64_t{0}, count);
                at += count;
            }
        }
    }
}

// `rowCount` rows of `words` words, `pitch` apart, or-ed together into `into`; then each
// `out` bits of a word or-ed into one, the word's 64 / out bits packed into `bits` from bit
// `at` on. Per vector unit: both passes go along the row, word after word, which the
// compilers turn into vector code, and with BMI2 each word's bits are gathered in one step.
#if defined(VECTOR_X86)
VECTOR_TARGET_Avx2 static inline std::uint64_t Pext(std::uint64_t x, std::uint64_t mask) {
    return _pext_u64(x, mask);
}
#endif

// Every `1 << steps`-th bit of x, packed into its low bits.
template <int steps>
[[gnu::always_inline]] static inline std::uint64_t GatherFirstLanes(std::uint64_t x) {
    for (int step = 0; step < steps; ++step) x = GatherEven(x);
    return x;
}

template <VectorUnit unit, int steps>
[[gnu::always_inline]] static inline std::uint64_t GatherBlocks(std::uint64_t x) {
    for (int step = 0, shift = 1; step < steps; ++step, shift *= 2) x |= x >> shift;
#if defined(VECTOR_X86)
    if constexpr (unit != VectorUnit::Sse2) {
        constexpr std::uint64_t every[5] = {~std::uint64_t{0}, 0x5555555555555555, 0x1111111111111111, 0x0101010101010101,
                                            0x0001000100010001};
        return Pext(x, every[steps]);
    }
#endif
    return GatherFirstLanes<steps>(x);
}

// The steps known when compiling, so that the loop over the words becomes vector code.
template <VectorUnit unit, int steps, typename Narrow>
[[gnu::always_inline]] static inline void GatherRow(const std::uint64_t* into, std::int32_t words, Narrow* narrow) {
    for (std::int32_t w = 0; w < words; ++w) narrow[w] = static_cast<Narrow>(GatherBlocks<unit, steps>(into[w]));
}

template <VectorUnit unit>
[[gnu::always_inline]] static inline void FoldRow(const std::uint64_t* rows, std::int64_t pitch, std::int64_t rowCount,
                                                  std::int32_t words, std::uint64_t* into, std::int32_t out, std::uint64_t* bits,
                                                  std::int64_t at, std::uint32_t* narrow32, std::uint16_t* narrow16,
                                                  std::uint8_t* narrow8) {
    std::copy_n(rows, words, into);
    for (std::int64_t row = 1; row < rowCount; ++row) {
        const std::uint64_t* from = rows + row * pitch;
        for (std::int32_t w = 0; w < words; ++w) into[w] |= from[w];
    }
    const std::int32_t perWord = 64 / out;
    // Each word's bits as a run of narrower words: little-endian, they are the row.
    char* bytes = reinterpret_cast<char*>(bits) + at / 8;
    switch (out) {
    case 2: GatherRow<unit, 1>(into, words, narrow32), std::memcpy(bytes, narrow32, static_cast<std::size_t>(words) * 4); break;
    case 4: GatherRow<unit, 2>(into, words, narrow16), std::memcpy(bytes, narrow16, static_cast<std::size_t>(words) * 2); break;
    case 8: GatherRow<unit, 3>(into, words, narrow8), std::memcpy(bytes, narrow8, static_cast<std::size_t>(words)); break;
    default:  // 16: four bits a word
        for (std::int32_t w = 0; w < words; ++w) bits[(at + w * perWord) / 64] |= GatherBlocks<unit, 4>(into[w]) << ((at + w * perWord) % 64);
        break;
    }
}

VECTOR_VERSIONS(void, FoldRow,
                (const std::uint64_t* rows, std::int64_t pitch, std::int64_t rowCount, std::int32_t words, std::uint64_t* into,
                 std::int32_t out, std::uint64_t* bits, std::int64_t at, std::uint32_t* narrow32, std::uint16_t* narrow16,
                 std::uint8_t* narrow8),
                FoldRow<vectorUnit>(rows, pitch, rowCount, words, into, out, bits, at, narrow32, narrow16, narrow8))

// `out` rows from firstRow on, folded into a bit a pixel.
void ViewPainter::FoldRowsOut(const View& view, const Source& source, std::int32_t plane, std::int64_t firstRow,
                              std::int32_t firstWord, std::int32_t lastWord) {
    const std::int64_t endRow = std::min<std::int64_t>(firstRow + view.out, source.height);
    const std::int32_t perWord = 64 / view.out;
    std::uint64_t* bits = gathered.data() + static_cast<std::size_t>(plane) * (gathered.size() / 4);
    std::fill(bits + firstWord * perWord / 64, bits + lastWord * perWord / 64 + 2, std::uint64_t{0});
    VECTOR_VERSION(FoldRow)(source.planes + plane * source.planeWords + firstRow * source.pitch + firstWord, source.pitch,
                            endRow - firstRow, lastWord - firstWord + 1, folded.data(), view.out, bits,
                            std::int64_t{firstWord} * perWord, narrowed32.data(), narrowed16.data(), narrowed8.data());
}

// The shade planes' rows as FoldRowsOut folds the cells, each block taking its brightest:
// the largest of the rows word by word, then of each block's lanes, then its first lane
// gathered. Row after row along the words, so that the compilers make vector code of it.

template <int steps, typename Narrow>
[[gnu::always_inline]] static inline void FoldShadeRow(const std::uint64_t* planes, std::int64_t planeWords, std::int64_t pitch,
                                                       std::int64_t rowCount, std::int32_t words, bool negate, std::uint64_t* most,
                                                       std::int64_t mostWords, Narrow* narrow, std::int64_t narrowWords) {
    for (std::int32_t w = 0; w < words; ++w) {
        std::uint64_t m[4];
        for (int k = 0; k < 4; ++k) m[k] = planes[k * planeWords + w];
        if (negate) Negate(m);
        for (int k = 0; k < 4; ++k) most[k * mostWords + w] = m[k];
    }
    for (std::int64_t row = 1; row < rowCount; ++row)
        for (std::int32_t w = 0; w < words; ++w) {
            std::uint64_t m[4], n[4];
            for (int k = 0; k < 4; ++k) m[k] = most[k * mostWords + w], n[k] = planes[k * planeWords + row * pitch + w];
            if (negate) Negate(n);
            KeepLarger(m, n);
            for (int k = 0; k < 4; ++k) most[k * mostWords + w] = m[k];
        }
    for (std::int32_t w = 0; w < words; ++w) {
        std::uint64_t m[4], n[4];
        for (int k = 0; k < 4; ++k) m[k] = most[k * mostWords + w];
        for (int shift = 1; shift < (1 << steps); shift *= 2) {
            for (int k = 0; k < 4; ++k) n[k] = m[k] >> shift;
            KeepLarger(m, n);
        }
        if (negate) Negate(m);
        for (int k = 0; k < 4; ++k) narrow[k * narrowWords + w] = static_cast<Narrow>(GatherFirstLanes<steps>(m[k]));
    }
}

template <VectorUnit unit>
[[gnu::always_inline]] static inline void FoldShadeRows(const std::uint64_t* planes, std::int64_t planeWords, std::int64_t pitch,
                                                        std::int64_t rowCount, std::int32_t words, bool negate, std::int32_t out,
                                                        std::uint64_t* most, std::int64_t mostWords, std::uint64_t* gathered,
                                                        std::int64_t gatheredWords, std::int64_t at, std::uint32_t* narrow32,
                                                        std::uint16_t* narrow16, std::uint8_t* narrow8, std::int64_t narrowWords) {
    // Each plane's row of gathered bits, as words of 64 / out bits: little-endian, the row.
    auto put = [&](const auto* narrow, std::size_t size) {
        for (int k = 0; k < 4; ++k)
            std::memcpy(reinterpret_cast<char*>(gathered + k * gatheredWords) + at / 8, narrow + k * narrowWords,
                        static_cast<std::size_t>(words) * size);
    };
    switch (out) {
    case 2: FoldShadeRow<1>(planes, planeWords, pitch, rowCount, words, negate, most, mostWords, narrow32, narrowWords); return put(narrow32, 4);
    case 4: FoldShadeRow<2>(planes, planeWords, pitch, rowCount, words, negate, most, mostWords, narrow16, narrowWords); return put(narrow16, 2);
    case 8: FoldShadeRow<3>(planes, planeWords, pitch, rowCount, words, negate, most, mostWords, narrow8, narrowWords); return put(narrow8, 1);
    default: {  // 16: four bits a word
        FoldShadeRow<4>(planes, planeWords, pitch, rowCount, words, negate, most, mostWords, narrow8, narrowWords);
        for (int k = 0; k < 4; ++k)
            for (std::int32_t w = 0; w < words; ++w)
                gathered[k * gatheredWords + (at + 4 * w) / 64] |= std::uint64_t{narrow8[k * narrowWords + w]} << ((at + 4 * w) % 64);
        return;
    }
    }
}

VECTOR_VERSIONS(void, FoldShadeRows,
                (const std::uint64_t* planes, std::int64_t planeWords, std::int64_t pitch, std::int64_t rowCount, std::int32_t words,
                 bool negate, std::int32_t out, std::uint64_t* most, std::int64_t mostWords, std::uint64_t* gathered,
                 std::int64_t gatheredWords, std::int64_t at, std::uint32_t* narrow32, std::uint16_t* narrow16, std::uint8_t* narrow8,
                 std::int64_t narrowWords),
                FoldShadeRows<vectorUnit>(planes, planeWords, pitch, rowCount, words, negate, out, most, mostWords, gathered,
                                          gatheredWords, at, narrow32, narrow16, narrow8, narrowWords))

void ViewPainter::FoldShadesOut(const View& view, const Source& source, std::int64_t firstRow, std::int32_t firstWord,
                                std::int32_t lastWord, Brightest brightest) {
    const std::int64_t endRow = std::min<std::int64_t>(firstRow + view.out, source.height);
    const std::int32_t perWord = 64 / view.out;
    const std::int64_t gatheredWords = static_cast<std::int64_t>(gathered.size() / 4);
    for (std::int32_t k = 0; k < 4; ++k)
        std::fill(gathered.data() + k * gatheredWords + firstWord * perWord / 64, gathered.data() + k * gatheredWords + lastWord * perWord / 64 + 2,
                  std::uint64_t{0});
    VECTOR_VERSION(FoldShadeRows)(source.planes + firstRow * source.pitch + firstWord, source.planeWords, source.pitch, endRow - firstRow,
                                  lastWord - firstWord + 1, brightest == Brightest::LowestLive, view.out, folded.data(),
                                  static_cast<std::int64_t>(folded.size() / 4), gathered.data(), gatheredWords,
                                  std::int64_t{firstWord} * perWord, narrowed32.data(), narrowed16.data(), narrowed8.data(),
                                  static_cast<std::int64_t>(narrowed8.size() / 4));
}

void ViewPainter::Paint(const View& view, const Source& source, std::int32_t planeCount, Brightest brightest) {
    const std::int64_t spanX = view.Span(source.width), spanY = view.Span(source.height);
    left = static_cast<std::int32_t>(std::clamp<std::int64_t>(view.left, 0, width));
    right = static_cast<std::int32_t>(std::clamp<std::int64_t>(view.left + spanX, 0, width));
    top = static_cast<std::int32_t>(std::clamp<std::int64_t>(view.top, 0, height));
    bottom = static_cast<std::int32_t>(std::clamp<std::int64_t>(view.top + spanY, 0, height));
    std::fill(planes.begin(), planes.begin() + planeWords * planeCount, std::uint64_t{0});
    if (left >= right || top >= bottom) return;
    if (view.out == 1) {
        for (std::int32_t plane = 0; plane < planeCount; ++plane) {
            std::uint64_t* rows = planes.data() + plane * planeWords;
            std::int64_t shownRow = -1;
            for (std::int32_t y = top; y < bottom; ++y) {
                std::uint64_t* to = rows + std::int64_t{y} * pitch;
                const std::int64_t row = FloorDivide(y - view.top, view.in);
                if (row == shownRow) {
                    std::memcpy(to, to - pitch, static_cast<std::size_t>(pitch) * sizeof *to);
                    continue;
                }
                shownRow = row;
                PaintRowIn(view, source.planes + plane * source.planeWords + row * source.pitch, source.width, to);
            }
        }
        return;
    }
    // Only the words of the world that the output shows are folded.
    const std::int64_t firstCell = (left - view.left) * view.out;
    const std::int64_t endCell = std::min<std::int64_t>((right - view.left) * view.out, source.width);
    const auto firstWord = static_cast<std::int32_t>(firstCell / 64), lastWord = static_cast<std::int32_t>((endCell - 1) / 64);
    const std::size_t gatheredWords = gathered.size() / 4;
    for (std::int32_t y = top; y < bottom; ++y) {
        const std::int64_t firstRow = (y - view.top) * view.out;
        if (planeCount == 1) FoldRowsOut(view, source, 0, firstRow, firstWord, lastWord);
        else FoldShadesOut(view, source, firstRow, firstWord, lastWord, brightest);
        for (std::int32_t plane = 0; plane < planeCount; ++plane)
            CopyBits(planes.data() + plane * planeWords + std::int64_t{y} * pitch, width, left,
                     gathered.data() + plane * gatheredWords, left - view.left, right - left);
    }
}
