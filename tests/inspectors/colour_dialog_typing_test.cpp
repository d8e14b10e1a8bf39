// The shared colour dialog bound to an inspector's well, used with the keys as a person does: a basic swatch
// clicked, then a number typed into one of the dialog's fields, each key going where the keys are. Every
// digit reaches the field, the well and the object, whichever well the dialog serves.
#include "controls/color_panel.h"
#include "controls/color_well.h"
#include "controls/mouse_events.h"
#include "inspectors/background_editor_view_controller.h"
#include "inspectors/graph_view_controller.h"
#include "model/background.h"
#include "model/stroke.h"
#include "styled_shape_page.h"
#include "support/desktop_double.h"
#include "support/event_wait.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using kx::controls::KXColorPanel;
using kx::controls::KXColorWell;

class ColourDialogTypingTest : public ::testing::Test, public kxtest::StyledShapePage {
protected:
    void TearDown() override {
        KXColorPanel::shared().close();
        KXColorPanel::shared().setColorWellTarget(nullptr);
    }

    static QColorDialog& dialog() { return *KXColorPanel::shared().dialog(); }

    // The dialog's grid of basic colours: the taller of its two swatch grids (the other holds two rows of
    // custom colours).
    static QWidget* basicColours() {
        QWidget* tallest = nullptr;
        for (QWidget* child : dialog().findChildren<QWidget*>())
            if (QLatin1String(child->metaObject()->className()).endsWith(QLatin1String("QWellArray")) &&
                (!tallest || child->height() > tallest->height()))
                tallest = child;
        return tallest;
    }
    // Clicks the basic swatch of that colour (the grid lists them column by column, six to a column).
    static void clickBasicColour(const QColor& colour) {
        QWidget* grid = basicColours();
        ASSERT_NE(grid, nullptr);
        int index = -1;
        for (int i = 0; i < 48 && index < 0; ++i)
            if (QColorDialog::standardColor(i).rgb() == colour.rgb())
                index = i;
        ASSERT_GE(index, 0) << colour.name().toStdString() << " is no basic colour";
        const double cellWidth = grid->width() / 8.0, cellHeight = grid->height() / 6.0;
        kxtest::click(grid, QPointF((index / 6 + 0.5) * cellWidth, (index % 6 + 0.5) * cellHeight));
        ASSERT_EQ(dialog().currentColor().rgb(), colour.rgb());
    }
    // The dialog's field that its label names.
    static QAbstractSpinBox* field(const QString& label) {
        for (QLabel* title : dialog().findChildren<QLabel*>())
            if (title->text() == label)
                return qobject_cast<QAbstractSpinBox*>(title->buddy());
        return nullptr;
    }
    // Keys as a person presses them: to the widget that has the keys at that moment.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(target, &up);
    }
    static void type(const QString& digits) {
        for (const QChar c : digits)
            press(Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
    }

    kxtest::DesktopDouble desktop;
};

TEST_F(ColourDialogTypingTest, ANumberTypedAfterABasicSwatchReachesTheObjectWhole) {
    // The page background's colour (Background > Color > Solid) and a shape's border colour.
    KXBackgroundViewController editor;
    auto background = std::make_shared<KXBackground>();
    background->setColorType(KXColorTypeSolid);
    background->setColor1(kx::Color::srgb(0, 0, 1, 1));
    KXGraphViewController style;
    style.resize(240, 600);
    shape->setStrokeEnabled(true);
    style.updateUIWithGraph(shape);
    const QPoint anchor = QGuiApplication::primaryScreen()->availableGeometry().center();
    struct Well {
        const char* name;
        // Shows the well (the background popover closes when the dialog takes the keys) and gives it.
        std::function<KXColorWell*()> well;
        std::function<int()> storedAlpha;
    };
    const Well wells[] = {
        {"page background",
         [&] {
             // It stays up while the dialog serves one of its wells.
             if (!editor.isWindowVisible()) {
                 editor.popupAtPosition(anchor, background);
                 EXPECT_TRUE(kxtest::processEventsUntil([&] { return editor.cwColor1()->window()->isActiveWindow(); }));
             }
             return editor.cwColor1();
         },
         [&] { return int(std::lround(background->color1().alpha() * 255)); }},
        {"border",
         [&] {
             editor.hideWindow();
             style.show();
             style.activateWindow();
             EXPECT_TRUE(kxtest::processEventsUntil([&] { return style.isActiveWindow(); }));
             return style.cwStrokeColor();
         },
         [&] { return int(std::lround(shape->stroke()->color().alpha() * 255)); }},
    };
    struct Typed {
        QColor swatch;
        const char* digits;
        int alpha;
    };
    const Typed typings[] = {{Qt::red, "100", 100}, {Qt::white, "128", 128}, {Qt::red, "200", 200}};
    for (const Well& w : wells) {
        for (const Typed& t : typings) {
            SCOPED_TRACE(testing::Message() << w.name << ", " << t.swatch.name().toStdString() << ", " << t.digits);
            KXColorWell* well = w.well();
            ASSERT_NE(well, nullptr);
            ASSERT_TRUE(well->isVisible());
            // The well's button binds the dialog.
            if (!well->isBindingToColorPanel())
                kxtest::click(well, QPointF(well->width() - 5, well->height() / 2.0));
            ASSERT_TRUE(dialog().isVisible());
            ASSERT_TRUE(well->isBindingToColorPanel());
            dialog().activateWindow();
            ASSERT_TRUE(kxtest::processEventsUntil([] { return QApplication::activeWindow() == &dialog(); }));
            clickBasicColour(t.swatch);

            QAbstractSpinBox* alpha = field(QColorDialog::tr("A&lpha channel:"));
            ASSERT_NE(alpha, nullptr);
            alpha->setFocus(Qt::MouseFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), alpha);
            press(Qt::Key_A, Qt::ControlModifier);
            type(QString::fromLatin1(t.digits));
            EXPECT_EQ(QApplication::focusWidget(), alpha) << "the keys left the field";
            EXPECT_EQ(qobject_cast<QSpinBox*>(alpha)->value(), t.alpha);
            EXPECT_EQ(well->color().alpha(), t.alpha);
            EXPECT_NEAR(w.storedAlpha(), t.alpha, 1);
        }
    }
}

}  // namespace
