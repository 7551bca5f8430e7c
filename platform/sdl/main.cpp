/*
 * Runs the program on one stack-held host; its result becomes the exit status.
 */
#include "app.h"
#include "host.h"

int main(int argc, char** argv) {
    SdlHost host;
    return RunProgram(host, argc, argv);
}
