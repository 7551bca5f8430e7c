// The command line, read before anything opens: options as a user of a Debian or Windows
// program expects them, each refusal said on standard error with the way to the help.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app.h"

std::int32_t displayScale = 0;
bool startFullScreen = false;

static const char usage[] =
    "Usage: noiselife [--scale N] [--fullscreen]\n"
    "Conway's Game of Life, grown from noise.\n"
    "\n"
    "  --scale N      show each cell as N x N pixels, N from 1 to 16 (the default\n"
    "                 follows the desktop's own scale)\n"
    "  --fullscreen   start full screen\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Hold Space to print statistics on every frame. F11 or Alt+Enter switches full\n"
    "screen on and off, and Escape leaves it.\n";

static int Say(std::FILE* stream, const char* text) {
    std::fputs(text, stream);
    return std::fflush(stream) == 0 && !std::ferror(stream) ? 0 : 1;
}

static int Refuse(const char* before, std::string_view argument, const char* after = "") {
    std::fprintf(stderr, "noiselife: %s'%.*s'%s\nTry 'noiselife --help'.\n", before, static_cast<int>(argument.size()),
                 argument.data(), after);
    return 2;
}

// Whole numbers from 1 to 16 in plain decimal, and nothing else.
static bool ReadScale(std::string_view text, std::int32_t& scale) {
    if (text.empty() || text.size() > 2) return false;
    std::int32_t value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return false;
        value = value * 10 + (digit - '0');
    }
    if (value < 1 || value > 16) return false;
    scale = value;
    return true;
}

int ReadCommandLine(int argc, const char* const* argv) {
    displayScale = 0;
    startFullScreen = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help") return Say(stdout, usage);
        if (argument == "--version") return Say(stdout, "noiselife " NOISELIFE_VERSION "\n");
        if (argument == "--fullscreen") {
            startFullScreen = true;
        } else if (argument == "--scale" || argument.starts_with("--scale=")) {
            std::string_view value;
            if (argument != "--scale") value = argument.substr(std::strlen("--scale="));
            else if (i + 1 < argc) value = argv[++i];
            else return Refuse("option ", argument, " needs a number from 1 to 16");
            if (!ReadScale(value, displayScale)) return Refuse("invalid scale ", value, ": give a whole number from 1 to 16");
        } else if (argument.starts_with("-")) {
            return Refuse("unknown option ", argument);
        } else {
            return Refuse("unexpected argument ", argument);
        }
    }
    return -1;
}
