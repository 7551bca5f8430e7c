// The window-free parts of the platform, written once for every host and kept apart from the
// hosts so that tests can drive them directly, and what each host supplies in return. Only
// platform/ and its tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "vector_unit.h"  // the pixel painter and the random generators come per vector unit

struct Canvas;

// The operating system's files, as every host on it reaches them.
UserFiles& SystemFiles();


// What the window's messages leave for the program: the held keys, the close request, and the
// queue of events it takes at the start of each frame. Window-free, so that a test can drive
// it; each host keeps one and notes its window system's messages into it.
class InputQueue {
public:
    // Every key up, no close request, nothing queued, the pointer nowhere; memory for the
    // events of many frames, taken before frames run, which then allocate nothing for them.
    void Reset();

    // Held keys. A key counts as held from a press seen while the window had the keyboard
    // until its release; auto-repeat and keys already down when focus changed do not count.
    // Every press is queued as an event, with the modifiers held.
    void NoteKeyDown(std::int32_t keyCode);
    void NoteKeyUp(std::int32_t keyCode);
    void NoteKeyPhysicallyDown(std::int32_t keyCode, bool down);
    void NoteFocusChange(bool gained = false);
    bool IsKeyHeld(std::int32_t keyCode) const;

    // The close request: raised by window messages, read and cleared by one query.
    void NoteCloseRequest() { closeRequested = true; }
    bool TakeCloseRequest();

    // The pointer, as each window message about it leaves it: where it is in the picture's
    // pixels, whether it is over the window at all, and which button is held. A message that
    // changes none of those is not an event.
    void NotePointer(std::int32_t x, std::int32_t y, bool overWindow, PointerButton button);
    // Where the last message left the pointer; false while it is off the window.
    bool PointerPosition(std::int32_t& x, std::int32_t& y) const;
    // A file dropped on the window, at (x, y) of the picture where `over`.
    void NoteDrop(std::string path, std::int32_t x, std::int32_t y, bool over);

    // The events, oldest first. The queue holds eventsKept at most, far more than any frame's
    // messages: past that, events are let go and counted, and a Lost event says how many
    // once the queue is taken.
    static constexpr std::size_t eventsKept = std::size_t{1} << 18;
    void NoteEvent(InputEvent event);
    bool TakeNotedEvent(InputEvent& event);

private:
    std::int32_t Pressed(std::int32_t keyCode) const;

    bool held[keyCodeCount] = {};
    bool down[keyCodeCount] = {};  // the key as the keyboard last told us, whoever had the focus
    bool closeRequested = false;
    // Taken from the front; once all are taken the queue is emptied, keeping its memory.
    std::vector<InputEvent> events;
    std::size_t eventsTaken = 0;
    std::int32_t eventsLost = 0;
    InputEvent pointer{.kind = InputEvent::Kind::Pointer};  // as the last message left it
};

// Whether the pointer shows in full screen (in a window it always does): while it moves, and
// hidden again once it has been still for two seconds, so that it is there to draw and paste
// with and out of the way of the picture otherwise.
class PointerShown {
public:
    static constexpr std::int32_t stillMillis = 2000;
    void Moved(std::int32_t now) { lastMove = now, moved = true; }
    bool Shows(std::int32_t now) const { return moved && MillisBetween(lastMove, now) < stillMillis; }

private:
    std::int32_t lastMove = 0;
    bool moved = false;
};

// Frame pacing: at 60 Hz, 1000 / 60 leaves 16 ms and a remainder of 40 sixtieths, carried
// so that every third frame waits 17 ms and three frames take exactly 50 ms. The clock is a
// 32-bit millisecond counter that wraps after about 49.7 days, so times are kept unsigned and
// compared through their difference.
class FrameSchedule {
public:
    void Start(std::int32_t now, std::int32_t hertz);
    // Advances the schedule by one frame and returns how long to sleep before presenting.
    // A late frame gets 0, and the schedule restarts from `now`; the lost time is not made up.
    std::int32_t NextFrameDelay(std::int32_t now);

private:
    std::uint32_t due = 0;       // when the current frame is due
    std::int32_t period = 16;    // whole milliseconds per frame
    std::int32_t fraction = 40;  // the remainder of 1000 ms, in 1/hertz steps
    std::int32_t carry = 0;
    std::int32_t rate = 60;
};

