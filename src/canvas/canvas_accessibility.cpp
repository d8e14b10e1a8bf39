#include "canvas/canvas_accessibility.h"

#include "canvas/canvas_view.h"

#include "page_layers/canvas_layer.h"

#include "model/calendar.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/photo.h"
#include "model/shape.h"
#include "model/shapes/parametric_shape.h"
#include "model/shapes/symbol_shape.h"
#include "model/text/text.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/undo_manager.h"
#include "platform/text/text_storage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QMetaObject>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QPolygonF>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kx::canvas {

namespace {

// The longest stretch of an object's text its name quotes.
constexpr int kQuotedTextLength = 40;

QString shapeKindName(std::uint32_t type) {
    static const std::map<std::uint32_t, const char*> names = {
        {KXShapeTypeRectangle, "Rectangle"},
        {KXShapeTypeEquilateralTriangle, "Triangle"},
        {KXShapeTypeRightTriangle, "Right Triangle"},
        {KXShapeTypeRoundedRectangle, "Rounded Rectangle"},
        {KXShapeTypeSingleArrow, "Arrow"},
        {KXShapeTypeDoubleArrow, "Double Arrow"},
        {KXShapeTypeOval, "Oval"},
        {KXShapeTypeBubble, "Speech Bubble"},
        {KXShapeTypeLozenge, "Lozenge"},
        {KXShapeTypePolygon, "Polygon"},
        {KXShapeTypeStar, "Star"},
        {KXShapeTypeLine, "Line"},
        {KXShapeTypeCurve, "Curve"},
        {KXShapeTypeArrowLine, "Arrow Line"},
    };
    const auto found = names.find(type);
    return found == names.end() ? QString() : localized(QString::fromLatin1(found->second));
}

// The text of a text object as one line, cut short with an ellipsis.
QString quotedText(const KXShape& shape) {
    auto* text = dynamic_cast<KXText*>(shape.text());
    if (!text)
        return {};
    QString line = text->textStorage().string().simplified();
    if (line.size() > kQuotedTextLength)
        line = line.left(kQuotedTextLength - 1).trimmed() + QChar(0x2026);
    return line;
}

QString calendarMonths(const KXCalendar& calendar) {
    const QStringList& months = calendar.months();
    const int first = std::clamp(int(calendar.firstMonth()), 1, 12);
    const int last = first + std::max(1, int(calendar.monthCount())) - 1;
    const auto monthName = [&](int month) {
        return months.size() >= 12 ? months.at((month - 1) % 12) : QString::number((month - 1) % 12 + 1);
    };
    const int year = calendar.year();
    if (last == first)
        return QStringLiteral("%1 %2").arg(monthName(first)).arg(year);
    if (last <= 12)
        return QStringLiteral("%1 – %2 %3").arg(monthName(first), monthName(last)).arg(year);
    return QStringLiteral("%1 %2 – %3 %4").arg(monthName(first)).arg(year).arg(monthName(last)).arg(year + 1);
}

QAccessible::Role graphRole(const KXGraph& graph) {
    switch (graph.graphType()) {
    case KXGraphTypeText:
        // Read as text: its words are its text, which a reader speaks and walks word by word.
        return QAccessible::EditableText;
    case KXGraphTypeCalendar:
        return QAccessible::Table;
    case KXGraphTypeGroup:
        return QAccessible::Grouping;
    default:
        return QAccessible::Graphic;
    }
}

KXCanvas::GraphList pageGraphs(const KXPreview* view) {
    return view && view->canvas() ? view->canvas()->graphs() : KXCanvas::GraphList();
}

// One object of the page, known by a weak reference so that it reads as gone once the page lets it go.
class GraphInterface final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleTextInterface {
public:
    GraphInterface(KXPreview* view, const std::shared_ptr<KXGraph>& graph) : m_view(view), m_graph(graph) {}

