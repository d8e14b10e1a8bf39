// A scope in which assistive technologies hear nothing of the application: for building a window that is
// not on the screen yet. The toolkit's file dialog fills its places and its lists as it is made and pointed
// at a folder, and tells the focus and the selection of their items as it goes, items that are replaced a
// moment later: a listener heard a focus on objects already gone when it asked what they were. What a
// listener needs of the dialog it hears once the dialog is shown. Main thread only; the scopes nest, each
// putting back what was there before it.
#pragma once

#include <QAccessible>

namespace kx::controls {

class QuietWhileBuilding {
public:
    QuietWhileBuilding();
    ~QuietWhileBuilding();
    QuietWhileBuilding(const QuietWhileBuilding&) = delete;
    QuietWhileBuilding& operator=(const QuietWhileBuilding&) = delete;

private:
    QAccessible::UpdateHandler m_previous;
};

}  // namespace kx::controls
