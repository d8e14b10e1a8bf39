/*
 * Checks how the page layer builds and keeps the layers of its graphs: where reflection and
 * contact-shadow layers sit in the page or group layer, how the auxiliary overlay drops crop and
 * drag state when graphs leave, which photo is the drop target, that drawing leaves the model
 * alone, locked display, and change notifications. The fixture makes an 800×600 canvas layer with
 * a white page background. shape() adds named shapes, and order() turns the sublayer stack back
 * into a string of those names, so whole stackings are compared in one expectation.
 */
#include "page_layers/auxiliary_layer.h"
#include "page_layers/canvas_layer.h"
#include "page_layers/contact_shadow_layer.h"
#include "page_layers/graph_layer.h"
#include "page_layers/group_layer.h"
#include "page_layers/reflection_layer.h"
#include "page_layers/shape_layer.h"
#include "model/background.h"
#include "model/group.h"
#include "model/photo.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/undo_manager.h"
#include "platform/layers/layer_host.h"
#include "model/shadow.h"
#include "platform/layers/layer_renderer.h"
#include "support/pixel_probe.h"

#include "model/page_test_support.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

class PageLayerPartsTest : public ::testing::Test {
protected:
    // The white background is what the locked-display test reads back at pixel (10, 10) once
    // display is unlocked.
    void SetUp() override {
        kxtest::registerPageClasses();
        layer = KXCanvasLayer::create();
        page()->background()->setColor1(kx::Color::srgb(1, 1, 1, 1));
        layer->setFrame({0, 0, 800, 600});
    }
    KXCanvas* page() { return layer->canvas(); }

    // Turns a frame in page points into a relative rect by dividing by 800 and 600: {200, 10, 100,
    // 100} becomes {0.25, 0.0167, 0.125, 0.1667}. The text is always cleared. The photo is kept
    // only when photo is true, which is what makes the graph a photo. The shape joins the page
    // before its rect is set.
    std::shared_ptr<KXShape> shape(const std::string& name, const kx::Rect& frame, bool photo = false) {
        auto s = std::make_shared<KXShape>();
        s->setText(nullptr);
        if (!photo)
            s->setPhoto(nullptr);
        page()->addGraph(s);
        s->setRelativeRect({frame.origin.x / 800, frame.origin.y / 600, frame.size.width / 800,
                            frame.size.height / 600});
        names[s.get()] = name;
        return s;
    }
    // The page layer's sublayers back to front: graph names, "r(x)" for x's reflection, "c(x)" for its
    // contact shadow, "?" for anything else.
    std::string order() {
        std::string out;
        for (const auto& sublayer : layer->sublayers()) {
            std::string item = "?";
            // names[] inserts an empty name for a graph it does not know, so such a graph shows as
            // an empty item, not "?".
            if (auto* g = dynamic_cast<KXGraphLayer*>(sublayer.get()))
                item = names[g->graph()];
            else if (auto* r = dynamic_cast<KXReflectionLayer*>(sublayer.get()))
                item = "r(" + names[r->graph().get()] + ")";
            else if (auto* c = dynamic_cast<KXContactShadowLayer*>(sublayer.get()))
                item = "c(" + names[c->graph().get()] + ")";
            // A space goes only between items, never before the first one.
            out += (out.empty() ? "" : " ") + item;
        }
        return out;
    }

    std::shared_ptr<KXCanvasLayer> layer;
    // Keyed by raw pointer. The tests hold each shape in a shared_ptr for their whole run, so the
    // keys stay valid.
    std::map<const KXGraph*, std::string> names;
};

