// The threads that share out the work of a rendering: layers drawn as one piece (their pictures and the
// shadows they cast) and layers displayed ahead of a rendering.
#pragma once

#include <functional>

namespace kx {

// Runs work(index) for every index 0 .. count - 1 on up to `threads` threads of the layers' own (at most as
// many as the machine has), each taking the next index left, while the calling thread waits; returns when
// every index is done. Work run there may hand work of its own to the blurs' threads, whose callers never wait
// for these; asked for on one of these threads, it runs there.
void runLayerJobs(int count, int threads, const std::function<void(int index)>& work);

// How many threads runLayerJobs uses at most: as many as the machine has.
int layerJobThreads();

}  // namespace kx
