// The page's canvas: a 2D canvas of the picture's own size, whose pixels are the buffer's,
// put there whole each frame. The page's style shows it at a whole scale with square pixels,
// so the host never scales the cells; the statistics and the notices lie over it on canvases
// of their own, in the screen's pixels. There is no window to close: the page simply stops with its tab.
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "platform.h"
#include "shared.h"
#include "host.h"
#include "shell.h"

// The buffer's bytes are the canvas's, red, green, blue and alpha in that order.
constexpr std::uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
static std::unique_ptr<std::uint32_t[]> buffer;
static std::int32_t canvasWidth, canvasHeight;
// A filling picture: the canvas is as many cells as the page's picture area holds, each
// cellScale device pixels across, and follows the area's size.
static bool filling;
static std::int32_t cellScale = 1;
// The world's picture, the canvas's size unless the program has the whole area as its own
// picture (wholeOutput): the canvas is then the area, a device pixel to a pixel.
static std::int32_t pictureWidth, pictureHeight;
static bool wholeOutput;

// When the next frame's slot comes, on the clock: the frame waits for the animation frame
// nearest to it instead of sleeping, which a page cannot do. A late frame sets no slot, and
// the next animation frame runs the next frame at once, as the desktop would.
static std::int32_t nextSlot;
static bool slotKnown;

EM_JS(bool, OpenCanvas, (int width, int height), {
    const canvas = Module.canvas;
    if (!canvas) return false;
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", {alpha : false});
    if (!context) return false;
    context.fillStyle = "#000";
    context.fillRect(0, 0, width, height);
    Module.canvasContext = context;
    if (Module.placeCanvas) Module.placeCanvas();
    return true;
});

EM_JS(void, PutPixels, (const void* pixels, int width, int height), {
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    Module.canvasContext.putImageData(new ImageData(bytes, width, height), 0, 0);
    if (Module.showConsole) Module.showConsole();
});

// The picture's area in device pixels, and the desktop's scale there: the device pixels to a
// CSS pixel, whole, and never less than 1.
EM_JS(void, MeasurePage, (std::int32_t * sizes), {
    const area = Module.pictureArea();
    HEAP32[sizes >> 2] = area[0];
    HEAP32[(sizes >> 2) + 1] = area[1];
    HEAP32[(sizes >> 2) + 2] = Math.max(1, Math.floor(window.devicePixelRatio || 1));
});

EM_JS(void, TellCellScale, (std::int32_t scale), { Module.cellScale = scale; });
EM_JS(void, TellWholeOutput, (bool whole), { Module.wholeOutput = whole; });

// The host's buffer, which the canvas's memory is attached to.
static PixelBuffer* attached;

static void MakeCanvas(std::int32_t width, std::int32_t height) {
    if (!OpenCanvas(width, height)) {
        static const char message[] = "noiselife: the page has no 2D canvas to draw on\n";
        WriteStandardError(message, sizeof message - 1);
        std::exit(1);
    }
    // The old buffer goes first, so that the new one may take its memory.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    buffer.reset();
    buffer.reset(new (std::nothrow) std::uint32_t[pixels]);
    if (buffer == nullptr) {
        char message[128];
        int length = std::snprintf(message, sizeof message, "noiselife: not enough memory for a picture of %d x %d\n",
                                   static_cast<int>(width), static_cast<int>(height));
        WriteStandardError(message, static_cast<std::size_t>(length));
        std::exit(1);
    }
    std::fill_n(buffer.get(), pixels, black);
    canvasWidth = width;
    canvasHeight = height;
    attached->SetFormat(0, 8, 16);  // the canvas's bytes are red, green, blue and alpha
    attached->Attach(buffer.get(), width, height, width, white, black);
}

// The largest picture the program draws: a filling canvas never grows past it.
static std::int32_t largestSide;
static std::int64_t largestCells;

// A filling canvas takes the area's size in whole cells whenever it changes, held to the
// largest picture, each side first and then its rows.
static void FollowPage() {
    std::int32_t sizes[3];
    MeasurePage(sizes);
    std::int32_t columns = std::max(1, sizes[0] / cellScale), rows = std::max(1, sizes[1] / cellScale);
    if (largestSide > 0) columns = std::min(columns, largestSide), rows = std::min(rows, largestSide);
    if (largestCells > 0 && std::int64_t{columns} * rows > largestCells) rows = static_cast<std::int32_t>(largestCells / columns);
    pictureWidth = columns, pictureHeight = rows;
    if (!wholeOutput && (columns != canvasWidth || rows != canvasHeight)) MakeCanvas(columns, rows);
}

// The area as the whole picture, whenever its size changes.
static void FollowArea() {
    std::int32_t sizes[3];
    MeasurePage(sizes);
    const std::int32_t width = std::max(1, sizes[0]), height = std::max(1, sizes[1]);
    if (width != canvasWidth || height != canvasHeight) MakeCanvas(width, height);
}

// Where the page's style puts the world's canvas in the area: the largest whole scale that
// fits, centred, or a filling world's scale from the top left (placeCanvas does the same).
bool WebHost::Output(OutputShape& shape) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return false;
    std::int32_t sizes[3];
    MeasurePage(sizes);
    const std::int32_t width = sizes[0], height = sizes[1];
    const std::int32_t scale = filling ? cellScale : std::max(1, std::min(width / pictureWidth, height / pictureHeight));
    shape.width = width, shape.height = height;
    shape.picture = Placement{scale, filling ? 0 : std::max(0, (width - pictureWidth * scale) / 2),
                              filling ? 0 : std::max(0, (height - pictureHeight * scale) / 2)};
    return true;
}