    std::shared_ptr<KXGraph> graph() const { return m_graph.lock(); }
    // An object leaving the page stays valid until its leaving is announced, so that the listener learns
    // which child went.
    void setLeaving() { m_leaving = true; }

    bool isValid() const override {
        const auto g = graph();
        if (!m_view || !g)
            return false;
        if (m_leaving)
            return true;
        const KXCanvas::GraphList graphs = pageGraphs(m_view);
        return std::find(graphs.begin(), graphs.end(), g) != graphs.end();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override {
        const auto g = graph();
        if (!g || t != QAccessible::Name)
            return {};
        return accessibleGraphName(*g);
    }
    QAccessible::Role role() const override {
        const auto g = graph();
        return g ? graphRole(*g) : QAccessible::Graphic;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const auto g = graph();
        if (!g || !m_view) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.multiSelectable = true;
        state.selected = g->isSelected();
        state.focusable = true;
        state.focused = m_view->hasFocus() && g->isSelected() && m_view->selectedGraphs().size() == 1;
        state.movable = !g->isLocked();
        state.sizeable = !g->isLocked();
        state.readOnly = g->isLocked();
        const QRect shown = m_view->rect();
        state.offscreen = !shown.intersects(localRect());
        if (!m_view->isVisible())
            state.invisible = true;
        return state;
    }
    QRect rect() const override {
        if (!m_view)
            return {};
        const QRect local = localRect();
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TextInterface && role() == QAccessible::EditableText)
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& name) override {
        const auto g = graph();
        if (!g || !m_view || !isValid())
            return;
        if (name == pressAction()) {
            m_view->setSelectedGraphs({g});
        } else if (name == toggleAction()) {
            KXCanvas::GraphList selected = m_view->selectedGraphs();
            const auto at = std::find(selected.begin(), selected.end(), g);
            if (at == selected.end())
                selected.push_back(g);
            else
                selected.erase(at);
            m_view->setSelectedGraphs(selected);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The words of a text object, read only: a reader speaks them and moves through them.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString words = allWords();
        return words.mid(startOffset, std::max(0, endOffset - startOffset));
    }
    int characterCount() const override { return int(allWords().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = std::max(offset, characterCount());
        return {};
    }

private:
    QString allWords() const {
        const auto g = graph();
        const auto* shape = dynamic_cast<const KXShape*>(g.get());
        auto* words = shape ? dynamic_cast<KXText*>(shape->text()) : nullptr;
        return words ? words->textStorage().string() : QString();
    }

    // The object's frame in the view's coordinates.
    QRect localRect() const {
        const auto g = graph();
        if (!g || !m_view)
            return {};
        const kx::Rect frame = g->frameRect();
        QPolygonF corners;
        for (const kx::Point& corner :
             {frame.origin, kx::Point(frame.origin.x + frame.size.width, frame.origin.y),
              kx::Point(frame.origin.x, frame.origin.y + frame.size.height),
              kx::Point(frame.origin.x + frame.size.width, frame.origin.y + frame.size.height)})
            corners << m_view->viewPointForPagePoint(corner);
        return corners.boundingRect().toAlignedRect();
    }

    QPointer<KXPreview> m_view;
    std::weak_ptr<KXGraph> m_graph;
    bool m_leaving = false;
};

// The canvas: a canvas role whose children are the page's objects, front last as the page stacks them.
class CanvasInterface final : public QAccessibleWidget {
public:
    explicit CanvasInterface(KXPreview* view) : QAccessibleWidget(view, QAccessible::Canvas) {}
    ~CanvasInterface() override {
        for (const auto& [graph, id] : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return localized(QStringLiteral("Page"));
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiSelectable = true;
        return state;
    }
    int childCount() const override {
        return m_countedChildren >= 0 ? m_countedChildren : int(pageGraphs(view()).size());
    }
    QAccessibleInterface* child(int index) const override {
        const KXCanvas::GraphList graphs = pageGraphs(view());
        if (index < 0 || std::size_t(index) >= graphs.size())
            return nullptr;
        forgetGone(graphs);
        const std::shared_ptr<KXGraph>& graph = graphs[std::size_t(index)];
        auto found = m_ids.find(graph.get());
        if (found != m_ids.end()) {
            auto* known = static_cast<GraphInterface*>(QAccessible::accessibleInterface(found->second));
            if (known && known->graph() == graph)
                return known;
            QAccessible::deleteAccessibleInterface(found->second);
            m_ids.erase(found);
        }
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(new GraphInterface(view(), graph));
        m_ids.emplace(graph.get(), id);
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* known = dynamic_cast<const GraphInterface*>(child);
        if (!known)
            return -1;
        const KXCanvas::GraphList graphs = pageGraphs(view());
        const auto at = std::find(graphs.begin(), graphs.end(), known->graph());
        return at == graphs.end() ? -1 : int(at - graphs.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The frontmost object under the point.
        for (int i = childCount(); i-- > 0;) {
            QAccessibleInterface* object = child(i);
            if (object && object->rect().contains(x, y))
                return object;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const KXCanvas::GraphList selected = view()->selectedGraphs();
        if (!view()->hasFocus() || selected.size() != 1)
            return nullptr;
        const KXCanvas::GraphList graphs = pageGraphs(view());
        const auto at = std::find(graphs.begin(), graphs.end(), selected.front());
        return at == graphs.end() ? nullptr : child(int(at - graphs.begin()));
    }

    // The interface of an object on the page, registered; null for an object not on it.
    QAccessibleInterface* interfaceOf(const std::shared_ptr<KXGraph>& graph) const {
        const KXCanvas::GraphList graphs = pageGraphs(view());
        const auto at = std::find(graphs.begin(), graphs.end(), graph);
        return at == graphs.end() ? nullptr : child(int(at - graphs.begin()));
    }
    // The registered interface of an object that left the page, kept valid for the announcement of its
    // leaving; null when none was ever handed out.
    GraphInterface* leavingInterfaceOf(const KXGraph* graph) const {
        const auto found = m_ids.find(graph);
        if (found == m_ids.end())
            return nullptr;
        auto* known = static_cast<GraphInterface*>(QAccessible::accessibleInterface(found->second));
        if (known)
            known->setLeaving();
        return known;
    }
    // Tells the listener that the object at `index` came onto the page. The desktop bridge of the Qt this
    // program is built with tells an addition at the index of the parent's child count at that moment (as
    // if the child were told before it was counted); the page counts only the objects before the new one
    // while it is told, so that the listener inserts it where the page holds it. A bridge that asks the
    // index of the child itself finds the same index.
    void announceAdded(int index) const {
        QAccessibleInterface* added = child(index);
        if (!added)
            return;
        m_countedChildren = index;
        QAccessibleEvent event(added, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&event);
        m_countedChildren = -1;
    }
    // Lets go of the interface of an object that left the page.
    void forget(const KXGraph* graph) const {
        const auto found = m_ids.find(graph);
        if (found == m_ids.end())
            return;
        QAccessible::deleteAccessibleInterface(found->second);
        m_ids.erase(found);
    }

private:
    KXPreview* view() const { return static_cast<KXPreview*>(widget()); }
    // Lets go of the interfaces of objects no longer on the page.
    void forgetGone(const KXCanvas::GraphList& graphs) const {
        for (auto it = m_ids.begin(); it != m_ids.end();) {
            const bool onPage = std::any_of(graphs.begin(), graphs.end(),
                                            [&](const std::shared_ptr<KXGraph>& g) { return g.get() == it->first; });
            if (onPage) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it->second);
            it = m_ids.erase(it);
        }
    }

    mutable std::map<const KXGraph*, QAccessible::Id> m_ids;
    // While an addition is told: the children the page counts (see announceAdded); -1 otherwise.
    mutable int m_countedChildren = -1;
};

QAccessibleInterface* canvasInterface(const QString& key, QObject* object) {
    if (object && key == QLatin1String(KXPreview::staticMetaObject.className()))
        return new CanvasInterface(static_cast<KXPreview*>(object));
    return nullptr;
}

// Tells the listener what changes on the page, in events the desktop's bridge passes on whole: an object
// that comes or goes (created, destroyed, with the object itself), every object of a page switched to (the
// objects of the page left go, those of the page shown come, each at its index), an object picked or let go
// (its selected state), and the object picked alone while the page has the focus (a focus event on it, so
// that its name and role are spoken as the focus moves through the page's objects by Tab, by click or by the
// arrow keys). When that object is let go (a click on the empty page, several picked), deleted, cut or taken
// off by an undo, or the page is switched, the focus is back on the page itself, and a focus event on the
// page tells it.
class CanvasAnnouncer final : public QObject {
public:
    explicit CanvasAnnouncer(KXPreview* view) : QObject(view), m_view(view) {
        auto& center = kx::NotificationCenter::defaultCenter();
        m_tokens.push_back(center.addObserver(KXGraphSelectionChange, view, [this](const kx::Notification&) {
            announceChanges();
        }));
        for (const QString& name : {KXCanvasAddGraph, kx::UndoManagerCheckpointNotification,
                                    kx::UndoManagerDidUndoChangeNotification, kx::UndoManagerDidRedoChangeNotification})
            m_tokens.push_back(center.addObserver(name, nullptr, [this](const kx::Notification&) {
                announceChanges();
            }));
        view->installEventFilter(this);
        m_known = snapshot();
    }

    // The objects that came or went, those picked or let go, and where the focus is now.
    void announceChanges() {
        announceChildren();
        announceSelection();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The page's own focus event comes first; the object picked on it is told after it.
        if (watched == m_view && event->type() == QEvent::FocusIn)
            QMetaObject::invokeMethod(this, [this] { announceFocus(true); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    struct Known {
        const KXGraph* graph;
        bool selected;
    };
    std::vector<Known> snapshot() const {
        std::vector<Known> known;
        for (const auto& graph : pageGraphs(m_view))
            known.push_back({graph.get(), graph->isSelected()});
        return known;
    }
    CanvasInterface* canvas() const {
        return m_view ? dynamic_cast<CanvasInterface*>(QAccessible::queryAccessibleInterface(m_view.data())) : nullptr;
    }
    static void send(QAccessibleInterface* iface, QAccessible::Event type) {
        if (!iface)
            return;
        QAccessibleEvent event(iface, type);
        QAccessible::updateAccessibility(&event);
    }

    // Objects that left the page or came onto it since the last look.
    void announceChildren() {
        if (!m_view)
            return;
        const std::vector<Known> now = snapshot();
        const auto contains = [](const std::vector<Known>& list, const KXGraph* graph) {
            return std::any_of(list.begin(), list.end(), [&](const Known& k) { return k.graph == graph; });
        };
        CanvasInterface* iface = QAccessible::isActive() ? canvas() : nullptr;
        if (iface) {
            for (const Known& gone : m_known)
                if (!contains(now, gone.graph)) {
                    send(iface->leavingInterfaceOf(gone.graph), QAccessible::ObjectDestroyed);
                    iface->forget(gone.graph);
                }
            const KXCanvas::GraphList graphs = pageGraphs(m_view);
            for (std::size_t i = 0; i < graphs.size(); ++i)
                if (!contains(m_known, graphs[i].get()))
                    iface->announceAdded(int(i));
        }
        // Objects keep the selected state last told; a new one counts as not picked, so that its being
        // picked is told too (by announceSelection).
        std::vector<Known> kept;
        for (const Known& current : now) {
            const auto before = std::find_if(m_known.begin(), m_known.end(),
                                             [&](const Known& k) { return k.graph == current.graph; });
            kept.push_back(before == m_known.end() ? Known{current.graph, false} : *before);
        }
        m_known = kept;
    }

    // Objects picked or let go, then the focus on the object picked alone.
    void announceSelection() {
        if (!m_view)
            return;
        CanvasInterface* iface = QAccessible::isActive() ? canvas() : nullptr;
        for (const auto& graph : pageGraphs(m_view)) {
            const auto known = std::find_if(m_known.begin(), m_known.end(),
                                            [&](const Known& k) { return k.graph == graph.get(); });
            const bool selected = graph->isSelected();
            if (known != m_known.end() && known->selected == selected)
                continue;
            if (known != m_known.end())
                known->selected = selected;
            if (iface)
                send(iface->interfaceOf(graph), selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        }
        announceFocus(false);
    }

    // The object picked alone, while the page has the focus; `again` tells it even when it was the last one
    // told. Once no object has the focus any more, the page has it again. (The page's own focus coming in is
    // told by the toolkit.)
    void announceFocus(bool again) {
        if (!m_view || !QAccessible::isActive() || !m_view->hasFocus())
            return;
        const KXCanvas::GraphList selected = m_view->selectedGraphs();
        const KXGraph* focused = selected.size() == 1 ? selected.front().get() : nullptr;
        if (focused == m_focused && !again)
            return;
        const KXGraph* before = m_focused;
        m_focused = focused;
        CanvasInterface* iface = canvas();
        if (!iface)
            return;
        if (focused)
            send(iface->interfaceOf(selected.front()), QAccessible::Focus);
        else if (before && !again)
            send(iface, QAccessible::Focus);
    }

    QPointer<KXPreview> m_view;
    std::vector<kx::NotificationToken> m_tokens;
    std::vector<Known> m_known;
    const KXGraph* m_focused = nullptr;
};

}  // namespace

QString accessibleGraphName(const KXGraph& graph) {
    const auto* shape = dynamic_cast<const KXShape*>(&graph);
    switch (graph.graphType()) {
    case KXGraphTypePhoto: {
        const QString path = shape && shape->photo() ? shape->photo()->imagePath() : QString();
        // Clip-art reads by what it shows ("Balloons, clip-art"), not by its file's name.
        if (!path.isEmpty() && shape->photo()->isClipart()) {
            QString title = QFileInfo(path).completeBaseName().replace(u'_', u' ').replace(u'-', u' ').simplified();
            if (!title.isEmpty())
                title[0] = title[0].toUpper();
            const QString pattern = localized(QStringLiteral("ClipArtObject"));
            return pattern.contains(QLatin1String("%1")) ? pattern.arg(title) : title;
        }
        const QString kind = localized(QStringLiteral("Image"));
        return path.isEmpty() ? kind : kind + u' ' + QFileInfo(path).fileName();
    }
    case KXGraphTypeText: {
        const QString text = shape ? quotedText(*shape) : QString();
        const QString kind = localized(QStringLiteral("Text"));
        return text.isEmpty() ? kind : kind + QStringLiteral(" \u201c") + text + QStringLiteral("\u201d");
    }
    case KXGraphTypeCalendar: {
        const auto* calendar = dynamic_cast<const KXCalendar*>(&graph);
        const QString kind = localized(QStringLiteral("Calendar"));
        return calendar ? kind + u' ' + calendarMonths(*calendar) : kind;
    }
    case KXGraphTypeGroup:
        return localized(QStringLiteral("Group"));
    default: {
        const QString kind = localized(QStringLiteral("Shape"));
        const QString type = shape ? shapeKindName(shape->shapeType()) : QString();
        return type.isEmpty() ? kind : kind + u' ' + type;
    }
    }
}

void watchCanvasAccessibility(KXPreview* view) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&canvasInterface); });
    if (view)
        new CanvasAnnouncer(view);
}

void announcePageShown(KXPreview* view) {
    if (!view)
        return;
    for (QObject* child : view->children())
        if (auto* announcer = dynamic_cast<CanvasAnnouncer*>(child))
            announcer->announceChanges();
}

}  // namespace kx::canvas
