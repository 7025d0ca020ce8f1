// The runtime library's rand(): a linear congruential generator seeded with 1 and never
// reseeded, so every run draws the same sequence. Main thread only.
#pragma once

// Next value, 0 to 32767.
int RuntimeRand();
