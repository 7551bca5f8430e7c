/*
 * Hands the command line to the entry point chosen at build time.
 */
#include "app.h"

int main(int argc, char** argv) {
#if defined(NOISELIFE_SCREEN_SAVER)
    return RunScreenSaver(argc, argv);
#else
    return RunProgram(argc, argv);
#endif
}