TEST_F(PageLayerPartsTest, CompanionsStayDirectlyBeneathTheirGraphThroughInsertsRemovalsAndRestacking) {
    auto a = shape("A", {10, 10, 100, 100});
    a->setReflectionEnabled(true);
    auto b = shape("B", {200, 10, 100, 100});
    b->setContactShadowEnabled(true);
    b->setReflectionEnabled(true);  // made later: it lies next to the graph layer
    auto c = shape("C", {400, 10, 100, 100});
    // A's reflection sits beneath A. B's contact shadow was enabled first and its reflection
    // later, so the reflection lies between the contact shadow and B.
    EXPECT_EQ(order(), "r(A) A c(B) r(B) B C");

    auto n = std::make_shared<KXShape>();
    n->setText(nullptr);
    n->setPhoto(nullptr);
    n->setReflectionEnabled(true);
    names[n.get()] = "N";
    // N's reflection is enabled before N is inserted at index 1, between A and B. The reflection
    // comes in with N, beneath it.
    page()->insertGraph(n, 1);
    EXPECT_EQ(order(), "r(A) A r(N) N c(B) r(B) B C");

    auto bottom = std::make_shared<KXShape>();
    names[bottom.get()] = "Z";
    // Z keeps its default text and photo and has no companions, so it appears alone at the bottom.
    page()->insertGraph(bottom, 0);
    EXPECT_EQ(order(), "Z r(A) A r(N) N c(B) r(B) B C");

    // Restacking: B to the front, A one step forward.
    page()->setAllGrpahsSelection(false);
    b->setSelected(true);
    // Going to the front carries B's two companions with it above C. Going forward then moves A,
    // with its reflection, one place past N.
    page()->selectedGraphsGoFront();
    EXPECT_EQ(order(), "Z r(A) A r(N) N C c(B) r(B) B");
    b->setSelected(false);
    a->setSelected(true);
    page()->selectedGraphsGoForward();
    EXPECT_EQ(order(), "Z r(N) N r(A) A C c(B) r(B) B");

    // Removal takes the companions too; a graph added again gets both, beneath it.
    page()->removeGraph(b.get());
    EXPECT_EQ(order(), "Z r(N) N r(A) A C");
    page()->addGraph(b);
    // Once B is added again, both companions are rebuilt beneath it, now with the reflection below
    // the contact shadow.
    EXPECT_EQ(order(), "Z r(N) N r(A) A C r(B) c(B) B");
    // Flags off remove each companion.
    b->setContactShadowEnabled(false);
    n->setReflectionEnabled(false);
    EXPECT_EQ(order(), "Z N r(A) A C r(B) B");
}

TEST_F(PageLayerPartsTest, GroupedGraphsKeepTheirCompanionsInsideTheGroupLayer) {
    auto a = shape("A", {10, 10, 100, 100});
    auto b = shape("B", {200, 10, 100, 100});
    a->setReflectionEnabled(true);
    page()->groupGraphs({a, b});
    auto* groupLayer = dynamic_cast<KXGroupLayer*>(a->group()->render());
    ASSERT_TRUE(groupLayer);
    a->setContactShadowEnabled(true);
    // The contact band is placed in the space its frame is computed in (the group's), beneath its graph.
    const auto& subs = groupLayer->sublayers();
    // The check that the index is at least 2 makes sure both companion slots below the graph layer
    // exist before subs is indexed.
    const int at = groupLayer->indexOfSublayer(dynamic_cast<kx::Layer*>(a->render()));
    ASSERT_GE(at, 2);
    // The one made later lies next to the graph layer.
    EXPECT_TRUE(dynamic_cast<KXContactShadowLayer*>(subs[std::size_t(at - 1)].get()));
    EXPECT_TRUE(dynamic_cast<KXReflectionLayer*>(subs[std::size_t(at - 2)].get()));
    // The contact band was placed only in the group layer; none may appear among the page layer's
    // own sublayers.
    for (const auto& sublayer : layer->sublayers())
        EXPECT_FALSE(dynamic_cast<KXContactShadowLayer*>(sublayer.get()));
}

