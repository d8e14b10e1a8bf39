// A canvas view showing a page of 400 x 300 pixels at 100 % in a 600 x 400 view (page points are page pixels),
// with helpers that send clicks, drags and keys at page points and let the event loop close each event's undo
// group, as a person's separate gestures do.
#pragma once

#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "model/page_size.h"
#include "platform/foundation/undo_manager.h"
#include "platform/foundation/user_defaults.h"
#include "view_events.h"

#include "model/page_test_support.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>

namespace kxtest {

// Each test gets a fresh view and page, with automatic snapping switched off, and its undo history
// starts empty.
class EditingRig : public ::testing::Test {
protected:
    void SetUp() override {
        registerPageClasses();
        rig = std::make_unique<ViewRig>(QSize(600, 400));
        page = rig->showPage(400, 300);
        // relative() divides by 400 and 300, so it only matches the page while the preview size is
        // exactly this.
        ASSERT_EQ(canvas()->previewSize(), kx::Size(400, 300));
        // Both snap preferences are switched off here, and TearDown removes them again instead of
        // restoring any earlier value.
        kx::UserDefaults::standard().setValue(KXAutoSnap, false);
        kx::UserDefaults::standard().setValue(KXAutoObjectSnap, false);
        // Clears the undo steps made while building the page, so undoSteps() counts only a test's
        // own edits.
        settle();
    }
    void TearDown() override {
        rig.reset();
        kx::UserDefaults::standard().removeValue(KXAutoSnap);
        kx::UserDefaults::standard().removeValue(KXAutoObjectSnap);
    }
    KXPreview* view() { return rig->view; }
    KXCanvas* canvas() { return page->canvas(); }
    kx::UndoManager& undo() { return canvas()->undoManager(); }

    // Turns a frame in page points into fractions of the page, as setRelativeRect takes them:
    // {100, 75, 200, 150} becomes {0.25, 0.25, 0.5, 0.5}.
    static kx::Rect relative(const kx::Rect& frame) {
        return {frame.origin.x / 400, frame.origin.y / 300, frame.size.width / 400, frame.size.height / 300};
    }
    // Ends the event and forgets every undo step so far.
    void settle() {
        endEvent();
        undo().removeAllActions();
    }
    // Counts by undoing until nothing is left, then redoes the same number of steps to bring the
    // canvas back; with no history it returns 0 and changes nothing.
    int undoSteps() {
        int steps = 0;
        while (undo().canUndo()) {
            undo().undo();
            ++steps;
        }
        for (int i = 0; i < steps; ++i)
            undo().redo();
        return steps;
    }

    void press(const kx::Point& p, Qt::KeyboardModifiers modifiers = {}) {
        sendMouseAtPagePoint(*view(), QEvent::MouseButtonPress, p, Qt::LeftButton, modifiers);
    }
    void move(const kx::Point& p, Qt::KeyboardModifiers modifiers = {}) {
        sendMouseAtPagePoint(*view(), QEvent::MouseMove, p, Qt::LeftButton, modifiers);
    }
    // Unlike move(), this reports no button held, and it does not end the event.
    void hover(const kx::Point& p) {
        const QPointF local = view()->viewPointForPagePoint(p);
        QMouseEvent event(QEvent::MouseMove, local, view()->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view(), &event);
    }
    // Ending the event here closes the undo group of the whole press, move and release gesture.
    void release(const kx::Point& p, Qt::KeyboardModifiers modifiers = {}) {
        sendMouseAtPagePoint(*view(), QEvent::MouseButtonRelease, p, Qt::LeftButton, modifiers);
        endEvent();
    }
    void click(const kx::Point& p, Qt::KeyboardModifiers modifiers = {}) {
        press(p, modifiers);
        release(p, modifiers);
    }
    // Follows a real double click: a full click, then the double-click press, whose release ends
    // the second event.
    void doubleClick(const kx::Point& p) {
        click(p);
        sendMouseAtPagePoint(*view(), QEvent::MouseButtonDblClick, p);
        release(p);
    }
    void drag(const kx::Point& from, const kx::Point& to, Qt::KeyboardModifiers modifiers = {}) {
        // The whole drag is one event, so it is ended once, at the drop.
        sendDragAtPagePoints(*view(), from, to, 4, modifiers);
        endEvent();
    }
    void key(int code, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}, bool autoRepeat = false) {
        QKeyEvent down(QEvent::KeyPress, code, modifiers, text, autoRepeat);
        QApplication::sendEvent(view(), &down);
        endEvent();
    }
    // A release carries no modifiers and no text, whatever the press sent.
    void keyUp(int code, bool autoRepeat = false) {
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(view(), &up);
        endEvent();
    }

    std::unique_ptr<ViewRig> rig;
    std::shared_ptr<KXCanvasLayer> page;
};

}  // namespace kxtest
