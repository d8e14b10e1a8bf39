// How many threads a pool of background work (thumbnails, decodes ahead of drawing) gets, and the pool that
// cuts one picture's work into bands of rows.
#pragma once

#include <functional>

// Every core this process may use but one, which is left to the main thread, and never fewer than two, so that
// one slow or stuck item (a file on a stalled network folder, a huge picture) never holds up the rest, on any
// number of cores. Asked again, it follows the cores the process is allowed on now.
int backgroundThreadCount();

// Runs band(i) for i in [0, count): band 0 on the calling thread, the others at once on a pool of every
// core's thread, and returns when all are done. The bands must never wait for one another or for other
// work, so that a caller on any thread (a pool's included) always sees its bands run.
void runInBands(int count, const std::function<void(int)>& band);
