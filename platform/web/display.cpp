// The page's canvas: a 2D canvas of the picture's own size, whose pixels are the buffer's,
// put there whole each frame. The page's style shows it at a whole scale with square pixels,
// so the host never scales. There is no window to close: the page simply stops with its tab.
#include <emscripten.h>

#include <cstdlib>
#include <vector>

#include "platform.h"
#include "shared.h"
#include "shell.h"

// The buffer's bytes are the canvas's, red, green, blue and alpha in that order.
constexpr std::uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
static std::vector<std::uint32_t> buffer;
static std::int32_t canvasWidth, canvasHeight;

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

void OpenWindow(std::int32_t width, std::int32_t height, std::int32_t scale, bool fullScreen, std::uint64_t hostWindow) {
    (void)scale, (void)fullScreen, (void)hostWindow;
    if (!OpenCanvas(width, height)) {
        static const char message[] = "noiselife: the page has no 2D canvas to draw on\n";
        WriteStandardError(message, sizeof message - 1);
        std::exit(1);
    }
    canvasWidth = width;
    canvasHeight = height;
    buffer.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), black);
    AttachPixels(buffer.data(), width, height, width, white, black);
    slotKnown = false;
}

// The keyboard and the page's focus arrive through their own callbacks (input.cpp), between
// animation frames: nothing is left pending here.
void ProcessWindowMessages() {}

void PauseMillis(std::int32_t milliseconds) {
    nextSlot = ClockMillis() + milliseconds;
    slotKnown = true;
}

bool FrameDue(std::int32_t now, double interval) {
    auto ahead = static_cast<std::int32_t>(static_cast<std::uint32_t>(nextSlot) - static_cast<std::uint32_t>(now));
    return !slotKnown || ahead <= interval / 2;
}

void ShowFrame() {
    PutPixels(buffer.data(), canvasWidth, canvasHeight);
}

void SetScreenSaver(bool on) {
    (void)on;
}

void ShowNotice(const char* text) {
    EM_ASM({ alert(UTF8ToString($0)); }, text);
}

// Milliseconds on the page's monotonic clock, counted from the epoch rather than from the
// page's load, so that each visit seeds the noise differently.
std::int32_t ClockMillis() {
    double now = EM_ASM_DOUBLE({ return performance.timeOrigin + performance.now(); });
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(now)));
}