bool WebHost::PictureIsOutput(bool whole) {
    if (whole == wholeOutput) return true;
    wholeOutput = whole;
    TellWholeOutput(whole);  // before the canvas is made, which places it
    if (whole) FollowArea();
    else MakeCanvas(pictureWidth, pictureHeight);
    return true;
}

// The page has no full screen to start in but the browser's, and no other program's window.
void WebHost::OpenWindow(const DisplayRequest& request) {
    const std::int32_t width = request.width, height = request.height, scale = request.scale;
    const bool fill = request.fill;
    filling = fill;
    attached = &pixels;
    ListenToPage(input);
    largestSide = request.largestSide;
    largestCells = request.largestCells;
    if (fill) {
        std::int32_t sizes[3];
        MeasurePage(sizes);
        cellScale = scale > 0 ? scale : sizes[2];
        TellCellScale(cellScale);
        FollowPage();
    } else {
        pictureWidth = width, pictureHeight = height;
        MakeCanvas(width, height);
    }
    slotKnown = false;
}

// The keyboard and the page's focus arrive through their own callbacks (input.cpp), between
// animation frames.
void WebHost::ProcessWindowMessages() {}

// A filling canvas looks at the page's size as a frame starts.
void WebHost::UpdateOutput() {
    if (filling) FollowPage();
    if (wholeOutput) FollowArea();
}

void WebHost::PauseMillis(std::int32_t milliseconds) {
    nextSlot = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClockMillis()) + static_cast<std::uint32_t>(milliseconds));
    slotKnown = true;
}

bool FrameDue(std::int32_t now, double interval) {
    std::int32_t ahead = MillisBetween(now, nextSlot);
    return !slotKnown || ahead <= interval / 2;
}

// An overlay's pixels on its canvas (0 at the picture's top left, 1 at its bottom left),
// each of them a device pixel; `shown` false hides it.
EM_JS(void, PutOverlay, (int which, const void* pixels, int width, int height, bool shown), {
    const screen = Module.canvas, id = "overlay" + which;
    let overlay = document.getElementById(id);
    if (!shown) {
        if (overlay) overlay.hidden = true;
        return;
    }
    if (!overlay) {
        overlay = document.createElement("canvas");
        overlay.id = id;
        overlay.style.cssText = "position: absolute; image-rendering: pixelated; pointer-events: none;";
        screen.parentNode.appendChild(overlay);
    }
    if (overlay.width !== width || overlay.height !== height) overlay.width = width, overlay.height = height;
    const ratio = window.devicePixelRatio || 1;
    overlay.style.width = width / ratio + "px";
    overlay.style.height = height / ratio + "px";
    overlay.style.left = screen.style.left;
    const top = parseFloat(screen.style.top) || 0;
    overlay.style.top = (which == 0 ? top : top + (parseFloat(screen.style.height) || 0) - height / ratio) + "px";
    overlay.hidden = false;
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    overlay.getContext("2d").putImageData(new ImageData(bytes, width, height), 0, 0);
});

namespace {
// Each overlay's pixels, and whether this frame drew it and the last one showed it.
struct Overlay {
    std::vector<std::uint32_t> pixels;
    bool drawn = false, shown = false;
};
Overlay overlays[2];
}  // namespace

// Each of the image's pixels k x k of the screen's device pixels, as every host sizes them for
// its output, here the picture's area.
void WebHost::PlotOverlay(const std::uint64_t* bits, std::int32_t pitch, std::int32_t width, std::int32_t height,
                          std::int32_t left, std::int32_t top, std::uint32_t ink, std::uint32_t paper) {
    std::int32_t sizes[3];
    MeasurePage(sizes);
    const std::int32_t k = OverlayMagnification(sizes[0], sizes[1], sizes[2]);
    Overlay& overlay = overlays[left == 0 && top == 0 ? 0 : 1];
    const std::int32_t shownWidth = width * k, shownHeight = height * k;
    overlay.pixels.resize(static_cast<std::size_t>(shownWidth) * static_cast<std::size_t>(shownHeight));
    // Red, green and blue in the canvas's byte order, opaque.
    auto bytes = [](std::uint32_t rgb) { return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); };
    const std::uint32_t inkBytes = bytes(ink), paperBytes = bytes(paper);
    for (std::int32_t y = 0; y < shownHeight; ++y) {
        const std::uint64_t* row = bits + static_cast<std::int64_t>(y / k) * pitch;
        std::uint32_t* out = overlay.pixels.data() + static_cast<std::int64_t>(y) * shownWidth;
        for (std::int32_t x = 0; x < shownWidth; ++x) out[x] = (row[(x / k) >> 6] >> ((x / k) & 63) & 1) ? inkBytes : paperBytes;
    }
    PutOverlay(left == 0 && top == 0 ? 0 : 1, overlay.pixels.data(), shownWidth, shownHeight, true);
    overlay.drawn = overlay.shown = true;
}

void WebHost::ShowFrame() {
    PutPixels(buffer.get(), canvasWidth, canvasHeight);
    for (int which = 0; which < 2; ++which) {
        Overlay& overlay = overlays[which];
        if (overlay.shown && !overlay.drawn) PutOverlay(which, nullptr, 0, 0, false), overlay.shown = false;
        overlay.drawn = false;
    }
}
