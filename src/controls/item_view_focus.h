// The focus of a list or table as assistive technologies hear and read it. The item the keys are on is
// heard as the focus, and reads as focused, while the list holds the keys (it, or an editor inside it, has
// the keyboard focus) and is on the screen, and never otherwise: Qt's lists and tables tell every change of
// their current item as a focus change and read their current item as focused, also in a list that is
// hidden, whose window is not even shown (a popover's list set to the photo or page just picked) or whose
// window is not the active one, so that a listener hears an item nobody can see after what the person landed
// on, and finds two objects focused at once. So while the list does not hold the keys no item is current: the
// one the keys were on waits aside and is current again once the list takes them. And when a list takes the
// focus, its item is heard after the list itself, so that the last word is the item the keys are on, not a
// nameless list.
#pragma once

#include <QAbstractItemView>
#include <QListView>
#include <QPersistentModelIndex>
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

// Whether `view` holds the keys: it has the keyboard focus (itself or through the widget it is the focus proxy
// of), or a widget inside it (an editor) has.
bool holdsKeys(const QAbstractItemView* view);
// Makes no item of `view` current (without telling anyone), keeping the one that was in `away`.
void putCurrentAside(QAbstractItemView* view, QPersistentModelIndex& away);
// Makes the item in `away` current again (without telling anyone) where none is, and forgets it.
void bringCurrentBack(QAbstractItemView* view, QPersistentModelIndex& away);

// A list or table (`View`: QListView, QTableView or a class of theirs) whose items are heard and read as
// above. Its owner asks heldCurrentIndex() for the item the keys are on, which currentIndex() answers only
// while the view holds them.
template <class View>
class FocusHeardView : public View {
    static_assert(std::is_base_of_v<QListView, View> || std::is_base_of_v<QTableView, View>,
                  "the list and the table are the views whose current item Qt tells without more");

public:
    using View::View;

    // The item the keys are on: the current one, or the one waiting aside while the view lacks the keys.
    QModelIndex heldCurrentIndex() const {
        const QModelIndex current = this->currentIndex();
        return current.isValid() ? current : QModelIndex(m_away);
    }
    // Puts the keys on `index`: current at once while the view holds the keys, else once it takes them.
    void setHeldCurrentIndex(const QModelIndex& index) {
        if (holdsKeys(this)) {
            this->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        } else {
            putCurrentAside(this, m_away);
            m_away = index;
        }
    }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        // The list's and the table's own versions only tell the focus event; the item view's does the rest.
        QAbstractItemView::currentChanged(current, previous);
        if (!m_takingFocus)
            announceCurrentItemFocus(this);
        // An item made current while the keys are elsewhere (the choice shown when a list opens) waits aside,
        // once whoever made it current has had the change.
        if (current.isValid() && !holdsKeys(this))
            QMetaObject::invokeMethod(this, [this] {
                if (!holdsKeys(this) && this->currentIndex().isValid())
                    putCurrentAside(this, m_away);
            }, Qt::QueuedConnection);
    }
    void focusInEvent(QFocusEvent* event) override {
        bringCurrentBack(this, m_away);
        // Taking the focus may make the first item current: it is heard after the view, once.
        m_takingFocus = true;
        View::focusInEvent(event);
        m_takingFocus = false;
        announceCurrentItemFocusLater(this);
    }
    void focusOutEvent(QFocusEvent* event) override {
        View::focusOutEvent(event);
        if (!holdsKeys(this))
            putCurrentAside(this, m_away);
    }

private:
    bool m_takingFocus = false;
    // The item the keys were on while they are elsewhere.
    QPersistentModelIndex m_away;
};

}  // namespace kx::controls
