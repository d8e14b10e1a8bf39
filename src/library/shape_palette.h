// The shape picker: a small floating window under the toolbar's shape button with one thumbnail per image of
// the "Shape" resource folder. Picking a thumbnail reports its index to the delegate at once; releasing the
// mouse closes the picker, and so does any other window becoming active.
//
// From the keyboard: the picker takes the focus when it opens, the arrows move between the shapes without
// inserting any, Return (or Enter, or Space) inserts the shape moved to and closes the picker, and Escape
// closes it. Either gives
// the focus back to the control that had it when the picker opened.
#pragma once

#include "canvas/arrow_panel_views.h"
#include "library/resource_browser_item.h"
#include "platform/foundation/notification_center.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

// Posted by the picker's browser (object = the browser) when the mouse is released over a pick.
inline const QString KXCloseShapeWindow = QStringLiteral("KXCloseShapeWindow");

// The shape type inserted for a picker index; the shape images are named so that, sorted, each lands at its
// type's index (see scripts/make_shapes.py).
std::uint32_t shapeTypeForPickerIndex(std::int64_t index);
// The localization key of the name of the shape at a picker index ("Line" ... "Star"); null past the end.
const char* shapeTitleKeyForPickerIndex(std::int64_t index);
inline constexpr int kShapePickerCount = 14;

class KXShapeWindowControllerDelegate {
public:
    virtual ~KXShapeWindowControllerDelegate() = default;
    virtual void chooseShapeAtIndex(std::int64_t index) = 0;
};

// The picker's browser: no dragging out and no rubber band; a mouse-up over a pick, or Return, Enter or
// Space, asks to close; Escape asks to close without a pick.
class KXShapeImageBroserView : public KXImageBrowserView {
    Q_OBJECT
public:
    using KXImageBrowserView::KXImageBrowserView;

signals:
    void dismissed();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class KXShapeWindowController : public QObject {
    Q_OBJECT
public:
    explicit KXShapeWindowController(KXShapeWindowControllerDelegate* delegate = nullptr);
    ~KXShapeWindowController() override;

    // Builds the window and loads the shapes on first use.
    QWidget* window();
    // Every supported image below <resources>/Shape, sorted without regard to case.
    static QStringList shapeImagePaths();
    const std::vector<KXImageBrowserItem>& shapes() const { return m_shapes; }
    KXShapeImageBroserView* ibvShapes() const { return m_ibvShapes; }
    void setDelegate(KXShapeWindowControllerDelegate* delegate) { m_delegate = delegate; }

    // The white arrow panel the window shows its shapes on.
    KXShapePanelView* panelView() const { return m_panelView; }

    // Places the window so that the middle of its top edge is at the point (global coordinates, y down), moved
    // sideways or above the point as far as it must to stay on the point's screen, with the panel's arrow at
    // the point, and brings it to the front.
    void showShapeWindowWithFrame(const QPoint& point);
    void hideWindow();
    void resetAndCloseShapeWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadShapeResource();
    // Sizes the browser to show every shape without scrolling, and the window round it.
    void fitWindowToShapes();
    void selectionChanged();
    // Hides the window and gives the focus back to the control that had it when the picker opened.
    void closeAndReturnFocus();

    KXShapeWindowControllerDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_returnFocus;
    std::vector<KXImageBrowserItem> m_shapes;
    QWidget* m_window = nullptr;
    KXShapeImageBroserView* m_ibvShapes = nullptr;
    KXShapePanelView* m_panelView = nullptr;
    kx::NotificationToken m_closeObserver;
};
