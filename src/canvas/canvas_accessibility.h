// What assistive technologies read of the canvas: the page's objects as the canvas's children, each with a
// role from its kind, a name from its kind and content ("Photo Beach.jpg", "Text “Happy birthday”",
// "Calendar March 2027", "Shape Star"), its place on the screen, and whether it is selected. Pressing an
// object selects it alone; toggling adds it to the selection or takes it out. A text object reads as text,
// its words as its text. An object that comes onto the page or leaves it (at the index the page holds it at),
// the objects of a page switched to, an object picked or let go, the object picked alone while the page has
// the focus (the focus moving through the page's objects) and the page itself once no object has the focus
// any more are announced to the listener in events the desktop's accessibility bridge passes on.
#pragma once

#include <QString>

class KXGraph;
class KXPreview;

namespace kx::canvas {

// Installs the canvas's interface (once) and starts announcing the view's changes; called by the view.
void watchCanvasAccessibility(KXPreview* view);
// Tells the listener that the view shows another page: the objects of the page left go, those of the page
// shown come; called by the view once it shows the page.
void announcePageShown(KXPreview* view);

// The name a listener hears for a page object.
QString accessibleGraphName(const KXGraph& graph);

}  // namespace kx::canvas
