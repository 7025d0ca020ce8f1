// Link between our windows and SDL, for the Direct3D-style device and for tests.
#pragma once

#include <SDL.h>

#include "win_types.h"

// The SDL window behind a window handle; null for windows without one (message-only windows,
// dialogs) and for handles that are not live windows.
SDL_Window* WinGetSdlWindow(HWND hwnd);

// Wraps an SDL window made elsewhere in a window record (class-less; DefWindowProcA handles its
// messages) so it can be passed where a window handle is expected. The SDL window stays the
// caller's: DestroyWindow on the handle forgets it without destroying it.
HWND WinAdoptSdlWindow(SDL_Window* window);

// Starts SDL's video subsystem once (on the main thread); false when there is no display.
bool WinEnsureSdlVideo();
