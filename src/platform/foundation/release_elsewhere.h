// Large value trees (an archive's entries once its bytes are written) take tens of milliseconds to free: they
// are handed to one thread of their own that frees them, so that the thread that made them goes on at once.
#pragma once

#include "platform/foundation/value.h"

namespace kx {

// Frees the value on the releasing thread. Values hold no objects of the model, only plain values whose
// shared parts (strings, data) count their references atomically.
void releaseElsewhere(Value value);

// Waits until every value handed over so far is freed (tests, and a program about to measure its memory).
void waitForReleases();

}  // namespace kx
