// Loading the show behind the loading screen, and shutting it down in order.
#pragma once

#include "d3d8_api.h"
#include "win_types.h"

// Copy of the temporary music file's path: the kit plays it, the shutdown deletes it.
extern char g_musicTempPath[MAX_PATH];

// Constructs the thirteen scenes into g_scenes in slot order; seven constructors also take the
// render-target size.
void ConstructScenes(int width, int height, int renderTargetSize);
// Runs Create on the scenes of slots first to last, in slot order.
void CreateScenes(IDirect3DDevice8* device, int first = 1, int last = 13);
// Releases and frees the scenes in slot order and clears their slots; empty slots are skipped.
void ReleaseScenes();

// Draws and presents loading-screen step n (0 to 100).
void DrawLoadingScreen(int n);
// Builds the scenes, counts the loading screen while creating them and preparing the music, then
// makes the first scene current, starts the demo timer and the music, and starts the show.
void LoadDemo();
// Stops the timer and the music, deletes the music file, frees the scenes, then the device and
// the Direct3D object.
void ShutdownDemo();
