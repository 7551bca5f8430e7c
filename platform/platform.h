// Everything the program needs from outside itself: a window to draw in, frame pacing,
// polled input, a random source, a clock and the console, as one host object. Each host (SDL2,
// Win32, the page, the tests' scripted fake) hands its own to the program; nothing here knows
// about Life.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keys.h"
#include "settings.h"  // the table of settings, which a screen saver's settings dialog shows

// Where a picture goes on an output: each of its pixels a scale x scale square, its top left
// corner at (left, top) of the output.
struct Placement {
    std::int32_t scale, left, top;
};

// An output as a host shows it: its size in its own pixels, and where the host's own
// placement puts the picture on it.
struct OutputShape {
    std::int32_t width = 0, height = 0;
    Placement picture{1, 0, 0};
    bool operator==(const OutputShape& other) const {
        return width == other.width && height == other.height && picture.scale == other.picture.scale &&
               picture.left == other.picture.left && picture.top == other.picture.top;
    }
};

// What the program asks a display to be, all at once as it opens.
struct DisplayRequest {
    std::int32_t width = 0, height = 0;  // the picture, in picture pixels
    std::int32_t scale = 0;              // each picture pixel's size; 0 follows the desktop's
    // Depth 0 of the classic call: a window. Full screen shows the picture at the largest
    // whole scale that fits, centred on black.
    bool fullScreen = false;
    // Another program's window to draw into, as a screen saver's display mode does, in place
    // of a window of our own: the picture at the largest whole scale that fits, centred on
    // black, and no keys. Its end and SIGTERM end the run normally. `rootWindow` stands for
    // the screen's root window; 0 opens a window as usual.
    std::uint64_t hostWindow = 0;
    // A picture that fills the display, for a world that takes the display's size: it sits at
    // the top left at the display's scale, the window can be resized, full screen has no
    // bars, and DisplayCells follows the output. The size above is then only the window's
    // first.
    bool fill = false;
    // A Windows screen saver: full screen above every other window with the pointer hidden,
    // ending at any key, click or movement of the pointer; in a host window, ending with it.
    bool screenSaver = false;
    std::int32_t hertz = 60;
    // The largest picture the program draws, where a host sizes a filling picture's memory
    // itself (the page's canvas): each side, and pixels in all. 0 for no limit.
    std::int32_t largestSide = 0;
    std::int64_t largestCells = 0;
};

// A screen saver's settings (the table's rows for screen savers, as text), kept for the user
// between runs, and the dialog that edits them: what a host that has them offers.
class SaverSettingsKeeper {
public:
    // Fills in what is kept; what is missing, or not of the kind kept, stays as it was.
    virtual void Load(SaverSettings& settings) = 0;
    virtual void Save(const SaverSettings& settings) = 0;
    // The settings dialog, owned by the window `owner` (0 for none), showing `settings`: true
    // once OK took choices that `acceptable` takes (they are then in `settings`), false for
    // Cancel.
    virtual bool Edit(std::uint64_t owner, SaverSettings& settings, bool (*acceptable)(const SaverSettings&)) = 0;

protected:
    ~SaverSettingsKeeper() = default;
};

// The user's files, where a host can reach them.
class UserFiles {
public:
    // The whole of the regular file at `path` (UTF-8) into `bytes`, when it holds at most `most`
    // bytes; otherwise false, with the reason in words in `why`. It never waits on a pipe or a
    // device, and reads nothing of a file that is too large.
    virtual bool Read(std::string_view path, std::size_t most, std::string& bytes, std::string& why) = 0;
    // Where the user's pictures go: the pictures folder the desktop names, or the home folder.
    virtual std::string PicturesFolder() = 0;
    // `bytes` as a new file in `folder`, named `name` and `extension`, or with -2, -3 and on
    // after the name where that is taken: never over a file that is there. Written to a
    // temporary name in the folder first and then renamed, so that a failure (a full disk, a
    // folder that cannot be written) leaves nothing behind. The path written, or the reason.
    virtual bool WriteNew(std::string_view folder, std::string_view name, std::string_view extension, std::string_view bytes,
                          std::string& path, std::string& why) = 0;

protected:
    ~UserFiles() = default;
};

