/*
 * Stands in for the display, input, clock, random numbers, settings and console with one global
 * record, which a test fills in before a run and reads afterwards. The member functions work on
 * that global rather than on their own object, so the state is shared whichever instance is
 * called. Drawing lands in plain arrays, and many of the calls are logged in order. Scripted
 * messages carry a frame number: Flip or a granted Rest ends a frame, TerminateRequested delivers
 * the messages due at the poll, and KeyHeld those due just before the report. ResetFake has to
 * come first, because the log keeps nothing beyond the capacity reserved there.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstdio>

#include "platform.h"
#include "shared.h"

FakePlatform fake;

// The reserves follow the assignment, which may replace the buffers; with no capacity, Record
// would drop calls instead of growing the log.
void ResetFake() {
    fake = FakePlatform{};
    fake.calls.reserve(1 << 20);  // recording must not allocate while a test counts allocations
    fake.console.reserve(1 << 20);
    fake.input.Reset();
    }

// A run of draws is one entry: how many calls the noise pass makes for them is its own affair.
static void Record(Call call) {
    if (call == Call::RandomWords && !fake.calls.empty() && fake.calls.back() == call) return;
    if (fake.calls.size() < fake.calls.capacity()) fake.calls.push_back(call);
}

static void DeliverMessages(bool atReport) {
    // Frames count from 1: after two flips and one rest, messages marked 4 are due. Delivered
    // messages stay in the list, so polling twice in a frame delivers them twice.
    int frame = fake.presents + fake.rests + 1;
    for (const Message& m : fake.messages) {
        if (m.frame != frame || m.beforeReport != atReport) continue;
        switch (m.kind) {
        case Message::SpaceDown: fake.input.NoteKeyDown(32); break;
        case Message::SpaceUp: fake.input.NoteKeyUp(32); break;
        case Message::FocusChangeSpaceDown: fake.input.NoteFocusChange(); fake.input.NoteKeyPhysicallyDown(32, true); break;
        case Message::FocusChangeSpaceUp: fake.input.NoteFocusChange(); fake.input.NoteKeyPhysicallyDown(32, false); break;
        case Message::CloseRequest: fake.input.NoteCloseRequest(); break;
        case Message::Press:
            // A Ctrl form is the key pressed with Ctrl held about it.
            if (m.key & controlKey) fake.input.NoteKeyDown(keyControl);
            // Both edges of the key arrive in one delivery, so a press is over before the caller
            // next asks about input.
            fake.input.NoteKeyDown(m.key & ~controlKey);
            fake.input.NoteKeyUp(m.key & ~controlKey);
            if (m.key & controlKey) fake.input.NoteKeyUp(keyControl);
            break;
        case Message::Drop: fake.input.NoteDrop(m.path, m.x, m.y, m.over); break;
        case Message::Pointer:
            if (!fake.hasPointer) break;
            fake.input.NotePointer(m.x, m.y, m.over,
                                   m.button == 1   ? PointerButton::Draw
                                   : m.button == 2 ? PointerButton::Erase
                                   : m.button == 3 ? PointerButton::Move
                                                   : PointerButton::None);
            break;
        case Message::KeyDown: fake.input.NoteKeyDown(m.key); break;
        case Message::KeyUp: fake.input.NoteKeyUp(m.key); break;
        case Message::Wheel:
            // The wheel has no field of its own in a message: its notches travel in `button`.
            fake.input.NoteEvent(InputEvent{.kind = InputEvent::Kind::Wheel, .x = m.x, .y = m.y, .over = true, .notches = m.button});
            break;
        }
    }
}


// The pixels follow the output, as a host's buffer does.
void FakePlatform::DisplayCells(std::int32_t& columns, std::int32_t& rows) {
    // An unchanged size keeps the pixels already drawn; a new one starts from a cleared buffer.
    columns = fake.outputColumns;
    rows = fake.outputRows;
    if (columns == fake.width && rows == fake.height) return;
    fake.width = columns;
    fake.height = rows;
    fake.pixels.assign(static_cast<std::size_t>(columns) * rows, 0);
}

// With nothing kept, the caller's settings stay as they were.
void FakePlatform::Load(SaverSettings& settings) {
    if (fake.keptSettings) settings = *fake.keptSettings;
}

void FakePlatform::Save(const SaverSettings& settings) {
    fake.keptSettings = settings;
}

// As the real dialog, OK only closes it with choices that are taken.
bool FakePlatform::Edit(std::uint64_t owner, SaverSettings& settings, bool (*acceptable)(const SaverSettings&)) {
    fake.dialogShown = true;
    fake.dialogOwner = owner;
    // A refusal leaves the caller's settings untouched, though the dialog still counts as shown.
    if (!fake.dialogChoices || !acceptable(*fake.dialogChoices)) return false;
    settings = *fake.dialogChoices;
    return true;
}

void FakePlatform::OpenDisplay(const DisplayRequest& request) {
    Record(Call::OpenDisplay);
    const std::int32_t width = request.width, height = request.height;
    fake.fullScreen = request.fullScreen;
    fake.scale = request.scale;
    fake.hostWindow = request.hostWindow;
    fake.fill = request.fill;
    fake.screenSaver = request.screenSaver;
    fake.displayOpen = true;
    fake.width = fake.openedWidth = width;
    fake.height = fake.openedHeight = height;
    fake.pixels.assign(width * height, 0);
    // Zero columns mean that no output size has been set, so the output takes the picture's size.
    // A size the test chose beforehand stands.
    if (fake.outputColumns == 0) fake.outputColumns = width, fake.outputRows = height;
}

void FakePlatform::Cls() {
    Record(Call::Cls);
    std::fill(fake.pixels.begin(), fake.pixels.end(), 0);
}

void FakePlatform::Plot(float x, float y) {
    Record(Call::Plot);
    // Coordinates are truncated, so 3.9 lands in column 3. Nothing is clipped here: the point must
    // lie inside the picture.
    fake.pixels[static_cast<int>(y) * fake.width + static_cast<int>(x)] = 1;
}

// The pitch counts 64-bit words: with a pitch of 5, cell (70, 2) is bit 6 of word 11. Clear bits
// leave old pixels alone, so a fresh picture needs Cls first.
void FakePlatform::PlotMask(const std::uint64_t* mask, std::int32_t pitch, std::int32_t columns, std::int32_t rows) {
    Record(Call::PlotMask);
    for (std::int32_t x = 0; x < std::min(columns, fake.width); ++x)
        for (std::int32_t y = 0; y < std::min(rows, fake.height); ++y)
            if (mask[y * pitch + x / 64] >> (x % 64) & 1) fake.pixels[y * fake.width + x] = 1;
}

void FakePlatform::PlotShades(const std::uint64_t* planes, std::int64_t planeWords, std::int32_t pitch, std::int32_t columns,
                std::int32_t rows, const std::uint32_t* palette) {
    Record(Call::PlotShades);
    fake.colours.assign(fake.pixels.size(), 0);
    for (std::int32_t x = 0; x < std::min(columns, fake.width); ++x)
        for (std::int32_t y = 0; y < std::min(rows, fake.height); ++y) {
            // Plane k supplies bit k of the palette index: a cell set in planes 0 and 2 has index
            // 5. The palette therefore needs 16 entries.
            std::uint32_t index = 0;
            for (int k = 0; k < 4; ++k) index |= static_cast<std::uint32_t>(planes[k * planeWords + y * pitch + x / 64] >> (x % 64) & 1) << k;
            fake.pixels[y * fake.width + x] = index != 0;
            fake.colours[y * fake.width + x] = palette[index];
        }
}

void FakePlatform::PlotOverlay(const std::uint64_t* bits, std::int32_t pitch, std::int32_t width, std::int32_t height, std::int32_t left,
                 std::int32_t top, std::uint32_t, std::uint32_t) {
    Record(Call::PlotOverlay);
    fake.overlay.assign(fake.pixels.size(), 0);
    fake.overlayLeft = left, fake.overlayTop = top, fake.overlayWidth = width, fake.overlayHeight = height;
    // The overlay is kept apart from the pixels: 0 is uncovered, 1 a set bit, 2 a clear one.
    // Clipping is at the right and bottom, so left and top must not be negative.
    for (std::int32_t y = 0; y < height && top + y < fake.height; ++y)
        for (std::int32_t x = 0; x < width && left + x < fake.width; ++x)
            fake.overlay[(top + y) * fake.width + left + x] = bits[y * pitch + x / 64] >> (x % 64) & 1 ? 1 : 2;
}

void FakePlatform::PlotOutside(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    Record(Call::PlotOutside);
    // The value 2 tells this area from cells, which are 0 or 1. A left of -5 and a width of 10
    // mark columns 0 to 4.
    for (std::int32_t y = std::max(top, 0); y < std::min(top + height, fake.height); ++y)
        for (std::int32_t x = std::max(left, 0); x < std::min(left + width, fake.width); ++x) fake.pixels[y * fake.width + x] = 2;
}

bool FakePlatform::Output(OutputShape& shape) {
    if (!fake.displayOpen) return false;
    shape = OutputShape{fake.outputColumns, fake.outputRows, fake.place};
    return true;
}

// The whole output becomes the picture, a pixel to a pixel, as a desktop host's does.
bool FakePlatform::PictureIsOutput(bool whole) {
    if (!fake.givesOutput) return false;
    fake.wholeOutput = whole;
    // Leaving the whole output restores the size asked for at opening, unless the display fills
    // its output. Either way the buffer is cleared and must be drawn again.
    fake.width = whole ? fake.outputColumns : fake.fill ? fake.outputColumns : fake.openedWidth;
    fake.height = whole ? fake.outputRows : fake.fill ? fake.outputRows : fake.openedHeight;
    fake.pixels.assign(static_cast<std::size_t>(fake.width) * fake.height, 0);
    return true;
}

bool FakePlatform::TakeEvent(InputEvent& event) {
    return fake.input.TakeNotedEvent(event);
}

void FakePlatform::Flip(std::int32_t) {
    Record(Call::Flip);
    ++fake.presents;
    // The count is raised first, so the hook gets the number of the frame just ended, and what it
    // changes is in place for the next.
    if (fake.atFlip) fake.atFlip(fake.presents + fake.rests);
}

bool FakePlatform::Rest(std::int32_t) {
    // A refused rest is neither logged nor counted, so the frame goes on.
    if (!fake.canRest) return false;
    Record(Call::Rest);
    ++fake.rests;
    if (fake.atFlip) fake.atFlip(fake.presents + fake.rests);
    return true;
}

bool FakePlatform::TerminateRequested() {
    Record(Call::TerminateRequested);
    // A change of the output joins the stream after what came on the old one, as on a desktop.
    OutputShape shape;
    // Remembering the shape last told makes one change give one Resize event, not one per poll.
    if (Output(shape) && !(shape == fake.shapeTold)) {
        fake.shapeTold = shape;
        fake.input.NoteEvent(InputEvent{.kind = InputEvent::Kind::Resize, .x = shape.width, .y = shape.height});
    }
    DeliverMessages(false);
    return fake.input.TakeCloseRequest();
}

bool FakePlatform::KeyHeld(std::int32_t keyCode) {
    Record(Call::KeyHeld);
    // Delivering before answering lets a key change that falls between the poll and the report
    // count in the same frame.
    DeliverMessages(true);
    return fake.input.IsKeyHeld(keyCode);
}

std::int32_t FakePlatform::ClockMillis() {
    Record(Call::ClockMillis);
    return fake.clock;
}

void FakePlatform::SeedRandom(std::int32_t seed) {
    Record(Call::SeedRandom);
    fake.seed = seed;
    // Setting the lowest bit keeps the state from being zero, from which the xorshift in
    // RandomWords would yield zeros for ever.
    fake.nextWord = static_cast<std::uint32_t>(seed) * 2654435761u | 1;  // a seed gives its own words
}

void FakePlatform::RandomWords(std::uint32_t* words, std::int32_t count) {
    Record(Call::RandomWords);
    for (std::int32_t i = 0; i < count; ++i) {
        if (fake.constantWord) {
            words[i] = *fake.constantWord;
            continue;
        }
        // The state carries over between calls, so two requests for 8 words give the same words as
        // one for 16. Seed 0 starts at state 1, and its first word is 270369.
        std::uint32_t& x = fake.nextWord;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        words[i] = x;
    }
}

void FakePlatform::WriteLine(std::string_view text) {
    Record(Call::WriteLine);
    fake.console.append(text);
    fake.console.append("\r\n");
}

bool FakePlatform::Say(std::string_view text, Saying kind) {
    // The text is kept even when there is no console, so a test can check what was said after a
    // false return.
    fake.said.emplace_back(kind, std::string(text));
    if (fake.noConsole) return false;
    std::fprintf(stderr, "noiselife: %.*s\n", static_cast<int>(text.size()), text.data());
    return true;
}
