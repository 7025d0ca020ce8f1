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
// Each input position posted, with the frames the output had taken from the player by then.
struct XaudioTestingPosition {
  std::uint32_t position;
  std::uint64_t playedFrames;
};
std::vector<XaudioTestingPosition> XaudioTestingPositionLog(XaudioPlayer* player);
// Frames decoded and handed to the output's queue so far.
std::uint64_t XaudioTestingDecodedFrames(XaudioPlayer* player);
// Blocks the output found its queue short of while more sound was due.
std::uint64_t XaudioTestingDryBlocks(XaudioPlayer* player);
// Makes XaudioGetVersion answer `version` for the API selector; 0 restores the real one.
void XaudioTestingSetApiVersion(std::uint32_t version);
