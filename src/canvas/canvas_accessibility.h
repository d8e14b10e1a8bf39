// What assistive technologies read of the canvas: the page's objects as the canvas's children, each with a
// role from its kind, a name from its kind and content ("Photo Beach.jpg", "Text “Happy birthday”",
// "Calendar March 2027", "Shape Star"), its place on the screen, and whether it is selected. Pressing an
// object selects it alone; toggling adds it to the selection or takes it out. A change of the selection or
// of the page's objects is announced to the listener.
#pragma once

#include <QString>

class KXGraph;
class KXPreview;

namespace kx::canvas {

// Installs the canvas's interface (once) and starts announcing the view's changes; called by the view.
void watchCanvasAccessibility(KXPreview* view);

// The name a listener hears for a page object.
QString accessibleGraphName(const KXGraph& graph);

}  // namespace kx::canvas
