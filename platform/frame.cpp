// The frame glue every host with a window shares: opening readies the console before
// anything else, the polled queries handle the pending messages first, and a frame waits for
// its slot on the schedule before it is shown. The host supplies the window, the pumping,
// the sleeping and the showing.
#include <algorithm>
#include <cstdio>
#include <string>

#include "shared.h"

void WindowHost::OpenDisplay(const DisplayRequest& request) {
    PrepareConsole();
    input.Reset();
    OpenWindow(request);
    ProcessWindowMessages();
    UpdateOutput();
    schedule.Start(::ClockMillis(), request.hertz);
}

// At the scale of the host's own placement, even while the picture is the whole output.
static void CellsOf(const OutputShape& shape, std::int32_t& columns, std::int32_t& rows) {
    const std::int32_t scale = std::max(shape.picture.scale, 1);
    columns = std::max(shape.width - shape.picture.left, 0) / scale;
    rows = std::max(shape.height - shape.picture.top, 0) / scale;
}

void WindowHost::DisplayCells(std::int32_t& columns, std::int32_t& rows) {
    OutputShape shape;
    if (!Output(shape)) return pixels.DisplayCells(columns, rows);
    CellsOf(shape, columns, rows);
}

void WindowHost::Cls() {
    pixels.Cls();
}

void WindowHost::Plot(float x, float y) {
    pixels.Plot(x, y);
}

void WindowHost::PlotMask(const std::uint64_t* mask, std::int32_t pitch, std::int32_t columns, std::int32_t rows) {
    pixels.PlotMask(mask, pitch, columns, rows);
}

void WindowHost::PlotShades(const std::uint64_t* planes, std::int64_t planeWords, std::int32_t pitch,
                            std::int32_t columns, std::int32_t rows, const std::uint32_t* palette) {
    pixels.PlotShades(planes, planeWords, pitch, columns, rows, palette);
}

void WindowHost::PlotOverlay(const std::uint64_t* bits, std::int32_t pitch, std::int32_t width, std::int32_t height,
                             std::int32_t left, std::int32_t top, std::uint32_t ink, std::uint32_t paper) {
    pixels.PlotOverlay(bits, pitch, width, height, left, top, ink, paper);
}

void WindowHost::PlotOutside(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    pixels.PlotOutside(left, top, width, height);
}

// At the top of a frame, before anything is painted: the one place where the output may
// change, and where a change joins the stream, after the pointer's events that came on the
// output before it and before those that come on the new one.
bool WindowHost::TerminateRequested() {
    ProcessWindowMessages();
    UpdateOutput();
    std::int32_t columns = 0, rows = 0;
    OutputShape shape;
    if (Output(shape)) CellsOf(shape, columns, rows);
    else pixels.DisplayCells(columns, rows);
    if (columns != outputColumns || rows != outputRows || !(shape == shapeTold)) {
        outputColumns = columns, outputRows = rows, shapeTold = shape;
        input.NoteEvent(InputEvent{.kind = InputEvent::Kind::Resize, .x = columns, .y = rows});
    }
    return input.TakeCloseRequest();
}

bool WindowHost::KeyHeld(std::int32_t keyCode) {
    ProcessWindowMessages();
    return input.IsKeyHeld(keyCode);
}

bool WindowHost::TakeEvent(InputEvent& event) {
    return input.TakeNotedEvent(event);
}

bool WindowHost::ShownPicture(std::vector<std::uint32_t>& rgb, std::int32_t& width, std::int32_t& height) {
    return pixels.ReadShown(rgb, width, height);
}

std::int32_t WindowHost::ClockMillis() {
    return ::ClockMillis();
}

std::int32_t WindowHost::Cores() {
    return UsableCores();
}

void WindowHost::SeedRandom(std::int32_t seed) {
    generators.Seed(seed);
}

void WindowHost::RandomWords(std::uint32_t* words, std::int32_t count) {
    generators.Words(words, count);
}

void WindowHost::WriteLine(std::string_view text) {
    ::WriteLine(text);
}

bool WindowHost::Say(std::string_view text, Saying) {
    // Through the C library's stream, as every other line on standard error goes, and out at
    // once: Windows' C library holds back what goes to a pipe.
    std::string line = "noiselife: ";
    line.append(text).append("\n");
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return true;
}

void WindowHost::WaitForSlot(std::int32_t sync) {
    // sync -1 keeps the display's own schedule. Nothing here waits for the vertical blank:
    // the schedule alone sets the pace.
    if (sync < 0) {
        std::int32_t delay = schedule.NextFrameDelay(::ClockMillis());
        if (delay > 0) PauseMillis(delay);
    }
}

// The buffer still holds the frame last shown, nothing having been painted into it since,
// unless the window's buffer was replaced (a resize, full screen): the frame is then painted.
bool WindowHost::Rest(std::int32_t sync) {
    if (pixels.AttachedSincePainted()) return false;
    WaitForSlot(sync);
    // As the messages at the frame's start left it.
    if (FrameLost()) ShowFrame();
    return true;
}

void WindowHost::Flip(std::int32_t sync) {
    WaitForSlot(sync);
    pixels.Settle();
    ShowFrame();
    pixels.FrameShown();
}
