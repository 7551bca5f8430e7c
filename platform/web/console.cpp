// The page's console: a panel on the page, newest line at the bottom and the oldest dropped
// past a limit, and the browser's own console. The page's script (index.html) keeps both.
#include <emscripten.h>

#include "shared.h"

EM_JS(void, AppendToConsole, (const char* data, int size, bool error), {
    const text = UTF8ToString(data, size);
    if (Module.appendConsole) Module.appendConsole(text, error);
});

void PrepareConsole() {}

bool WriteStandardOutput(const char* data, std::size_t size) {
    AppendToConsole(data, static_cast<int>(size), false);
    return true;
}

void WriteStandardError(const char* data, std::size_t size) {
    AppendToConsole(data, static_cast<int>(size), true);
}
