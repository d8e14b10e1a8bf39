// The threads the blurs share their work with.
#pragma once

#include <QtGlobal>

#include <functional>

namespace kx {

// The number of threads for a blur of `pixels` pixels: `threads` when it is positive, else as many as the
// machine has but no more than one for every `pixelsPerThread` pixels (below that, handing work to another
// thread costs more than it saves).
int blurThreadCount(int threads, qint64 pixels, qint64 pixelsPerThread);

// Runs work(worker, chunk) for every chunk 0 .. chunks - 1 on up to `workers` threads, the calling thread being
// worker 0; each worker takes the next chunk left, and no two run the same worker number at once. Returns when
// every chunk is done. The threads are the blurs' own, so that a blur asked for on a thread of another pool never
// waits for that pool's threads.
void runBlurChunks(int workers, int chunks, const std::function<void(int worker, int chunk)>& work);

}  // namespace kx
