// Loading the show behind the loading screen, and shutting it down in order.
#pragma once

#include "win_types.h"

// Copy of the temporary music file's path: the kit plays it, the shutdown deletes it.
extern char g_musicTempPath[MAX_PATH];

// Draws and presents loading-screen step n (0 to 100).
void DrawLoadingScreen(int n);
// Builds the scenes, counts the loading screen while creating them and preparing the music, then
// makes the first scene current, starts the demo timer and the music, and starts the show.
void LoadDemo();
// Stops the timer and the music, deletes the music file, frees the scenes, then the device and
// the Direct3D object.
void ShutdownDemo();