// The random source: 64 xoshiro128++ generators side by side, so that vector code yields
// many words per step. The noise pass wants some 38,400 words a frame, and a single scalar
// generator would cost more than the rest of the frame together.
class RandomGenerators {
public:
    void Seed(std::int32_t seed);
    // Uniform 32-bit words, the same on every vector unit for the same seed.
    void Words(std::uint32_t* words, std::int32_t count);

    static constexpr int lanes = 64;

private:
    alignas(64) std::uint32_t state[4][lanes] = {};  // the four state words of every generator
};

// The off-screen buffer behind Cls and Plot, its scaler, and the frame's composition over it:
// the cells painted over a cleared buffer, then the overlay over them. The buffer stays the
// same from a frame's Cls until it is shown: hosts attach a new one only between frames.
class PixelBuffer {
public:
    // The buffer's memory: pitch is in pixels, colours in its own format. At a scale above 1,
    // every picture pixel is drawn as a scale x scale square of the buffer; width and height
    // are the buffer's, in its own pixels.
    void Attach(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch, std::uint32_t white,
                std::uint32_t black, std::int32_t scale = 1);
    // Where red, green and blue sit in the buffer's pixels, in bits from the bottom, for
    // colours other than white and black; alpha comes from black. Set before attaching; the
    // default is 0xAARRGGBB.
    void SetFormat(int redShift, int greenShift, int blueShift);
    // The desktop's own scale (its text's, in the buffer's pixels a point), which overlays are
    // never drawn smaller than; 1 where the host does not know it.
    void SetDesktopScale(std::int32_t scale);
    // How many whole picture pixels the attached buffer's output holds, at its scale.
    void DisplayCells(std::int32_t& columns, std::int32_t& rows) const;

