// Test seams of the MP3 playback kit. The program itself never calls these.
#pragma once

#include <cstdint>
#include <vector>

#include "xaudio_api.h"

// Codes of the commands the player thread has carried out, in order.
std::vector<int> XaudioTestingExecutedCommands(XaudioPlayer* player);
// How many of the player's two threads are still running.
int XaudioTestingThreadsRunning(XaudioPlayer* player);
// "sdl", "silent", or "none" before the first stream format is known.
const char* XaudioTestingSinkKind(XaudioPlayer* player);
// Makes XaudioGetVersion answer `version` for the API selector; 0 restores the real one.
void XaudioTestingSetApiVersion(std::uint32_t version);
