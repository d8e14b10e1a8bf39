// What the settings panel of a document window shows, as a person sees it: every label, title, field and
// segment fits the panel's width in the default font, in each unit of a page, under a German and the C
// locale, at the window's first size and at its smallest; at the smallest the page setup tab scrolls rather
// than squashing its controls.
#include "app_test_support.h"
#include "app/page_commands.h"
#include "controls/on_off_button.h"
#include "controls/tab_bar.h"
#include "support/widget_fit.h"
#include "inspectors/arrange_view_controller.h"
#include "inspectors/page_view_controller.h"
#include "inspectors/property_view_controller.h"
#include "inspectors/setting_view_controller.h"
#include "model/calendar.h"
#include "model/group.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "support/locale_override.h"
#include "model/text/advanced_text.h"
#include "canvas/canvas_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>

namespace {

using kxtest::clippedTexts;

class PanelTextsTest : public kxtest::WindowTest {
protected:
    void TearDown() override {
        kxtest::closeDocumentsAndRestoreDefaults();
        kxtest::WindowTest::TearDown();
    }
    // The page of the window in another unit (at 72 dpi, the resolution that gives the longest numbers).
    static void setUnit(KXMainWindow& window, std::int64_t unit) {
        KXCanvas* p = page(window);
        const std::shared_ptr<KXSize> size = p->pageSize()->copy();
        size->setUnit(unit);
        p->undoManager().beginUndoGrouping();
        window.pageCommands()->pageViewControllerDidChangeSize(*size);
        p->undoManager().endUndoGrouping();
        QApplication::processEvents();
    }
    // Passes when every text of the settings panel fits; else names each one that does not.
    static ::testing::AssertionResult panelTextsFit(KXMainWindow& window) {
        QApplication::processEvents();
        const QStringList clipped = clippedTexts(window.settingView());
        if (clipped.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << clipped.join(QStringLiteral("\n")).toStdString();
    }
};

TEST_F(PanelTextsTest, ThePageTabsTextsFitInEveryUnitAndLocale) {
    for (const QLocale& locale : {kxtest::germanLocale(), QLocale::c()}) {
        const kxtest::LocaleOverride override(locale);
        auto window = openWindow();
        for (const std::int64_t unit :
             {KXSizeUnitPixel, KXSizeUnitMillimeter, KXSizeUnitInch, KXSizeUnitCentimeter}) {
            SCOPED_TRACE(QStringLiteral("unit %1 in %2").arg(unit).arg(locale.name()).toStdString());
            setUnit(*window, unit);
            window->settingVC()->pageVC()->setMarginTop(1234.5, 0, 0, 1234.5);
            EXPECT_TRUE(panelTextsFit(*window));
        }
    }
}

// At the window's smallest size the page setup tab keeps every control at its own height and scrolls to
// them, rather than squashing the size pop-up and the margin fields together.
TEST_F(PanelTextsTest, AtTheSmallestWindowSizeThePageTabScrolls) {
    auto window = openWindow();
    window->resize(1, 1);
    QApplication::processEvents();
    KXPageViewController* tab = window->settingVC()->pageVC();
    for (QWidget* control : std::initializer_list<QWidget*>{tab->pubPredefine(), tab->marginField(KXMarginTop),
                                                            tab->marginField(KXMarginRight)}) {
        EXPECT_GE(control->height(), control->sizeHint().height()) << control->objectName().toStdString();
    }
    EXPECT_TRUE(panelTextsFit(*window));
}

// One of each kind of object, selected on its own, then all of them together: the object tab's style and
// arrange inspectors, and the multiple selection view. The objects reach to the position and size limits, so
// that their lengths take the most digits, on a page in millimetres at 72 dpi.
TEST_F(PanelTextsTest, ThePropertyTabsTextsFitForEveryKindOfObject) {
    for (const QLocale& locale : {kxtest::germanLocale(), QLocale::c()}) {
        const kxtest::LocaleOverride override(locale);
        auto window = openWindow();
        setUnit(*window, KXSizeUnitMillimeter);
        KXCanvas* p = page(*window);
        addOneObjectOfEachKind(*window);
        p->undoManager().beginUndoGrouping();
        window->chooseShapeAtIndex(9);
        window->chooseShapeAtIndex(10);
        const KXCanvas::GraphList made = p->graphs();
        p->groupGraphs({made[made.size() - 2], made.back()});
        p->undoManager().endUndoGrouping();
        const KXCanvas::GraphList all = p->graphs();
        for (const auto& graph : all) {
            // From 4000 pixels left of the page to 4000 wide: "-1411,11 mm" and "1411,11 mm".
            p->undoManager().beginUndoGrouping();
            graph->setRelativeRect({-4000 / p->pixelSize().width, 0.1, 4000 / p->pixelSize().width, 0.5});
            p->undoManager().endUndoGrouping();
            window->preview()->setSelectedGraphs({graph});
            KXPropertyViewController* tab = window->settingVC()->propertyVC();
            SCOPED_TRACE(QStringLiteral("%1 in %2").arg(KXPropertyViewController::titleOfGraph(graph.get()), locale.name())
                             .toStdString());
            // The style inspector (not offered for a group), then the arrange inspector, as their tab buttons
            // show them.
            for (kx::controls::KXOnOffButton* button : {tab->btObject(), tab->btArrange()}) {
                if (!button->isVisible())
                    continue;
                button->click();
                EXPECT_TRUE(panelTextsFit(*window)) << button->text().toStdString();
            }
        }
        window->preview()->setSelectedGraphs(all);
        EXPECT_TRUE(panelTextsFit(*window)) << "multiple selection";
    }
}

// The width of the dark ink of a field's rendering: from its leftmost to its rightmost dark column.
int inkWidth(QLineEdit* field) {
    const QImage image = field->grab().toImage();
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < left ? 0 : right - left + 1;
}

// On screen, the arrange inspector's fields draw the whole of their longest lengths: the ink of "-1411,11 mm"
// in the position field is as wide as that of the same text in a field with room to spare.
TEST_F(PanelTextsTest, TheArrangeFieldsDrawTheirLongestLengthsWhole) {
    const kxtest::LocaleOverride german(kxtest::germanLocale());
    auto window = openWindow();
    setUnit(*window, KXSizeUnitMillimeter);
    KXCanvas* p = page(*window);
    p->undoManager().beginUndoGrouping();
    window->chooseShapeAtIndex(3);
    const std::shared_ptr<KXGraph> shape = p->graphs().back();
    shape->setRelativeRect({-4000 / p->pixelSize().width, 0.1, 4000 / p->pixelSize().width, 0.5});
    p->undoManager().endUndoGrouping();
    window->preview()->setSelectedGraphs({shape});
    window->settingVC()->propertyVC()->btArrange()->click();
    QApplication::processEvents();
    QLineEdit* x = window->settingVC()->propertyVC()->arrangeVC()->tfObjectLocationX();
    ASSERT_EQ(x->text(), QStringLiteral("-1411,11 mm"));
    QLineEdit roomy;
    roomy.setFont(x->font());
    roomy.setText(x->text());
    roomy.resize(400, x->height());
    EXPECT_GT(inkWidth(x), 0);
    EXPECT_NEAR(inkWidth(x), inkWidth(&roomy), 1);
}

}  // namespace