// The system's clipboard, for text, where a host has one.
class ClipboardText {
public:
    virtual bool Put(std::string_view text) = 0;  // false where the system refused it
    virtual bool Take(std::string& text) = 0;     // false where it holds no text
    // Where reading means waiting on another program (X11's selections), asks for the text
    // of at most `most` bytes without waiting: it comes in a later frame as a Paste event, or
    // a PasteFailed one that says why. False where Take reads it at once.
    virtual bool Ask(std::size_t most) {
        (void)most;
        return false;
    }
protected:
    ~ClipboardText() = default;
};


// Which button the pointer holds: the left draws, the right erases, the middle moves the view.
enum class PointerButton { None, Draw, Erase, Move };

// One thing the user did at the window. A host queues them in the order they happened, and
// the program takes them all, in that order, at the start of each frame: nothing is merged,
// stretched or counted on the way.
struct InputEvent {
    enum class Kind {
        Key,      // a key went down (auto-repeat is not a press): `key`, `modifiers`
        Pointer,  // the pointer moved, or a button went down or up: `x`, `y`, `over`, `button`,
                  // and `modifiers` as they were then; off the window (`over` false) with a
                  // button held, where the drag went
        Wheel,    // the wheel turned `notches`, away from the user above 0, at `x`, `y`
        Paste,    // text handed over as a paste (the page's, or an answer to Ask): `text`
        PasteFailed,  // an Ask that came to nothing: why, in words, in `text`
        Drop,     // a file dropped at `x`, `y` (`over` false off the window): its path in `text`, UTF-8
        Focus,    // the window gained or lost the keyboard: `over` true for gained
        Resize,   // the display's output, or where its picture goes, changed: it now holds `x` x
                  // `y` picture pixels
        Lost,     // the queue was full: `notches` events after it were let go
    } kind = Kind::Key;
    std::int32_t key = 0;  // its code, plus controlKey for a letter or function key with Ctrl
    std::uint32_t modifiers = 0;
    // In the output's own pixels from its top left (see OutputShape), whatever the picture's
    // scale and place; never outside the window while `over`.
    std::int32_t x = 0, y = 0;
    bool over = false;
    PointerButton button = PointerButton::None;
    std::int32_t notches = 0;
    std::string text = {};
};

// What a message is: a refusal that keeps the run from starting, trouble with something asked
// for while it runs, or word of what was done (the path a save went to).
enum class Saying { Refusal, Trouble, Done };

// A host: one object, handed to the program, through which the program reaches everything
// outside itself. The program calls it; the host answers, and never calls the program.
// Abilities that only some hosts have are members that answer nullptr where there are none.
class Host {
public:
    // Opens the window and its off-screen pixel buffer, or ends the process with status 1 and
    // a message on stderr: the frame loop has nothing to draw on without it. A scale that was
    // asked for and does not fit the screen is refused with status 2 before any window shows.
    virtual void OpenDisplay(const DisplayRequest& request) = 0;
    // How many whole picture pixels the display's output holds, at its scale, as the frame
    // starts: the output changes only between frames, after the terminate query. 0 across
    // while it shows nothing, as a minimised window does.
    virtual void DisplayCells(std::int32_t& columns, std::int32_t& rows) = 0;

