// Running one test of the running test executable in a process of its own, for tests that must find the
// process as it starts (nothing loaded yet).
#pragma once

#include "support/run_program.h"

namespace kxtest {

// Runs the test alone (one named DISABLED_, so that only this runs it), whatever shard this process is.
ProgramResult runTestInFreshProcess(const QString& testName);

}  // namespace kxtest
