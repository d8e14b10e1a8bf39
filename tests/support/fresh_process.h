// Running one test of the running test executable in a process of its own, for tests that must find the
// process as it starts (nothing loaded yet).
#pragma once

#include "support/run_program.h"

namespace kxtest {

// Runs the test alone (one named DISABLED_, so that only this runs it), whatever shard this process is.
ProgramResult runTestInFreshProcess(const QString& testName);

// Runs the test alone, as above, from a copy of the test executable (a hard link where it can) in a temporary
// folder of its own: there neither an installed module beside it nor the build's modules are found, while its
// resources stay those of the running program. For tests of what a program without its modules does.
ProgramResult runTestAwayFromTheModules(const QString& testName);

}  // namespace kxtest
