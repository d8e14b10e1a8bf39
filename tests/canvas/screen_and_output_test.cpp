// What the screen shows of a page is what every output draws of it: exports, prints and previews draw a copy
// of the page, and the copy measures borders, arrowheads and a calendar's inset as the page shown does.
#include "page_layers/canvas_layer.h"
#include "model/calendar.h"
#include "model/canvas.h"
#include "model/page_test_support.h"
#include "model/shape_text.h"
#include "model/stroke.h"
#include "model/shapes/parametric_shape.h"
#include "model/shapes/symbol_shape.h"
#include "platform/layers/layer_renderer.h"
#include "support/pixel_probe.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One object alone on the page, with its border on at `width` hundredths of the page's shorter side.
struct DrawnKind {
    const char* name;
    std::function<std::shared_ptr<KXGraph>()> make;
};

std::shared_ptr<KXGraph> calendar() {
    auto c = std::make_shared<KXCalendar>();
    c->setYear(2024);
    c->setFontName(QStringLiteral("DejaVu Sans"));
    return c;
}

std::shared_ptr<KXGraph> arrowLine() {
    auto arrow = KXSymbolShape::symbolShapeWithType(KXShapeTypeArrowLine, {0, 0, 1, 1});
    arrow->setPhoto(nullptr);
    arrow->setText(nullptr);
    return arrow;
}

std::shared_ptr<KXGraph> bubble() {
    auto b = KXSpecialShape::shapeWithType(KXShapeTypeBubble, {0, 0, 1, 1});
    b->setPhoto(nullptr);
    return b;
}

TEST(ScreenAndOutputTest, EveryOutputDrawsTheObjectWhereTheScreenShowsIt) {
    kxtest::registerPageClasses();
    const DrawnKind kinds[] = {{"calendar", calendar}, {"arrow line", arrowLine}, {"speech bubble", bubble}};
    for (const DrawnKind& kind : kinds) {
        for (const double width : {0.5, 2.0}) {
            SCOPED_TRACE(testing::Message() << kind.name << ", border " << width);
            auto layer = KXCanvasLayer::create();
            layer->setFrame({0, 0, 800, 600});
            KXCanvas* page = layer->canvas();
            const std::shared_ptr<KXGraph> graph = kind.make();
            page->addGraph(graph);
            graph->setRelativeRect({0.11, 0.13, 0.77, 0.71});
            graph->stroke()->setWidth(width);
            graph->setStrokeEnabled(true);
            graph->setSelected(false);
            kxtest::endEvent();
            const QImage screen = kx::renderLayerTree(*layer).qimage();
            const QImage output = page->outputImageWithSize(page->previewSize()).qimage();
            ASSERT_EQ(output.size(), screen.size());
            EXPECT_LE(kxtest::maxChannelDifference(screen, output), 3)
                << kxtest::fractionDiffering(screen, output, 3) * 100 << " % of the pixels differ";
        }
    }
}

}  // namespace
