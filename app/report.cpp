// The generation count and the statistics block printed while Space is held.
#include <algorithm>
#include <charconv>
#include <string_view>

#include "app.h"

// Formats into a stack buffer, so a frame that prints still allocates nothing.
static void WriteNumberLine(Host& host, std::string_view label, std::int64_t value, std::string_view suffix) {
    char line[64];
    char* end = line;
    end = std::copy(label.begin(), label.end(), end);
    end = std::to_chars(end, line + sizeof line, value).ptr;
    end = std::copy(suffix.begin(), suffix.end(), end);
    host.WriteLine(std::string_view(line, static_cast<std::size_t>(end - line)));
}

void ReportStatistics(Host& host, std::int64_t cycles, const World& world) {
    std::int32_t percentage = world.PercentageFull();
    host.WriteLine("");
    WriteNumberLine(host, "Cycles: ", cycles, "");
    WriteNumberLine(host, "Percentage full: ", percentage, "%");
}

// Held, not pressed: the block goes out on every frame while Space stays down. In another
// program's window the keyboard is that program's.
void Program::ReportPoint() {
    ++cycles;
    if (KeysOurs() && host->KeyHeld(keySpace)) ReportStatistics(*host, cycles, world);
}
