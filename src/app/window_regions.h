// The keyboard's way round a document window. The window is read in regions: the toolbar, the resource
// panel's tab bar and the panel, the page (its scroll area), the bar under the page (page buttons, zoom),
// the settings panel's tab bar and the panel. Tab and Shift+Tab go through the controls that take the
// focus from Tab region by region in that order, and within a region in reading order (rows from the top,
// left to right); F6 and Shift+F6 jump to the first control of the next or previous region that has one (the menu bar
// has F10 and the Alt letters). Hidden regions (a side panel turned off) are passed over.
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

class KXWindowRegions : public QObject {
public:
    // `regions` in reading order; each a widget holding the controls of one region. The object belongs to
    // the window and installs the window's F6 and Shift+F6.
    KXWindowRegions(QWidget* window, std::vector<QWidget*> regions);

    // The controls Tab visits now, in order.
    std::vector<QWidget*> tabStops() const;
    // The region holding the widget, or -1.
    int regionOf(const QWidget* widget) const;
    const std::vector<QPointer<QWidget>>& regions() const { return m_regions; }

    // Moves the focus to the next or previous Tab stop (the window's focusNextPrevChild); false when the
    // window has none.
    bool focusNextPrev(bool next);
    // F6 (+1) and Shift+F6 (-1): the first Tab stop of the next region that has one.
    void moveToRegion(int step);

private:
    // The index of the stop the focus is on; for a focus elsewhere, the place just before (or after, going
    // back) the stop the focus chain reaches first from it.
    int indexOfFocus(const std::vector<QWidget*>& stops, bool next) const;

    QWidget* m_window;
    std::vector<QPointer<QWidget>> m_regions;
};
