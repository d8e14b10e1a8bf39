#include "model/stored_paths.h"

namespace {

thread_local int t_storedPathsHeld = 0;

}  // namespace

KXStoredPathsHeld::KXStoredPathsHeld() { ++t_storedPathsHeld; }

KXStoredPathsHeld::~KXStoredPathsHeld() { --t_storedPathsHeld; }

bool KXStoredPathsHeld::isActive() { return t_storedPathsHeld > 0; }