TEST_F(PageLayerPartsTest, RemovingAPhotoLeavesCropEditingAndReportsAnEmptyOne) {
    auto overlay = std::make_shared<KXAuxiliaryLayer>();
    // The overlay and the page layer are linked both ways. The overlay is a local freed before the
    // fixture's layer, so the test detaches it from the layer before it ends.
    layer->setAuxiliaryLayer(overlay.get());
    overlay->setCanvasLayer(layer.get());
    int reported = 0;
    // The token stays alive to the end of the test and counts each KXRemoveEmptyPhoto the page
    // layer posts.
    auto token = kx::NotificationCenter::defaultCenter().addObserver(
        KXRemoveEmptyPhoto, layer.get(), [&](const kx::Notification&) { ++reported; });
    auto empty = shape("E", {10, 10, 100, 100}, true);
    auto plain = shape("P", {300, 10, 100, 100});
    ASSERT_EQ(empty->graphType(), KXGraphTypePhoto);
    // Render mode 1 puts the photo into crop editing.
    empty->photo()->setRenderMode(1);
    overlay->setCroppingPhoto(empty->photo());
    overlay->setDraggingGraph(plain.get());
    // Removing the plain graph clears both the crop and the drag state but posts no report.
    // Removing the empty photo then posts one report and sets its render mode back to 0.
    page()->removeGraph(plain.get());
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(overlay->croppingPhoto(), nullptr);
    EXPECT_EQ(overlay->draggingGraph(), nullptr);
    page()->removeGraph(empty.get());
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(empty->photo()->renderMode(), 0);
    layer->setAuxiliaryLayer(nullptr);
}

TEST_F(PageLayerPartsTest, DropTargetIsTheTopmostFreePhotoUnderThePoint) {
    // The temporary directory serves as the main resource path. An image under its Clipart folder
    // is what makes a photo count as clipart.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("Clipart")));
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    const QString photoPath = dir.filePath(QStringLiteral("p.png"));
    const QString clipartPath = dir.filePath(QStringLiteral("Clipart/c.png"));
    ASSERT_TRUE(picture.save(photoPath));
    ASSERT_TRUE(picture.save(clipartPath));
    kx::Bundle::setMainResourcePath(dir.path());

    auto low = shape("low", {100, 100, 200, 200}, true);
    low->photo()->setImagePath(photoPath);
    auto high = shape("high", {150, 150, 200, 200}, true);
    high->photo()->setImagePath(photoPath);
    auto text = shape("text", {120, 120, 300, 300});  // a plain shape above both
    struct Case {
        kx::Point point;
        const KXGraph* expected;
    } cases[] = {{{200, 200}, high.get()}, {{120, 120}, low.get()}, {{500, 500}, nullptr}};
    for (const Case& c : cases) {
        KXShapeLayer* found = layer->draggingLayerAtPoint(c.point);
        EXPECT_EQ(found ? found->graph() : nullptr, c.expected) << c.point.x;
    }
    // A locked photo is not free, so the search falls through to low. Once low is clipart it is
    // excluded as well, and no target remains.
    high->setLocked(true);
    EXPECT_EQ(layer->draggingLayerAtPoint({200, 200})->graph(), low.get());
    low->photo()->setImagePath(clipartPath);
    ASSERT_TRUE(low->photo()->isClipart());
    EXPECT_EQ(layer->draggingLayerAtPoint({200, 200}), nullptr);
    // Resets the resource path before the temporary directory is deleted at the end of the test.
    kx::Bundle::setMainResourcePath({});
}

// Counts every observed value change, whatever its key.
class KeyCounter : public kx::KeyObserver {
public:
    void observeValue(const QString&, kx::Observable*, const kx::Value&, const kx::Value&) override { ++changes; }
    int changes = 0;
};

