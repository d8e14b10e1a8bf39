#include "app/menu_mnemonics.h"

#include "controls/key_order.h"

#include <QAction>
#include <QHash>
#include <QActionEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QShortcut>

#include <functional>
#include <vector>

namespace {

// Where the mnemonic of a text is: the index of the character after its '&', or -1 ("&&" is a character).
qsizetype mnemonicIndex(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        if (text.at(i + 1).isLetterOrNumber())
            return i + 1;
    }
    return -1;
}

// Gives the items of the menu bar and of every menu in it their mnemonics, now and each time an item is
// added or changes its text. Setting a text announces a change again: that one finds the mnemonic in place.
class MenuMnemonicKeeper : public QObject {
public:
    explicit MenuMnemonicKeeper(QMenuBar* bar) : QObject(bar) { watch(bar); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ActionAdded && type != QEvent::ActionChanged)
            return false;
        if (type == QEvent::ActionAdded) {
            if (QMenu* menu = static_cast<QActionEvent*>(event)->action()->menu())
                watch(menu);
        }
        giveMnemonics(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void watch(QWidget* widget) {
        if (!widget || widget->property("kxMnemonicsWatched").toBool())
            return;
        widget->setProperty("kxMnemonicsWatched", true);
        widget->installEventFilter(this);
        giveMnemonics(widget);
        for (QAction* action : widget->actions())
            watch(action->menu());
    }

    void giveMnemonics(QWidget* widget) {
        m_waiting.push_back(widget);
        if (m_giving)
            return;
        m_giving = true;
        while (!m_waiting.empty()) {
            QWidget* next = m_waiting.back();
            m_waiting.pop_back();
            giveMnemonicsNow(next);
        }
        m_giving = false;
    }

    static void giveMnemonicsNow(QWidget* widget) {
        const QList<QAction*> actions = widget->actions();
        QString taken;
        // Letters chosen before keep their items: a person's habit does not change with another item's text.
        std::vector<QAction*> waiting;
        for (QAction* action : actions) {
            if (action->isSeparator() || action->text().isEmpty())
                continue;
            if (const QChar letter = mnemonicOf(action->text()); !letter.isNull())
                taken.append(letter);
            else
                waiting.push_back(action);
        }
        // The rest share the free letters so that as many as can get one of their own: each takes the first
        // free letter it prefers, and one that finds all of its letters held moves a holder to another of
        // the holder's letters where it can (a matching by augmenting paths). An item that moves lets go of
        // the letter it held.
        std::vector<std::vector<qsizetype>> choices;
        for (const QAction* action : waiting)
            choices.push_back(mnemonicCandidates(action->text()));
        std::vector<qsizetype> chosen(waiting.size(), -1);
        QHash<QChar, std::size_t> holder;
        const auto letterOf = [&](std::size_t item, qsizetype index) { return waiting[item]->text().at(index).toLower(); };
        std::function<bool(std::size_t, QSet<QChar>&)> place = [&](std::size_t item, QSet<QChar>& seen) {
            // A free letter first, so that no item loses its choice while another has a free one.
            for (const qsizetype index : choices[item]) {
                const QChar letter = letterOf(item, index);
                if (taken.contains(letter) || seen.contains(letter) || holder.contains(letter))
                    continue;
                seen.insert(letter);
                chosen[item] = index;
                holder.insert(letter, item);
                return true;
            }
            for (const qsizetype index : choices[item]) {
                const QChar letter = letterOf(item, index);
                if (taken.contains(letter) || seen.contains(letter))
                    continue;
                seen.insert(letter);
                const auto held = holder.constFind(letter);
                if (held == holder.cend() || place(*held, seen)) {
                    chosen[item] = index;
                    holder.insert(letter, item);
                    return true;
                }
            }
            return false;
        };
        for (std::size_t item = 0; item < waiting.size(); ++item) {
            QSet<QChar> seen;
            place(item, seen);
        }
        for (std::size_t item = 0; item < waiting.size(); ++item) {
            if (chosen[item] >= 0)
                waiting[item]->setText(textWithMnemonicAt(waiting[item]->text(), chosen[item]));
        }
    }

    std::vector<QWidget*> m_waiting;
    bool m_giving = false;
};

}  // namespace

QChar mnemonicOf(const QString& text) {
    const qsizetype index = mnemonicIndex(text);
    return index < 0 ? QChar() : text.at(index).toLower();
}

std::vector<qsizetype> mnemonicCandidates(const QString& text) {
    // Word starts first ("Save As Template": S, A, T), then every letter or digit in order; each letter once.
    std::vector<qsizetype> candidates;
    QString letters;
    const auto add = [&](qsizetype i) {
        const QChar letter = text.at(i).toLower();
        if (!letters.contains(letter)) {
            letters.append(letter);
            candidates.push_back(i);
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLetterOrNumber() && (i == 0 || !text.at(i - 1).isLetterOrNumber()) &&
            (i == 0 || text.at(i - 1) != u'&'))
            add(i);
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLetterOrNumber())
            add(i);
    }
    return candidates;
}

QString textWithMnemonicAt(const QString& text, qsizetype index) {
    QString marked;
    marked.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == index)
            marked.append(u'&');
        marked.append(text.at(i));
        if (text.at(i) != u'&')
            continue;
        // "&&" is a character already; a lone '&' becomes one.
        marked.append(u'&');
        if (i + 1 < text.size() && text.at(i + 1) == u'&')
            ++i;
    }
    return marked;
}

void installMenuKeyboardAccess(QMainWindow& window) {
    QMenuBar* bar = window.menuBar();
    new MenuMnemonicKeeper(bar);
    // Alt+letter opens a menu as the letter comes, while the Alt press may still be held by a screen
    // reader's bridge: the press would reach the open menu late and close it.
    kx::controls::keepShortcutsInKeyOrder();
    auto* firstMenu = new QShortcut(QKeySequence(Qt::Key_F10), &window);
    firstMenu->setObjectName(QStringLiteral("OpenFirstMenu"));
    QObject::connect(firstMenu, &QShortcut::activated, bar, [bar] {
        for (QAction* action : bar->actions()) {
            if (action->isVisible() && action->isEnabled() && action->menu()) {
                bar->setActiveAction(action);
                return;
            }
        }
    });
}
