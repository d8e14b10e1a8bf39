// The focus of a list or table as assistive technologies hear it. The item the keys are on is heard as the
// focus while the list has the keyboard focus and is on the screen, and never otherwise: Qt's lists and
// tables tell every change of their current item as a focus change, also in a list that is hidden or whose
// window is not even shown (a popover's list set to the photo or page just picked), so that a listener
// hears an item nobody can see after what the person landed on. And when a list takes the focus, its item
// is heard after the list itself, so that the last word is the item the keys are on, not a nameless list.
#pragma once

#include <QAbstractItemView>
#include <QListView>
#include <QTableView>

#include <type_traits>

class QFocusEvent;

namespace kx::controls {

// Tells assistive technologies that the current item of `view` has the focus, when the view has the keyboard
// focus and is shown; does nothing otherwise.
void announceCurrentItemFocus(QAbstractItemView* view);
// The same once the events under way are handled: after the focus event that Qt tells for the view itself
// when it takes the focus.
void announceCurrentItemFocusLater(QAbstractItemView* view);

// A list or table (`View`: QListView, QTableView or a class of theirs) whose items are heard as above.
template <class View>
class FocusHeardView : public View {
    static_assert(std::is_base_of_v<QListView, View> || std::is_base_of_v<QTableView, View>,
                  "the list and the table are the views whose current item Qt tells without more");

public:
    using View::View;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        // The list's and the table's own versions only tell the focus event; the item view's does the rest.
        QAbstractItemView::currentChanged(current, previous);
        if (!m_takingFocus)
            announceCurrentItemFocus(this);
    }
    void focusInEvent(QFocusEvent* event) override {
        // Taking the focus may make the first item current: it is heard after the view, once.
        m_takingFocus = true;
        View::focusInEvent(event);
        m_takingFocus = false;
        announceCurrentItemFocusLater(this);
    }

private:
    bool m_takingFocus = false;
};

}  // namespace kx::controls