    virtual void Cls() = 0;
    virtual void Plot(float x, float y) = 0;
    // Lights pixel (x, y) for every set bit x % 64 of mask[y * pitch + x / 64]: a whole grid
    // of 64 cells to a word, row by row, in one call instead of one Plot per point. The mask
    // must stay as it is until the frame is shown (or the next Cls).
    virtual void PlotMask(const std::uint64_t* mask, std::int32_t pitch, std::int32_t columns, std::int32_t rows) = 0;
    // Like PlotMask, with every pixel of the columns and rows coloured: palette[the pixel's
    // bits in the four planes], which follow one another planeWords apart and are laid out as
    // PlotMask's mask is. The palette's 16 colours are 0xRRGGBB. The planes must stay as they
    // are until the frame is shown, as PlotMask's mask must.
    virtual void PlotShades(const std::uint64_t* planes, std::int64_t planeWords, std::int32_t pitch,
                            std::int32_t columns, std::int32_t rows, const std::uint32_t* palette) = 0;
    // A two-colour image over the picture, its top left at picture pixel (left, top): ink
    // where bit x % 64 of bits[y * pitch + x / 64] is set, paper elsewhere, both 0xRRGGBB;
    // whatever falls outside the picture is left out. Drawn after the cells, it covers them
    // in the picture only. The bits must last until the frame is shown.
    virtual void PlotOverlay(const std::uint64_t* bits, std::int32_t pitch, std::int32_t width, std::int32_t height,
                             std::int32_t left, std::int32_t top, std::uint32_t ink, std::uint32_t paper) = 0;
    // Over a rectangle of the picture, in its pixels, a pattern that no cell takes: what lies
    // outside the world where a view shows past its edge.
    virtual void PlotOutside(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
        (void)left, (void)top, (void)width, (void)height;
    }
    // The output as the frame starts, and where the host's own placement puts the picture on
    // it: false where the host cannot tell, and the picture is then the whole output at scale 1.
    virtual bool Output(OutputShape& shape) {
        (void)shape;
        return false;
    }
    // From the next paint on, the picture is the whole output, one of its pixels to each of
    // the output's (true): for a program that places the world on it itself. False gives the
    // picture back to the host's own placement. False, changing nothing, where the host
    // cannot (another program's window, the page).
    virtual bool PictureIsOutput(bool whole) {
        (void)whole;
        return false;
    }
    // Waits for the frame's slot on the display's schedule, then presents the buffer.
    virtual void Flip(std::int32_t sync) = 0;
    // In place of a frame that would show what the last one showed: waits for the slot as
    // Flip does and presents nothing, the output keeping the last frame presented (shown
    // again where the window system lost it, as an uncovered window does). False, at once and
    // without waiting, where the host cannot keep it: the frame is then painted and flipped.
    virtual bool Rest(std::int32_t sync) {
        (void)sync;
        return false;
    }

    // Both process the pending window messages first. A close request is reported once.
    virtual bool TerminateRequested() = 0;
    virtual bool KeyHeld(std::int32_t keyCode) = 0;
    // The oldest event that the messages handled so far left (it handles none itself); false
    // once all are taken.
    virtual bool TakeEvent(InputEvent& event) = 0;

    // Milliseconds on a clock that wraps at 2^32 (see MillisBetween).
    virtual std::int32_t ClockMillis() = 0;
    // Microseconds on a steady clock, for timing the work inside a frame.
    virtual std::int64_t ClockMicros() {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // The processor cores the program may use, where the host lets it use more than one.
    virtual std::int32_t Cores() { return 1; }
    virtual void SeedRandom(std::int32_t seed) = 0;
    // Uniform 32-bit words, for callers that need many draws at once.
    virtual void RandomWords(std::uint32_t* words, std::int32_t count) = 0;

    // Writes text and CR LF to stdout. A refused write ends the process with status -1.
    virtual void WriteLine(std::string_view text) = 0;
    // Tells the user something, the one way out for every message: true where the host has
    // shown it whole (on standard error, in a message box, in the page's line), false where
    // only the window can show it, which the program then does in its notice.
    virtual bool Say(std::string_view text, Saying kind) = 0;

    // The screen saver's kept settings and their dialog, where the host has them.
    virtual SaverSettingsKeeper* SaverSettingsKept() { return nullptr; }
    virtual UserFiles* Files() { return nullptr; }
    virtual ClipboardText* Clipboard() { return nullptr; }
    // The picture as this frame has drawn it so far, at the size it shows (each picture pixel
    // scale x scale), row by row as 0xRRGGBB, where the host can read it back.
    virtual bool ShownPicture(std::vector<std::uint32_t>& rgb, std::int32_t& width, std::int32_t& height) {
        (void)rgb, (void)width, (void)height;
        return false;
    }

protected:
    ~Host() = default;
};

// How much later `later` is than `earlier` on the host's clock, which wraps at 2^32
// milliseconds (after 49.7 days): exact for readings less than 24.8 days apart.
constexpr std::int32_t MillisBetween(std::int32_t earlier, std::int32_t later) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}
