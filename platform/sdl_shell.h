// Shared between the parts of the SDL shell, and nothing else.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_SysWMmsg;

void StartWindowMessages(SDL_Window* window);
void ProcessWindowMessages();

// X11 only; elsewhere these report that nothing was done.
bool StartX11(SDL_Window* window, std::int32_t keyCode);  // true when the keys come from X11 itself
bool HasWindowManager();
void NoteX11Event(const SDL_SysWMmsg& message, std::int32_t keyCode);
