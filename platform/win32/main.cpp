/*
 * Builds the Win32 host and runs the screen saver or the program with it, as the build defines.
 */
#include "app.h"
#include "host.h"

int main(int argc, char** argv) {
    Win32Host host;
#if defined(NOISELIFE_SCREEN_SAVER)
    return RunScreenSaver(host, argc, argv);
#else
    return RunProgram(host, argc, argv);
#endif
}