TEST_F(PageLayerPartsTest, PaintingNeverChangesTheModel) {
    auto faded = shape("F", {100, 100, 200, 150});
    faded->setFillEnabled(true);
    faded->setOpacity(0.5);
    faded->setReflectionEnabled(true);
    faded->shadow()->setColor(kx::Color::srgb(0, 0, 0, 0.5));
    faded->setShadowEnabled(true);
    page()->undoManager().removeAllActions();
    auto* shapeLayer = dynamic_cast<KXShapeLayer*>(faded->render());
    // The shadow colour is captured before any painting, so it can be compared afterwards.
    const kx::Color shadow = shapeLayer->shadowColor();
    KeyCounter counter;
    faded->addObserver(&counter);
    class Reports : public kx::LayerHost {
    public:
        void layerNeedsRepaint(const kx::Rect&) override { ++count; }
        int count = 0;
    } host;
    // The second render is the one under test. The host is attached after the first render, and
    // its count is reset just before, so only repaints asked for during the second render are
    // counted.
    kx::renderLayerTree(*layer);  // content made once; the reflection then draws the finished graph layer
    layer->setHost(&host);
    shapeLayer->reflectionLayer()->setNeedsDisplay();
    host.count = 0;
    const QImage image = kx::renderLayerTree(*layer).qimage();
    layer->setHost(nullptr);
    faded->removeObserver(&counter);
    // Nothing announced, no undo step, registration untouched, no repaint asked for by drawing itself.
    EXPECT_EQ(counter.changes, 0);
    EXPECT_FALSE(page()->undoManager().canUndo());
    EXPECT_TRUE(page()->undoManager().isUndoRegistrationEnabled());
    EXPECT_EQ(host.count, 0);
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.5);
    EXPECT_EQ(shapeLayer->shadowColor(), shadow);
    // The graph painted at full strength and its content layer faded it once.
    EXPECT_DOUBLE_EQ(shapeLayer->contentLayer()->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(shapeLayer->opacity(), 1.0);
}

TEST_F(PageLayerPartsTest, LockedDisplayPaintsNothingAndFrameChangesDoNotRedraw) {
    shape("S", {100, 100, 100, 100})->setFillEnabled(true);
    // displayIfNeeded first clears any pending display. A display while locked then leaves the
    // contents null or transparent at (10, 10).
    layer->displayIfNeeded();
    layer->lockDisplay();
    layer->setNeedsDisplay();
    layer->display();
    EXPECT_TRUE(layer->contents().isNull() ||
                kxtest::pixelAt(layer->contents().qimage(), 10, 10).a == 0);
    layer->displayIfNeeded();
    // While locked, a frame change does not mark the layer for display, yet the page's preview
    // size still follows it to 400×300.
    layer->setFrame({0, 0, 400, 300});
    EXPECT_FALSE(layer->needsDisplay());
    EXPECT_EQ(page()->previewSize(), kx::Size(400, 300));
    layer->unlockDisplay();
    layer->setNeedsDisplay();
    // (10, 10) lies outside the shape at 100–200, so once unlocked the page's white background
    // shows there.
    layer->display();
    EXPECT_EQ(kxtest::pixelAt(layer->contents().qimage(), 10, 10), (kxtest::Rgba{255, 255, 255, 255}));
}

TEST_F(PageLayerPartsTest, ObservedChangesAnnounceAndReact) {
    auto s = shape("S", {100, 100, 100, 100}, true);
    int announced = 0;
    auto token = kx::NotificationCenter::defaultCenter().addObserver(
        KXGrapPropertyChanged, s.get(), [&](const kx::Notification&) { ++announced; });
    int turned = 0;
    auto* graphLayer = dynamic_cast<KXGraphLayer*>(s->render());
    auto turnToken = kx::NotificationCenter::defaultCenter().addObserver(
        KXGraphLayerRotationCHanged, graphLayer, [&](const kx::Notification&) { ++turned; });
    // Running counts: enabling the stroke gives 1 and the stroke width gives 2. Opacity announces
    // nothing. The reflection alpha gives 3. The angle gives 4 and also posts one rotation
    // notification from the graph layer.
    s->setStrokeEnabled(true);
    EXPECT_EQ(announced, 1);
    s->stroke()->setWidth(3);
    EXPECT_EQ(announced, 2);
    s->setOpacity(0.3);
    EXPECT_EQ(announced, 2);
    s->setReflectionAlpha(0.2);
    EXPECT_EQ(announced, 3);
    s->setAngle(0.25);
    EXPECT_EQ(announced, 4);
    EXPECT_EQ(turned, 1);
    // Editing toggles only on a change.
    s->setReflectionEnabled(true);
    // The second setEditing(true) is not a change. A single setEditing(false) must therefore show
    // the reflection again, which it would not if each call were counted.
    graphLayer->setEditing(true);
    EXPECT_TRUE(graphLayer->reflectionLayer()->isHidden());
    graphLayer->setEditing(true);
    graphLayer->setEditing(false);
    EXPECT_FALSE(graphLayer->reflectionLayer()->isHidden());
}

}  // namespace
