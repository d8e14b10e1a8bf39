#include "controls/quiet_building.h"

namespace kx::controls {

namespace {

// Takes every event in place of the bridge to the assistive technologies, and tells none.
void hearNothing(QAccessibleEvent*) {}

}  // namespace

QuietWhileBuilding::QuietWhileBuilding() : m_previous(QAccessible::installUpdateHandler(&hearNothing)) {}

QuietWhileBuilding::~QuietWhileBuilding() {
    QAccessible::installUpdateHandler(m_previous);
}

}  // namespace kx::controls
