// The inspectors, popovers and floating panels as a person opens them: every label, button, field, pop-up
// and segment shows its whole text, every control lies inside its window, and the shape picker shows every
// shape without scrolling. CTest runs this file a second time at a scale factor of 2 (see CMakeLists.txt).
#include "canvas/floating_panels.h"
#include "canvas/arrow_panel_views.h"
#include "controls/color_well.h"
#include "controls/popover_list.h"
#include "controls/popup_view.h"
#include "controls/popup_window.h"
#include "controls/table_view.h"
#include "inspectors/arrange_view_controller.h"
#include "inspectors/arrangement.h"
#include "inspectors/background_editor_view_controller.h"
#include "inspectors/property_view_controller.h"
#include "library/resource_fixture.h"
#include "library/resource_list_view_controller.h"
#include "library/resource_view_controller.h"
#include "library/shape_palette.h"
#include "document/page_insertion.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"
#include "model/shape.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "support/widget_fit.h"
#include "controls/mouse_events.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>

namespace {

using kxtest::ResourceWorld;

// The program's own resources: its texts and images.
struct BuiltInResources {
    BuiltInResources() { kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources")); }
    ~BuiltInResources() { kx::Bundle::setMainResourcePath({}); }
};

// The scale the test runs at, as the environment asks for it.
double requestedScale() {
    bool ok = false;
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? scale : 1.0;
}

// Passes when every text of the window fits and every control lies inside it; else names each that does not.
::testing::AssertionResult fitsItsWindow(const QWidget* window) {
    QApplication::processEvents();
    const QStringList faults = kxtest::clippedTexts(window) + kxtest::widgetsOutsideWindow(window);
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.join(QStringLiteral("\n")).toStdString();
}

// What a case opens is kept here until the case ends.
// The application's font two points larger while it lasts, as a desktop may set it.
struct LargerFont {
    LargerFont() {
        QFont font = kept;
        font.setPointSizeF(font.pointSizeF() + 2);
        QApplication::setFont(font);
    }
    ~LargerFont() { QApplication::setFont(kept); }
    const QFont kept = QApplication::font();
};

struct Opened {
    std::unique_ptr<KXArrangeViewController> arrange;
    std::unique_ptr<KXBackgroundViewController> background;
    std::unique_ptr<ResourceWorld> world;
    std::unique_ptr<KXResourceViewController> resources;
    std::unique_ptr<KXShapeWindowController> shapes;
    std::unique_ptr<KXPopoverList> list;
    std::unique_ptr<QWidget> canvas;
    std::shared_ptr<KXBackground> page = std::make_shared<KXBackground>();
    std::shared_ptr<KXCanvas> textPage;
    std::unique_ptr<KXPropertyViewController> property;
    std::unique_ptr<LargerFont> font;
};

// The object tab of the settings panel, as wide as the document window makes it, for the object that
// Insert > Text Box adds to a page, changed by `edit` as a person changes it in the panel.
QWidget* openObjectTabForTextBox(Opened& o, const std::function<void(KXShape&)>& edit) {
    registerModelClasses();
    o.textPage = std::make_shared<KXCanvas>();
    const KXSize size(600, 800, KXSizeUnitPixel, 72);
    o.textPage->setPageSize(&size);
    o.textPage->zoomToFitSize(o.textPage->pixelSize());
    kx::Point offset;
    std::shared_ptr<KXShape> shape = addTextBox(*o.textPage, offset, {0, 0, 1, 1}, QStringLiteral("Your text here"));
    EXPECT_NE(shape, nullptr);
    if (!shape)
        return nullptr;
    edit(*shape);
    o.property = std::make_unique<KXPropertyViewController>();
    QWidget* view = o.property->view();
    view->resize(220, 1000);
    view->show();
    o.property->updateUIWithSelectedGraphs({shape});
    QApplication::processEvents();
    return view;
}

struct Case {
    const char* name;
    // Opens the panel as a person does and answers the window that shows it.
    std::function<QWidget*(Opened&)> open;
};

const Case kCases[] = {
    {"arrange inspector with its text wrap",
     [](Opened& o) {
         o.arrange = std::make_unique<KXArrangeViewController>();
         QWidget* view = o.arrange->view();
         view->show();
         return view;
     }},
    {"text inspector for a text box",
     [](Opened& o) { return openObjectTabForTextBox(o, [](KXShape&) {}); }},
    {"text inspector for word-art with a shadow, an outline and a glow",
     [](Opened& o) {
         return openObjectTabForTextBox(o, [](KXShape& shape) {
             shape.setShadowEnabled(true);
             auto* text = static_cast<KXAdvancedText*>(shape.text());
             text->setOutlineEnabled(true);
             text->setGlowEnabled(true);
         });
     }},
    {"text inspector in a larger desktop font",
     [](Opened& o) {
         o.font = std::make_unique<LargerFont>();
         return openObjectTabForTextBox(o, [](KXShape& shape) { shape.setShadowEnabled(true); });
     }},
    {"clip-art list searching",
     [](Opened& o) {
         o.world = std::make_unique<ResourceWorld>();
         ResourceWorld::image(o.world->resources() + "/Clipart/Animals/cat.png");
         o.resources = std::make_unique<KXResourceViewController>();
         KXResourceListViewController* list = o.resources->controllerWithTag(KXResourceTagClipart);
         list->setSearchServiceAddress(QStringLiteral("http://127.0.0.1:9/"));
         // The panel as wide as the document window gives it.
         o.resources->showViewWithTag(KXResourceTagClipart);
         QWidget* panel = list->window();
         panel->setFixedWidth(220);
         panel->resize(220, 600);
         panel->show();
         EXPECT_TRUE(list->isVisible());
         list->btSearch()->click();
         EXPECT_EQ(list->pubResource()->currentText(), QStringLiteral("Search results"));
         return static_cast<QWidget*>(list);
     }},
    {"shape picker",
     [](Opened& o) {
         o.shapes = std::make_unique<KXShapeWindowController>();
         o.shapes->showShapeWindowWithFrame(QPoint(400, 100));
         return o.shapes->window();
     }},
    {"export popover",
     [](Opened& o) {
         o.list = std::make_unique<KXPopoverList>(QStringLiteral("popupView"), QStringLiteral("tableView"),
                                                  QStringLiteral("exportPopover"), [](int) {});
         for (const char* title : {"Export Image", "Export PDF", "Set As Desktop Wallpaper", "Add To Photos"})
             o.list->addRow(kx::localized(QString::fromLatin1(title)));
         o.list->popupAtPosition(QPoint(400, 100));
         return static_cast<QWidget*>(o.list->popupWindow());
     }},
    {"background popover",
     [](Opened& o) {
         o.background = std::make_unique<KXBackgroundViewController>();
         o.background->popupAtPosition(QPoint(400, 100), o.page);
         return static_cast<QWidget*>(o.background->popupWindow());
     }},
    {"colour balloon",
     [](Opened& o) {
         o.background = std::make_unique<KXBackgroundViewController>();
         o.background->popupAtPosition(QPoint(400, 100), o.page);
         kx::controls::KXColorWell* well = o.background->cwColor1();
         kxtest::click(well, QPointF(5, well->height() / 2.0));
         return static_cast<QWidget*>(well->popupWindow());
     }},
    {"crop panel",
     [](Opened& o) {
         o.canvas = std::make_unique<QWidget>();
         o.canvas->resize(800, 600);
         o.canvas->show();
         auto* crop = new KXCropWindowController(o.canvas.get());
         crop->showRelativeToPoint({100, 300}, {100, 100, 400, 200});
         return static_cast<QWidget*>(crop);
     }},
};

class ControlsFit : public ::testing::TestWithParam<Case> {};

TEST_P(ControlsFit, EveryTextShowsWholeAndEveryControlLiesInItsWindow) {
    BuiltInResources resources;
    Opened opened;
    QWidget* window = GetParam().open(opened);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    ASSERT_DOUBLE_EQ(window->devicePixelRatioF(), requestedScale());
    EXPECT_TRUE(fitsItsWindow(window));
}

INSTANTIATE_TEST_SUITE_P(Panels, ControlsFit, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// The picker is as large as its shapes: all fourteen in sight at once, none behind a scroll bar.
TEST(ShapePickerFit, ShowsEveryShapeWithoutScrolling) {
    BuiltInResources resources;
    KXShapeWindowController picker;
    picker.showShapeWindowWithFrame(QPoint(400, 100));
    QApplication::processEvents();
    KXShapeImageBroserView* view = picker.ibvShapes();
    ASSERT_EQ(view->model()->rowCount(), 14);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    const QRect last = view->visualRect(view->model()->index(13, 0));
    EXPECT_TRUE(view->viewport()->rect().contains(last)) << last.x() << "," << last.y();
}

// The list popover's window is see-through; its balloon paints every pixel round the rows, so that no window
// system shows the bare margins (black without a compositor).
TEST(PopoverListFit, TheBalloonPaintsRoundTheRows) {
    BuiltInResources resources;
    KXPopoverList list(QStringLiteral("popupView"), QStringLiteral("tableView"), QStringLiteral("exportPopover"),
                       [](int) {});
    list.addRow(QStringLiteral("Export Image"));
    list.addRow(QStringLiteral("Export PDF"));
    list.popupAtPosition(QPoint(400, 100));
    QApplication::processEvents();
    QWidget* window = list.popupWindow();
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const double ratio = shown.devicePixelRatio();
    const QRect table(list.tableView()->mapTo(window, QPoint(0, 0)), list.tableView()->size());
    // Beside the rows on the left and right, and under the last row: the margins of the popover.
    const QPoint margins[] = {{table.left() - 3, table.center().y()},
                              {table.right() + 3, table.center().y()},
                              {table.center().x(), table.bottom() + 3}};
    for (const QPoint& at : margins) {
        const QColor pixel = shown.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
        EXPECT_EQ(pixel.alpha(), 255) << at.x() << "," << at.y();
        EXPECT_GT(pixel.lightness(), 128) << at.x() << "," << at.y();
    }
}

// The pixels of `window` inside `shape` (the window's own coordinates) that are not painted whole, as "x,y alpha"
// in device pixels.
QStringList halfPaintedPixels(QWidget* window, const QRegion& shape) {
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const double ratio = shown.devicePixelRatio();
    QStringList found;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shape.contains(QPoint(int(x / ratio), int(y / ratio))) && qAlpha(shown.pixel(x, y)) != 255)
                found << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(qAlpha(shown.pixel(x, y)));
    return found;
}

// A balloon's window takes the balloon's outline as its shape on X11, where without a compositor a pixel
// painted less than whole shows blended with black: the list popovers' balloons and the shape picker's panel
// paint every pixel of their outline whole, at the rounded corners as well.
TEST(PopoverShapeFit, EveryPixelOfTheBalloonsShapeIsPaintedWhole) {
    BuiltInResources resources;
    KXPopoverList list(QStringLiteral("popupView"), QStringLiteral("tableView"), QStringLiteral("exportPopover"),
                       [](int) {});
    for (const char* title : {"Export Image", "Export PDF"})
        list.addRow(QString::fromLatin1(title));
    list.popupAtPosition(QPoint(400, 100));
    KXShapeWindowController picker;
    picker.showShapeWindowWithFrame(QPoint(400, 300));
    QApplication::processEvents();

    const auto expectPaintedWhole = [](QWidget* window, const QWidget* outline, const QRegion& shape) {
        const QStringList half = halfPaintedPixels(window, shape.translated(outline->pos()));
        EXPECT_TRUE(half.isEmpty()) << half.size()
                                    << " pixels: " << half.mid(0, 8).join(QStringLiteral("; ")).toStdString();
    };
    {
        SCOPED_TRACE("export popover");
        const auto* balloon = list.popupWindow()->findChild<kx::controls::KXPopupView*>();
        ASSERT_NE(balloon, nullptr);
        expectPaintedWhole(list.popupWindow(), balloon, balloon->outlineRegion());
    }
    {
        SCOPED_TRACE("shape picker");
        const auto* panel = picker.window()->findChild<KXArrowPanelView*>();
        ASSERT_NE(panel, nullptr);
        expectPaintedWhole(picker.window(), panel, panel->outlineRegion());
    }
}

// The chain button beside width and height shows its picture whole in both its states: nothing of the links
// reaches the edge of the picture the button draws, where it would be cut off.
TEST(ChainButtonFit, ShowsItsLinksWholeChainedAndApart) {
    BuiltInResources resources;
    KXArrangeViewController arrange;
    QWidget* view = arrange.view();
    view->show();
    QToolButton* chain = arrange.btChain();
    kx::UserDefaults& defaults = kx::UserDefaults::standard();
    const bool wasChained = defaults.boolValue(KXConnectWidthAndHeight);
    for (int state = 0; state < 2; ++state) {
        SCOPED_TRACE(defaults.boolValue(KXConnectWidthAndHeight) ? "chained" : "apart");
        ASSERT_TRUE(QRect(QPoint(0, 0), view->size()).contains(chain->geometry()));
        const QImage picture =
            chain->icon().pixmap(chain->iconSize(), chain->devicePixelRatioF()).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull());
        EXPECT_GE(picture.width(), int(chain->iconSize().width() * chain->devicePixelRatioF()));
        QStringList cut;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const bool edge = x == 0 || y == 0 || x == picture.width() - 1 || y == picture.height() - 1;
                if (edge && qAlpha(picture.pixel(x, y)) != 0)
                    cut << QStringLiteral("%1,%2").arg(x).arg(y);
            }
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" ")).toStdString();
        chain->click();
    }
    defaults.setValue(KXConnectWidthAndHeight, wasChained);
}

}  // namespace
