// A text box that is not top-aligned is laid out again when its border changes, within the change's own undo
// step: whoever changes the border (a command on the page model, the style inspector's menu and keys), an undo
// gives back the text as it was stored, however long ago it was last laid out and however often the event
// loop turns afterwards, and a redo gives back the changed one.
#include "controls/stepper.h"
#include "controls/widget_events.h"
#include "inspectors/graph_view_controller.h"
#include "inspectors/value_row.h"
#include "model/calendar.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "model/text/text.h"
#include "page_layers/canvas_layer.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/undo_manager.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

class TextBorderUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerModelClasses();
        page = std::make_shared<KXCanvas>();
        const KXSize size(400, 300, KXSizeUnitPixel, 72);
        page->setPageSize(&size);
        layer = KXCanvasLayer::create(page);
        layer->setFrame({0, 0, 400, 300});
        box = KXShape::initTextShapeWithString(QStringLiteral("Grandma's garden\nSummer of roses and plums"),
                                               {0.1, 0.4, 0.4, 0.25});
        box->setPhoto(nullptr);
        page->addGraph(box);
        text().setVerticalAlignment(KXTextVerticalAlignmentMiddle);
        // A calendar the words flow around.
        calendar = std::make_shared<KXCalendar>();
        calendar->setYear(2024);
        calendar->setFontName(QStringLiteral("DejaVu Sans"));
        page->addGraph(calendar);
        calendar->setRelativeRect({0.35, 0.35, 0.3, 0.3});
        settle();
        page->undoManager().removeAllActions();
        style.resize(240, 600);
        style.updateUIWithGraph(box);
    }
    // The automatic undo group closes, and whatever a change left for later runs.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    KXText& text() const { return *dynamic_cast<KXText*>(box->text()); }
    QByteArray archive() const { return kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(box)); }
    void command(const std::function<void()>& change) {
        page->undoManager().beginUndoGrouping();
        change();
        page->undoManager().endUndoGrouping();
    }

    std::shared_ptr<KXCanvas> page;
    std::shared_ptr<KXCanvasLayer> layer;
    std::shared_ptr<KXShape> box;
    std::shared_ptr<KXCalendar> calendar;
    KXGraphViewController style;
};

TEST_F(TextBorderUndoTest, ABorderChangeUndoesToTheStoredText) {
    std::mt19937 random(102);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    struct Step {
        const char* what;
        bool border;  // a change of the border, undone and redone
        std::function<bool()> change;
    };
    const Step steps[] = {
        // Changes after which the text is not laid out again at once: what it stores stays as it was.
        {"box moved and resized", false, [&] {
             box->setRelativeRect({0.05 + pick(0, 10) / 100.0, 0.35, 0.3 + pick(0, 20) / 100.0, 0.2 + pick(0, 15) / 100.0});
             return true;
         }},
        {"margin", false, [&] { text().setTextMargin(pick(0, 12)); return true; }},
        {"calendar's wrap switched", false, [&] { calendar->setTextWrapEnabled(!calendar->isTextWrapEnabled()); return true; }},
        {"alignment", false, [&] { text().setVerticalAlignment(std::uint64_t(pick(1, 2))); return true; }},
        // The border, on the model and through the style inspector.
        {"border switched (model)", true, [&] { command([&] { box->setStrokeEnabled(!box->isStrokeEnabled()); }); return true; }},
        {"border width (model)", true, [&] { command([&] { box->stroke()->setWidth(pick(1, 12)); }); return true; }},
        {"border style menu (inspector)", true, [&] {
             QComboBox* menu = style.pubStrokeStyle();
             kxtest::pressKey(menu, menu->currentIndex() == 0 || pick(0, 1) ? Qt::Key_Down : Qt::Key_Up);
             return true;
         }},
        {"border width slider (inspector)", true, [&] {
             if (!box->isStrokeEnabled())
                 return false;
             kxtest::pressKey(style.lineWidth().slider, pick(0, 1) ? Qt::Key_PageUp : Qt::Key_PageDown);
             return true;
         }},
    };
    for (int road = 0; road < 2; ++road) {
        std::string trail = "road " + std::to_string(road);
        for (int i = 0; i < 16; ++i) {
            const Step& step = steps[std::size_t(pick(0, int(std::size(steps)) - 1))];
            style.updateUIWithGraph(box);
            settle();
            page->undoManager().removeAllActions();
            const QByteArray before = archive();
            if (!step.change())
                continue;
            trail += std::string(", ") + step.what;
            settle();
            if (!step.border || !page->undoManager().canUndo())
                continue;
            const QByteArray after = archive();
            page->undoManager().undo();
            settle();
            ASSERT_TRUE(archive() == before) << trail << ": undone";
            page->undoManager().redo();
            settle();
            ASSERT_TRUE(archive() == after) << trail << ": redone";
        }
    }
}

// The text is laid out for its new border in the change itself, on a page shown or not.
TEST_F(TextBorderUndoTest, TheTextIsLaidOutForItsBorderInTheChange) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "not shown");
        if (!shown)
            layer.reset();
        box->setStrokeEnabled(false);
        text().relayoutText();
        const kx::Size without = text().textContainers().front()->size();
        command([&] {
            box->stroke()->setWidth(10);
            box->setStrokeEnabled(true);
        });
        const kx::Size with = text().textContainers().front()->size();
        EXPECT_LT(with.width, without.width);
        EXPECT_LT(with.height, without.height);
        text().relayoutText();
        EXPECT_EQ(text().textContainers().front()->size(), with) << "the change left the text laid out for the old border";
    }
}

}  // namespace