    void Cls();
    void Plot(float x, float y);
    void PlotMask(const std::uint64_t* mask, std::int32_t pitch, std::int32_t columns, std::int32_t rows);
    void PlotShades(const std::uint64_t* planes, std::int64_t planeWords, std::int32_t pitch, std::int32_t columns,
                    std::int32_t rows, const std::uint32_t* palette);
    void PlotOverlay(const std::uint64_t* bits, std::int32_t pitch, std::int32_t width, std::int32_t height,
                     std::int32_t left, std::int32_t top, std::uint32_t ink, std::uint32_t paper);
    // Dark stripes, which no cell's colour is, over a rectangle of the picture.
    void PlotOutside(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    // The buffer as the frame has painted it so far, settled, as 0xRRGGBB; false with none
    // attached.
    bool ReadShown(std::vector<std::uint32_t>& rgb, std::int32_t& width, std::int32_t& height);
    // Carries out a Cls still pending, for when the frame is about to be shown.
    void Settle();
    // The frame painted since the last Cls is on the screen. Until then a buffer attached
    // anew gets it painted again, so the mask given to PlotMask must outlive the frame.
    void FrameShown() { ForgetFrame(); }
    // Whether a buffer was attached since a frame's painting began (at its Cls), at any time
    // up to its being shown: what it holds is not that frame, which must be painted again.
    bool AttachedSincePainted() const { return attachedSincePainted; }

private:
    struct Picture {
        // Where the painters draw, a picture pixel to a pixel: the buffer itself, or at a
        // scale above 1 a picture that ScaleRows blows up into it.
        std::uint32_t* pixels = nullptr;
        std::int32_t bufferWidth = 0, bufferHeight = 0, pitch = 0;
        std::uint32_t white = 0, black = 0;  // in the buffer's own format
        // Cls only marks the buffer: the frame's PlotMask then writes every pixel once, lit
        // or black, instead of clearing 300 KB and going over it again.
        bool clearPending = false;
        std::int32_t scale = 1;
        // The buffer the picture is shown in, in its own pixels: the same as pixels at scale 1.
        std::uint32_t* output = nullptr;
        std::int32_t outputWidth = 0, outputHeight = 0, outputPitch = 0;
        // The desktop's own scale, which an overlay is never drawn smaller than.
        std::int32_t desktopScale = 1;
    };
    // The cells painted since the last Cls, when they are the whole frame: the corner an
    // overlay left to the next one is painted from them if it does not come.
    struct PaintedFrame {
        const std::uint64_t* mask = nullptr;
        std::int32_t pitch = 0, columns = 0, rows = 0;
        const std::uint64_t* planes = nullptr;  // with a palette, the mask's cells are shaded
        std::int64_t planeWords = 0;
        const std::uint32_t* palette = nullptr;
    };

    std::uint32_t InBufferFormat(std::uint32_t rgb) const;
    void WidenRow(const std::uint32_t* from, std::uint32_t* to) const;
    void ScaleRows(std::int32_t firstRow, std::int32_t lastRow);
    void PaintMask(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t columns, std::int32_t rows);
    void PaintOwedCorner();
    static bool RepeatsRows(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t height);
    static void PaintRepeatedRows(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                                  const Canvas& canvas);
    void ForgetFrame() { painted = PaintedFrame{}; }
    void PlotMagnified(const std::uint64_t* bits, std::int32_t bitsPitch, std::int32_t imageWidth, std::int32_t imageHeight,
                       bool atCorner, std::int32_t k, std::uint32_t ink, std::uint32_t paper);

    Picture picture;
    int redShift = 16, greenShift = 8, blueShift = 0;
    // Scaled, the painters draw the picture at its own size into `unscaled`, which is as many
    // pixels as the buffer shows whole or in part, and ScaleRows blows it up into the buffer.
    // It is allocated when the buffer is attached, never while frames run.
    std::vector<std::uint32_t> unscaled;
    PaintedFrame painted;
    bool attachedSincePainted = true;
    std::uint32_t shadePalette[16] = {};
    // The last overlay's corner, which the cells of the next whole frame leave to the next
    // one: painted twice otherwise, it would cost as much again. Until the overlay comes, the
    // cells there are owed (cornerPending), and paid when the frame settles.
    std::int32_t coveredWidth = 0, coveredHeight = 0;
    bool cornerPending = false;
    // A row of a magnified overlay, widened once for the k rows it paints.
    static constexpr std::int32_t widestRow = 1 << 14;
    std::uint64_t widened[widestRow / 64] = {};
};

// What a host with a window of its own shares with the others: the frame glue over the
// pixel buffer, the held keys, the schedule, the random source and the console below. A host
// derives from it and supplies only what differs: how it opens its window, pumps its
// messages, sleeps and shows the buffer.
class WindowHost : public Host {
public:
    // Readies the console before anything else, opens the window, handles the messages
    // pending then, and starts the schedule.
    void OpenDisplay(const DisplayRequest& request) override;
    void DisplayCells(std::int32_t& columns, std::int32_t& rows) override;
    void Cls() override;
    void Plot(float x, float y) override;
    void PlotMask(const std::uint64_t* mask, std::int32_t pitch, std::int32_t columns, std::int32_t rows) override;
    void PlotShades(const std::uint64_t* planes, std::int64_t planeWords, std::int32_t pitch, std::int32_t columns,
                    std::int32_t rows, const std::uint32_t* palette) override;
    void PlotOverlay(const std::uint64_t* bits, std::int32_t pitch, std::int32_t width, std::int32_t height,
                     std::int32_t left, std::int32_t top, std::uint32_t ink, std::uint32_t paper) override;
    void PlotOutside(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
    // A frame waits for its slot on the schedule, then the buffer, settled, is shown.
    void Flip(std::int32_t sync) override;
    // The same wait, and the buffer shown again only where the window lost it.
    bool Rest(std::int32_t sync) override;
    bool TerminateRequested() override;
    bool KeyHeld(std::int32_t keyCode) override;
    bool TakeEvent(InputEvent& event) override;
    std::int32_t ClockMillis() override;
    std::int32_t Cores() override;
    void SeedRandom(std::int32_t seed) override;
    void RandomWords(std::uint32_t* words, std::int32_t count) override;
    void WriteLine(std::string_view text) override;
    // "noiselife: " and the text on standard error.
    bool Say(std::string_view text, Saying kind) override;
    UserFiles* Files() override { return &SystemFiles(); }
    bool ShownPicture(std::vector<std::uint32_t>& rgb, std::int32_t& width, std::int32_t& height) override;

    // What a host's own code notes the window system's messages into, and attaches its
    // window's memory to.
    InputQueue input;
    PixelBuffer pixels;

protected:
    // Opens the window, shown and black, with its buffer attached, or ends the process with
    // status 1 and a message on stderr.
    virtual void OpenWindow(const DisplayRequest& request) = 0;
    virtual void ProcessWindowMessages() = 0;  // handles every pending message of the window system
    virtual void PauseMillis(std::int32_t milliseconds) = 0;
    virtual void ShowFrame() = 0;  // puts the buffer, already settled, on the window
    // Whether the window lost what was last shown on it (it was uncovered, say) and the
    // window system left it to us to show again; asking forgets it.
    virtual bool FrameLost() { return false; }
    // Between frames, after the messages at a frame's start: a buffer that the messages
    // changed (a resize, full screen) is attached here, and never while a frame is painted.
    virtual void UpdateOutput() {}
    ~WindowHost() = default;

private:
    void WaitForSlot(std::int32_t sync);

    FrameSchedule schedule;
    RandomGenerators generators;
    OutputShape shapeTold;  // as the last Resize event told
    std::int32_t outputColumns = 0, outputRows = 0;
};

// The console's line writer, written once for every host.
void WriteLine(std::string_view text);

// Supplied by the operating system's layer (posix/, win32/ or web/), below every host.
// Milliseconds since some start, wrapping at 2^32.
std::int32_t ClockMillis();
// The processor cores the process may use, at least 1.
std::int32_t UsableCores();
// Readies standard output before anything else opens a file or writes to a pipe: on POSIX
// systems it holds the standard descriptors that are closed at start and ignores SIGPIPE.
void PrepareConsole();
// Puts every byte on standard output, waiting while a reader is merely slow; false when a
// write was refused.
[[nodiscard]] bool WriteStandardOutput(const char* data, std::size_t size);
// One attempt: a standard error that refuses too is left at that.
void WriteStandardError(const char* data, std::size_t size);

// The one answer to a refused write: "Error writing to stream" on standard error, with no
// line end, and the process ends with status -1.
[[noreturn]] void RefuseWrite();


// How many of the output's pixels across and down each pixel of an overlay takes, on an
// output of that size and a desktop of that scale: the same on every host.
std::int32_t OverlayMagnification(std::int32_t outputWidth, std::int32_t outputHeight, std::int32_t desktopScale);


// The largest whole scale at which the picture fits the output; 0 where even 1 does not.
std::int32_t LargestScale(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t outputWidth,
                          std::int32_t outputHeight);
// A scale of 0 takes the largest that fits, and never less than 1. Centred, the corner halves
// what is left over (rounded down); otherwise the picture sits at the top left.
Placement PlacePicture(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t outputWidth,
                       std::int32_t outputHeight, std::int32_t scale, bool centred);

// Says that a world of the picture's size needs a larger window than the work area's
// width x height even at scale 1, and ends the process with status 2.
[[noreturn]] void RefuseWorldLargerThan(std::int32_t width, std::int32_t height, std::int32_t pictureWidth,
                                        std::int32_t pictureHeight);

