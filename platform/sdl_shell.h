// Shared between the two halves of the SDL shell, and nothing else.
#pragma once

struct SDL_Window;

void StartWindowMessages(SDL_Window* window);
void ProcessWindowMessages();
bool HasWindowManager();
