// The statistics overlay: the cycle count, how full the world is, the generations actually
// run a second and a plot of the fullness over the last ten seconds, drawn over the top left
// corner of the picture in a small bitmap font, and below them the rule when it is not
// Conway's. It reads the world and never writes it.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

#include "app.h"
#include "platform.h"

namespace {

// Glyphs of 5 x 7 pixels, each row written out: '#' is ink.
struct Glyph {
    char character;
    std::uint8_t rows[7];  // bit 0 is the leftmost pixel
};

constexpr Glyph MakeGlyph(char character, std::string_view art) {
    Glyph glyph{character, {}};
    for (int row = 0; row < 7; ++row)
        for (int x = 0; x < 5; ++x)
            if (art[static_cast<std::size_t>(row * 6 + x)] == '#') glyph.rows[row] |= static_cast<std::uint8_t>(1 << x);
    return glyph;
}

constexpr Glyph glyphs[] = {
    MakeGlyph('0', ".###. #...# #..## #.#.# ##..# #...# .###."),
    MakeGlyph('1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###."),
    MakeGlyph('2', ".###. #...# ....# ...#. ..#.. .#... #####"),
    MakeGlyph('3', "####. ....# ....# .###. ....# ....# ####."),
    MakeGlyph('4', "...#. ..##. .#.#. #..#. ##### ...#. ...#."),
    MakeGlyph('5', "##### #.... ####. ....# ....# #...# .###."),
    MakeGlyph('6', "..##. .#... #.... ####. #...# #...# .###."),
    MakeGlyph('7', "##### ....# ...#. ..#.. .#... .#... .#..."),
    MakeGlyph('8', ".###. #...# #...# .###. #...# #...# .###."),
    MakeGlyph('9', ".###. #...# #...# .#### ....# ...#. .##.."),
    MakeGlyph('%', "##... ##..# ...#. ..#.. .#... #..## ...##"),
    MakeGlyph('/', "..... ....# ...#. ..#.. .#... #.... ....."),
    MakeGlyph('-', "..... ..... ..... .###. ..... ..... ....."),
    MakeGlyph('.', "..... ..... ..... ..... ..... .##.. .##.."),
    MakeGlyph(':', "..... .##.. .##.. ..... .##.. .##.. ....."),
    MakeGlyph('+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....."),
    MakeGlyph('?', ".###. #...# ....# ...#. ..#.. ..... ..#.."),
    MakeGlyph(';', "..... .##.. .##.. ..... .##.. ..#.. .#..."),
    MakeGlyph(',', "..... ..... ..... ..... .##.. ..#.. .#..."),
    MakeGlyph('A', ".###. #...# #...# ##### #...# #...# #...#"),
    MakeGlyph('E', "##### #.... #.... ####. #.... #.... #####"),
    MakeGlyph('F', "##### #.... #.... ####. #.... #.... #...."),
    MakeGlyph('K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"),
    MakeGlyph('R', "####. #...# #...# ####. #.#.. #..#. #...#"),
    MakeGlyph('V', "#...# #...# #...# .#.#. .#.#. ..#.. ..#.."),
    MakeGlyph('b', "#.... #.... #.##. ##..# #...# #...# ####."),
    MakeGlyph('m', "..... ..... ##.#. #.#.# #.#.# #.#.# #.#.#"),
    MakeGlyph('q', "..... ..... .##.# #..## .#### ....# ....#"),
    MakeGlyph('B', "####. #...# #...# ####. #...# #...# ####."),
    MakeGlyph('C', ".###. #...# #.... #.... #.... #...# .###."),
    MakeGlyph('D', "####. #...# #...# #...# #...# #...# ####."),
    MakeGlyph('L', "#.... #.... #.... #.... #.... #.... #####"),
    MakeGlyph('N', "#...# ##..# #.#.# #..## #...# #...# #...#"),
    MakeGlyph('P', "####. #...# #...# ####. #.... #.... #...."),
    MakeGlyph('T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."),
    MakeGlyph('S', ".#### #.... #.... .###. ....# ....# ####."),
    MakeGlyph('a', "..... ..... .###. ....# .#### #...# .####"),
    MakeGlyph('c', "..... ..... .###. #.... #.... #...# .###."),
    MakeGlyph('d', "....# ....# .##.# #..## #...# #...# .####"),
    MakeGlyph('e', "..... ..... .###. #...# ##### #.... .###."),
    MakeGlyph('f', "..##. .#..# .#... ###.. .#... .#... .#..."),
    // Its tail flat along the bottom, so that it reads apart from the 9.
    MakeGlyph('g', "..... .###. #...# #...# .#### ....# ####."),
    MakeGlyph('h', "#.... #.... #.##. ##..# #...# #...# #...#"),
    MakeGlyph('i', "..#.. ..... .##.. ..#.. ..#.. ..#.. .###."),
    MakeGlyph('l', ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###."),
    MakeGlyph('n', "..... ..... #.##. ##..# #...# #...# #...#"),
    MakeGlyph('o', "..... ..... .###. #...# #...# #...# .###."),
    MakeGlyph('p', "..... ..... ####. #...# ####. #.... #...."),
    MakeGlyph('r', "..... ..... #.##. ##..# #.... #.... #...."),
    MakeGlyph('s', "..... ..... .###. #.... .###. ....# ####."),
    MakeGlyph('t', ".#... .#... ###.. .#... .#... .#..# ..##."),
    MakeGlyph('u', "..... ..... #...# #...# #...# #..## .##.#"),
    MakeGlyph('v', "..... ..... #...# #...# #...# .#.#. ..#.."),
    MakeGlyph('w', "..... ..... #...# #...# #.#.# #.#.# .#.#."),
    MakeGlyph('y', "..... ..... #...# #...# .#### ....# .###."),
    MakeGlyph('z', "..... ..... ##### ...#. ..#.. .#... #####"),
    MakeGlyph('H', "#...# #...# #...# ##### #...# #...# #...#"),
    MakeGlyph('M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"),
    MakeGlyph('W', "#...# #...# #...# #.#.# #.#.# ##.## #...#"),
    MakeGlyph('[', ".###. .#... .#... .#... .#... .#... .###."),
    MakeGlyph(']', ".###. ...#. ...#. ...#. ...#. ...#. .###."),
    MakeGlyph('Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.."),
    MakeGlyph('Z', "##### ....# ...#. ..#.. .#... #.... #####"),
    MakeGlyph('=', "..... ..... ##### ..... ##### ..... ....."),
};

// Each character's place in glyphs, or -1 for a space and anything without one: numbers, not
// pointers, so that the table is constant data the loader never has to touch.
constexpr std::array<std::int8_t, 128> MakeGlyphTable() {
    std::array<std::int8_t, 128> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < std::size(glyphs); ++i) table[static_cast<unsigned char>(glyphs[i].character)] = static_cast<std::int8_t>(i);
    return table;
}
constexpr std::array<std::int8_t, 128> glyphOf = MakeGlyphTable();

constexpr const Glyph* GlyphOf(char character) {
    const auto code = static_cast<unsigned char>(character);
    return code < 128 && glyphOf[code] >= 0 ? &glyphs[glyphOf[code]] : nullptr;
}

constexpr std::int32_t margin = Overlay::margin, advance = Overlay::advance;
constexpr std::uint32_t ink = 0xF0F0F0, paper = 0x18283C;
constexpr std::uint32_t noticePaper = 0x301830;  // apart from the statistics' paper
static_assert(Overlay::framesPerSample * Overlay::historySamples == 600);

// Text into an image of `pitch` words a row, from (x, top), as far as `right` goes.
void WriteInto(std::uint64_t* bits, std::int32_t pitch, std::int32_t right, std::string_view text, std::int32_t x,
               std::int32_t top) {
    for (char character : text) {
        if (x + 5 > right) break;
        if (const Glyph* glyph = GlyphOf(character))
            for (int row = 0; row < 7; ++row) {
                std::uint64_t* line = bits + static_cast<std::ptrdiff_t>(top + row) * pitch;
                line[x >> 6] |= std::uint64_t{glyph->rows[row]} << (x & 63);
                if ((x & 63) > 59) line[(x >> 6) + 1] |= std::uint64_t{glyph->rows[row]} >> (64 - (x & 63));
            }
        x += advance;
    }
}

}  // namespace

void Overlay::Ink(std::int32_t x, std::int32_t y) {
    image[y][x >> 6] |= std::uint64_t{1} << (x & 63);
}

void Overlay::WriteAt(std::string_view text, std::int32_t x, std::int32_t top) {
    WriteInto(&image[0][0], imagePitch, imageWidth - margin, text, x, top);
}

// Onto cleared rows.
void Overlay::SetLine(std::int32_t line, std::string_view text) {
    lineLengths[line] = std::min(text.size(), sizeof lines[line]);
    std::copy_n(text.begin(), lineLengths[line], lines[line]);
    WriteAt(text, margin, LineTop(line));
}

// The view's lines go below the rule's where it shows, else below the seed's.
std::int32_t Overlay::LineTop(std::int32_t line) const {
    if (line < 3) return margin + line * lineHeight;
    if (line == 3) return ruleTop;
    if (line == 4) return seedTop;
    return (heightWithoutView == imageHeightWithRule ? ruleTop : seedTop) + (line - 4) * lineHeight;
}

void Overlay::ClearViewLines() {
    for (std::int32_t row = heightWithoutView - margin + 1; row < tallest; ++row) image[row][0] = image[row][1] = 0;
    for (std::int32_t line = 5; line < 8; ++line) lineLengths[line] = 0;
}

// The generations run over about the last second, a second's worth.
std::int64_t Overlay::GenerationsASecond() const {
    std::int32_t span = std::min(momentsHeld - 1, rateFrames);
    if (span <= 0) return 0;
    const Moment &now = moments[newestMoment], &then = moments[(newestMoment - span + rateFrames + 1) % (rateFrames + 1)];
    std::int32_t millis = MillisBetween(then.time, now.time);
    if (millis <= 0) return 0;
    return ((now.generations - then.generations) * 1000 + millis / 2) / millis;
}

// The fullness, a column a sample with the newest at the right, from 0 at the bottom to the
// whole percent at or above the highest value shown at the top, which the labels on its left
// say; in tenths of a percent, so that a world a few percent full draws a line, not steps.
// Joined from column to column, so that the line never breaks.
void Overlay::Plot() {
    for (std::int32_t row = plotTop; row < plotTop + plotHeight; ++row) image[row][0] = image[row][1] = 0;
    auto sampleAt = [this](std::int32_t column) {
        return fullness[(newestSample - (plotWidth - 1 - column) + historySamples) % historySamples];
    };
    std::int32_t highest = 1;
    for (std::int32_t column = plotWidth - samples; column < plotWidth; ++column) highest = std::max(highest, sampleAt(column));
    const std::int32_t topPercent = (highest + 9) / 10;
    char label[8];
    const char* end = std::to_chars(label, label + sizeof label, topPercent).ptr;
    const auto labelLength = static_cast<std::int32_t>(end - label);
    WriteAt(std::string_view(label, static_cast<std::size_t>(labelLength)), plotLeft - 2 - labelLength * advance + 1, plotTop);
    // The 0 sits on the axis below the plot, so that a row stays clear between the labels.
    WriteAt("0", plotLeft - 2 - advance + 1, plotTop + plotHeight - 6);
    std::int32_t previous = -1;
    for (std::int32_t column = plotWidth - samples; column < plotWidth; ++column) {
        std::int32_t value = sampleAt(column);
        std::int32_t y = plotTop + plotHeight - 1 - value * (plotHeight - 1) / (topPercent * 10);
        std::int32_t from = previous < 0 ? y : previous;
        for (std::int32_t row = std::min(from, y); row <= std::max(from, y); ++row) Ink(plotLeft + column, row);
        previous = y;
    }
}

// A line drawn anew only when its text changes; the rows it takes are cleared first.
void Overlay::UpdateLine(std::int32_t line, std::string_view text) {
    if (text == std::string_view(lines[line], lineLengths[line])) return;
    for (std::int32_t row = 0; row < lineHeight; ++row) image[LineTop(line) + row][0] = image[LineTop(line) + row][1] = 0;
    SetLine(line, text);
}

void Overlay::UpdateNumber(std::int64_t value, std::string_view after, std::int32_t line) {
    char text[48];
    char* end = std::to_chars(text, text + 24, value).ptr;
    end = std::copy(after.begin(), after.end(), end);
    UpdateLine(line, std::string_view(text, static_cast<std::size_t>(end - text)));
}

void Notice::Show(std::string_view said, std::int32_t now, std::int32_t millis) {
    lasting = millis;
    std::memset(image, 0, sizeof image);
    length = 0;
    std::int32_t lines = 0, widest = 0;
    while (!said.empty() && lines < mostLines) {
        // As many words as fit; a word longer than a line is cut.
        std::string_view line = said.substr(0, most);
        if (said.size() > static_cast<std::size_t>(most))
            if (std::size_t space = line.find_last_of(' '); space != std::string_view::npos && space > 0) line = line.substr(0, space);
        said.remove_prefix(line.size());
        while (!said.empty() && said.front() == ' ') said.remove_prefix(1);
        if (lines > 0) text[length++] = ' ';
        std::copy(line.begin(), line.end(), text + length);
        length += line.size();
        WriteInto(&image[0][0] + static_cast<std::ptrdiff_t>(lines) * Overlay::lineHeight * pitch, pitch, width - margin, line, margin,
                  margin);
        widest = std::max(widest, static_cast<std::int32_t>(line.size()));
        ++lines;
    }
    shownWidth = 2 * margin + widest * advance - 1;
    shownHeight = std::max(lines, 1) * Overlay::lineHeight - 1 + 2 * margin;
    since = now;
    shown = true;
}

std::string_view Notice::Shown() const {
    return shown ? std::string_view(text, length) : std::string_view{};
}

void Notice::Draw(Host& host, std::int32_t pictureHeight) {
    // The clock is read only while a notice shows: the plain run asks no more of the host.
    if (!shown || MillisBetween(since, host.ClockMillis()) >= lasting) {
        shown = false;
        return;
    }
    host.PlotOverlay(&image[0][0], pitch, shownWidth, shownHeight, 0, std::max(pictureHeight - shownHeight, 0), ink, noticePaper);
}

// Every key and what the mouse does, in words every glyph of the font has.
constexpr std::string_view helpLines[Help::lineCount] = {
    "Keys and the mouse",
    "Space held   print the statistics",
    "S            statistics over the picture",
    "P            pause or go on",
    "N or Right   one generation, paused",
    "R            start again",
    "Delete       clear the world",
    "Ctrl+Z, Y    undo, redo; Ctrl+Shift+Z too",
    "+ and -      faster, slower, to flat out",
    "0; , and .   noise off or on; halve, double",
    "C            colours: classic, age, fade",
    "Left button  draw cells; right: erase",
    "Wheel; ] [   zoom in and out",
    "Middle drag  move the view; Shift+drag too",
    "Shift+arrow  move the view; Home: all of it",
    "Ctrl+C       copy the world as RLE",
    "Ctrl+V       paste a pattern",
    "Ctrl+S, F12  save the pattern, the picture",
    "F11          full screen; Escape leaves it",
    "F1 or ?      this help; F1 or Escape closes",
    "Alt+F4       quit",
};

Help::Help() {
    for (std::int32_t line = 0; line < lineCount; ++line)
        WriteInto(&image[0][0], pitch, width - margin, helpLines[line], margin, margin + line * Overlay::lineHeight);
}

std::string_view Help::Line(std::int32_t line) {
    return helpLines[line];
}

void Help::Draw(Host& host) const {
    host.PlotOverlay(&image[0][0], pitch, width, height, 0, 0, ink, paper);
}

void Overlay::UpdateRule(Rule rule) {
    ClearViewLines();  // they move with the rule's line
    for (std::int32_t row = ruleTop; row < imageHeightWithRule; ++row) image[row][0] = image[row][1] = 0;
    lineLengths[3] = 0;
    shownHeight = heightWithoutView = imageHeight;
    if (rule == conwayRule) return;
    char text[ruleTextMost];
    SetLine(3, std::string_view(text, WriteRule(rule, text)));
    shownHeight = heightWithoutView = imageHeightWithRule;
}

std::string_view Overlay::Line(std::int32_t line) const {
    return std::string_view(lines[line], lineLengths[line]);
}

void Overlay::Clear(Rule rule, std::uint32_t seed) {
    samples = momentsHeld = 0;
    newestSample = historySamples - 1;
    newestMoment = rateFrames;
    framesToSample = 0;
    generationsRun = 0;
    std::memset(image, 0, sizeof image);
    for (std::size_t& length : lineLengths) length = 0;
    // The axis the values stand on.
    for (std::int32_t column = 0; column < plotWidth; column += 2) Ink(plotLeft + column, plotTop + plotHeight);
    char text[24] = "seed ";
    SetLine(4, std::string_view(text, static_cast<std::size_t>(std::to_chars(text + 5, text + sizeof text, seed).ptr - text)));
    UpdateRule(rule);
}

// The numbers and the plot are drawn anew with each sample, seven or eight times a second,
// which is as often as anyone can read them; in between, the image is only shown again.
void Overlay::Draw(Host& host, const World& world, std::int64_t count, std::int32_t generations, bool stopped,
                   std::int32_t now, const ViewFacts* view) {
    generationsRun += generations;
    newestMoment = (newestMoment + 1) % (rateFrames + 1);
    moments[newestMoment] = Moment{now, generationsRun};
    momentsHeld = std::min(momentsHeld + 1, rateFrames + 1);
    if (framesToSample-- == 0) {
        framesToSample = framesPerSample - 1;
        newestSample = (newestSample + 1) % historySamples;
        fullness[newestSample] = world.PerMilleFull();
        samples = std::min(samples + 1, historySamples);
        UpdateNumber(count, " cycles", 0);
        UpdateNumber(fullness[newestSample] / 10, "% full", 1);
        if (stopped) UpdateLine(2, "paused");
        else UpdateNumber(GenerationsASecond(), " gen/s", 2);
        Plot();
        if (view != nullptr) UpdateNumber(world.LiveCells(), " live", 5);
    }
    if (view == nullptr && shownHeight != heightWithoutView) ClearViewLines();
    if (view != nullptr) {
        // The zoom and the cell follow every frame: the pointer moves between samples.
        if (lineLengths[5] == 0) UpdateNumber(world.LiveCells(), " live", 5);
        char text[32] = "view ";
        std::size_t length = 5 + view->zoom.copy(text + 5, 8);
        UpdateLine(6, std::string_view(text, length));
        if (view->overWorld) {
            char* end = std::to_chars(text, text + 12, view->x).ptr;
            end = std::copy_n(", ", 2, end);
            end = std::to_chars(end, text + 30, view->y).ptr;
            UpdateLine(7, std::string_view(text, static_cast<std::size_t>(end - text)));
        } else {
            UpdateLine(7, "");
        }
    }
    shownHeight = heightWithoutView + (view != nullptr ? viewLines * lineHeight : 0);
    host.PlotOverlay(&image[0][0], imagePitch, imageWidth, shownHeight, 0, 0, ink, paper);
}
