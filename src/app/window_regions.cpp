#include "app/window_regions.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <QRect>
#include <QScrollArea>

#include <algorithm>
#include <cstdlib>

namespace {

// A widget Tab may give the focus to: one that takes the focus from Tab, is shown in the window and
// enabled, and is not standing in for another (a focus proxy's widget gets it instead). A scroll area
// holding a panel is no stop of its own: the controls in it are, and it scrolls to each as it gets the focus.
bool takesTabFocus(const QWidget* widget, const QWidget* window) {
    if (const auto* area = qobject_cast<const QScrollArea*>(widget); area && area->widget())
        return false;
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->window() == window &&
           widget->isVisibleTo(window) && widget->isEnabled() && !widget->focusProxy();
}

}  // namespace

KXWindowRegions::KXWindowRegions(QWidget* window, std::vector<QWidget*> regions) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("windowRegions"));
    for (QWidget* region : regions)
        m_regions.emplace_back(region);
    const struct {
        QKeySequence keys;
        int step;
        const char* name;
    } moves[] = {{QKeySequence(Qt::Key_F6), 1, "NextRegion"}, {QKeySequence(Qt::SHIFT | Qt::Key_F6), -1, "PreviousRegion"}};
    for (const auto& move : moves) {
        auto* shortcut = new QShortcut(move.keys, window);
        shortcut->setObjectName(QString::fromLatin1(move.name));
        const int step = move.step;
        connect(shortcut, &QShortcut::activated, this, [this, step] { moveToRegion(step); });
    }
}

int KXWindowRegions::regionOf(const QWidget* widget) const {
    for (std::size_t i = 0; widget && i < m_regions.size(); ++i) {
        const QWidget* region = m_regions[i];
        if (region && (region == widget || region->isAncestorOf(widget)))
            return int(i);
    }
    return -1;
}

std::vector<QWidget*> KXWindowRegions::tabStops() const {
    // The window's focus chain lists the candidates (in the order the controls were made in).
    std::vector<std::pair<int, QWidget*>> stops;
    for (QWidget* widget = m_window->nextInFocusChain(); widget && widget != m_window;
         widget = widget->nextInFocusChain()) {
        if (!takesTabFocus(widget, m_window))
            continue;
        const int region = regionOf(widget);
        if (region >= 0 && m_regions[std::size_t(region)]->isVisibleTo(m_window))
            stops.emplace_back(region, widget);
    }
    // Within a region, reading order: rows from the top (controls whose top edges lie within half the
    // smaller height of each other share a row; a panel's scroll area comes before what it holds), left
    // to right in a row; the focus chain breaks ties.
    const auto box = [this](const QWidget* widget) { return QRect(widget->mapTo(m_window, QPoint(0, 0)), widget->size()); };
    std::stable_sort(stops.begin(), stops.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        const QRect ra = box(a.second), rb = box(b.second);
        const int rowTolerance = std::min(ra.height(), rb.height()) / 2;
        if (std::abs(ra.top() - rb.top()) > rowTolerance)
            return ra.top() < rb.top();
        return ra.left() < rb.left();
    });
    std::vector<QWidget*> widgets;
    widgets.reserve(stops.size());
    for (const auto& stop : stops)
        widgets.push_back(stop.second);
    return widgets;
}

int KXWindowRegions::indexOfFocus(const std::vector<QWidget*>& stops, bool next) const {
    // Without a focus (or a stop the chain reaches), Tab starts at the first stop, Shift+Tab at the last.
    const int none = next ? -1 : int(stops.size());
    QWidget* focus = m_window->focusWidget();
    if (!focus)
        return none;
    const auto at = [&](const QWidget* widget) {
        const auto found = std::find(stops.begin(), stops.end(), widget);
        return found == stops.end() ? -1 : int(found - stops.begin());
    };
    if (const int index = at(focus); index >= 0)
        return index;
    // The focus is on a widget Tab does not stop at (a control that took it by a click, one that hides):
    // the stop the focus chain comes to next, counted as if the focus were just before (or after) it.
    for (QWidget* widget = next ? focus->nextInFocusChain() : focus->previousInFocusChain();
         widget && widget != focus; widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (const int index = at(widget); index >= 0)
            return next ? index - 1 : index + 1;
    }
    return none;
}

bool KXWindowRegions::focusNextPrev(bool next) {
    const std::vector<QWidget*> stops = tabStops();
    if (stops.empty())
        return false;
    const int count = int(stops.size());
    const int index = indexOfFocus(stops, next);
    const int target = ((next ? index + 1 : index - 1) % count + count) % count;
    stops[std::size_t(target)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void KXWindowRegions::moveToRegion(int step) {
    const std::vector<QWidget*> stops = tabStops();
    if (stops.empty())
        return;
    const int count = int(m_regions.size());
    int region = regionOf(m_window->focusWidget());
    if (region < 0)
        region = step > 0 ? count - 1 : 0;
    for (int tried = 0; tried < count; ++tried) {
        region = ((region + step) % count + count) % count;
        for (QWidget* stop : stops) {
            if (regionOf(stop) == region) {
                // The focus comes as from Tab, so that the page starts its object steps afresh, and the
                // window shows its focus frames as after Tab.
                m_window->setAttribute(Qt::WA_KeyboardFocusChange);
                stop->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return;
            }
        }
    }
}
