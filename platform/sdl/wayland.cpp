// What SDL2 leaves undone on Wayland: telling a lost compositor from a close request. SDL
// reports both as a quit event; only the connection's own error state tells them apart. A
// build without the Wayland client headers has SDL alone, through the stub at the end.
#include <SDL.h>

#include "shell.h"

#if defined(NOISELIFE_WAYLAND)
#include <SDL_syswm.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void EndIfWaylandLost(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
    int error = wl_display_get_error(info.info.wl.display);
    if (error == 0) return;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "noiselife: lost the connection to the Wayland compositor (WAYLAND_DISPLAY=%s): %s\n",
                 display != nullptr && *display != '\0' ? display : "wayland-0", std::strerror(error));
    // SDL's clean-up would talk to a connection that is gone.
    _exit(1);
}

#else

void EndIfWaylandLost(SDL_Window*) {}

#endif
