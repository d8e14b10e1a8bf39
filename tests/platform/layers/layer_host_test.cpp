/*
 * Checks that a layer tree tells the host attached to its root which areas need repainting, in the
 * root's coordinates, after passing through each layer's position, anchor and transform.
 * RecordingHost keeps every rectangle it is told, in order, and can run a callback after each one,
 * so a test can change layers from inside a report. Each test builds a fresh Tree and clears
 * reports left over from setup before the step under test. Transactions are checked for holding
 * reports back and merging them until the outermost one closes, and for not calling a host that
 * was detached before then.
 */
#include "platform/layers/layer.h"
#include "platform/layers/layer_host.h"
#include "platform/layers/layer_transaction.h"
#include "layer_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

using namespace kx;
using namespace layertest;

namespace {

class RecordingHost : public LayerHost {
public:
    // Records before running onRepaint, so reports caused by the callback land after the report
    // that caused them.
    void layerNeedsRepaint(const Rect& rect) override {
        rects.push_back(rect);
        if (onRepaint)
            onRepaint();
    }
    std::vector<Rect> rects;
    std::function<void()> onRepaint;
};

struct Tree {
    std::shared_ptr<Layer> root = std::make_shared<Layer>();
    std::shared_ptr<Layer> turned = std::make_shared<Layer>();
    std::shared_ptr<Layer> leaf = std::make_shared<Layer>();
    RecordingHost host;

    // root 200 x 200; `turned` a quarter turn about its bottom-left corner at (100, 100); `leaf` inside it.
    Tree() {
        root->setBounds(Rect(0, 0, 200, 200));
        root->setAnchorPoint(Point(0, 0));
        turned->setBounds(Rect(0, 0, 60, 20));
        turned->setAnchorPoint(Point(0, 0));
        turned->setPosition(Point(100, 100));
        turned->setAffineTransform(AffineTransform::makeRotation(std::numbers::pi / 2));
        leaf->setFrame(Rect(10, 5, 20, 10));
        turned->addSublayer(leaf);
        root->addSublayer(turned);
        // Attached last, so the setters above have no host to report to; ~Tree detaches it in its
        // body, before the host member (declared last, destroyed first) goes away.
        root->setHost(&host);
    }
    ~Tree() { root->setHost(nullptr); }
};

}  // namespace

TEST(LayerHost, RedisplayIsReportedInRootCoordinates) {
    Tree tree;
    tree.leaf->setNeedsDisplay();
    ASSERT_EQ(tree.host.rects.size(), 1u);
    // The leaf spans x 10...30, y 5...15 of `turned`; a quarter turn maps (x, y) to (100 - y, 100 + x).
    EXPECT_TRUE(rectNear(tree.host.rects[0], Rect(85, 110, 10, 20)));

    tree.host.rects.clear();
    tree.leaf->setNeedsDisplayInRect(Rect(0, 0, 5, 5));
    ASSERT_EQ(tree.host.rects.size(), 1u);
    // Leaf-local 0...5 on both axes is turned's x 10...15, y 5...10, which maps to root x 90...95,
    // y 110...115.
    EXPECT_TRUE(rectNear(tree.host.rects[0], Rect(90, 110, 5, 5)));
}

TEST(LayerHost, MovesReportTheOldAndTheNewPlace) {
    Tree tree;
    tree.leaf->setPosition(Point(50, 10));  // leaf centre moves from (20, 10) to (50, 10)
    ASSERT_EQ(tree.host.rects.size(), 2u);
    EXPECT_TRUE(rectNear(tree.host.rects[0], Rect(85, 110, 10, 20)));
    // The new frame, x 40...60, y 5...15 of turned, maps to root x 85...95, y 140...160; the old
    // place comes first.
    EXPECT_TRUE(rectNear(tree.host.rects[1], Rect(85, 140, 10, 20)));
}

TEST(LayerHost, EveryVisibleChangeIsReportedAndUnchangedValuesAreNot) {
    using Change = std::function<void(Layer&)>;
    const std::vector<std::pair<const char*, Change>> changes{
        {"opacity", [](Layer& l) { l.setOpacity(0.5); }},
        {"hidden", [](Layer& l) { l.setHidden(true); }},
        {"bounds", [](Layer& l) { l.setBounds(Rect(0, 0, 30, 30)); }},
        {"anchor", [](Layer& l) { l.setAnchorPoint(Point(0, 0)); }},
        {"transform", [](Layer& l) { l.setAffineTransform(AffineTransform::makeScale(2, 2)); }},
        {"background", [](Layer& l) { l.setBackgroundColor(Color::srgb(1, 0, 0)); }},
        {"contents", [](Layer& l) { l.setContents(Image(QImage(1, 1, QImage::Format_RGBA8888_Premultiplied))); }},
        {"mask", [](Layer& l) { l.setMasksToBounds(true); }},
        {"shadow", [](Layer& l) { l.setShadowOpacity(1); }},
        {"removal", [](Layer& l) { l.removeFromSuperlayer(); }},
        {"sublayer",
         [](Layer& l) {
             auto sublayer = std::make_shared<Layer>();
             sublayer->setFrame(Rect(0, 0, 5, 5));
             l.addSublayer(sublayer);
         }},
    };
    // Each change gets its own Tree, so one change's reports or removal cannot hide another's.
    for (const auto& [name, change] : changes) {
        Tree tree;
        change(*tree.leaf);
        EXPECT_FALSE(tree.host.rects.empty()) << name;
    }
    // Values the leaf already has must report nothing; setFrame is given the current frame, so
    // neither position nor bounds change.
    Tree tree;
    tree.leaf->setOpacity(1);
    tree.leaf->setHidden(false);
    tree.leaf->setFrame(tree.leaf->frame());
    tree.leaf->setAffineTransform(AffineTransform());
    EXPECT_TRUE(tree.host.rects.empty());
}

TEST(LayerHost, ShadowsWidenTheReportedArea) {
    Tree tree;
    tree.leaf->setShadowOpacity(1);
    tree.leaf->setShadowRadius(0);
    tree.leaf->setShadowOffset(Size(0, -10));  // in `turned`'s space: towards the root's +x
    // Setting the shadow properties reported too; clearing leaves only the setNeedsDisplay report.
    tree.host.rects.clear();
    tree.leaf->setNeedsDisplay();
    ASSERT_EQ(tree.host.rects.size(), 1u);
    const Rect reported = tree.host.rects[0];
    // The offset lowers turned's y by 10, and the map (100 - y, 100 + x) turns that into root x 10
    // higher, 85 to 95.
    EXPECT_TRUE(reported.contains(Rect(85, 110, 10, 20)));
    EXPECT_TRUE(reported.contains(Rect(95, 110, 10, 20)));  // the shadow's place
}

TEST(LayerHost, NothingIsReportedUnderAHiddenLayerAndMasksClipTheArea) {
    Tree tree;
    tree.turned->setHidden(true);
    tree.host.rects.clear();
    tree.leaf->setNeedsDisplay();
    tree.leaf->setPosition(Point(0, 0));
    // Neither a redisplay nor a move under a hidden ancestor is reported.
    EXPECT_TRUE(tree.host.rects.empty());

    tree.turned->setHidden(false);
    tree.turned->setMasksToBounds(true);
    tree.host.rects.clear();
    tree.leaf->setFrame(Rect(50, 0, 40, 20));  // half of it past the end of `turned`
    ASSERT_FALSE(tree.host.rects.empty());
    // Clipped to turned's 60 x 20 bounds, the frame keeps x 50...60, y 0...20, mapping to root x
    // 80...100, y 150...160; back() is the clipped new place.
    EXPECT_TRUE(rectNear(tree.host.rects.back(), Rect(80, 150, 20, 10)));
}

TEST(LayerHost, ATransactionGathersReportsUntilTheOutermostEnds) {
    Tree tree;
    {
        LayerTransaction outer;
        EXPECT_TRUE(LayerTransaction::isOpen());
        {
            LayerTransaction inner;
            tree.leaf->setNeedsDisplay();
        }
        tree.turned->setPosition(Point(150, 100));
        tree.leaf->setOpacity(0.3);
        // Nothing reaches the host while outer is open, even after inner has closed.
        EXPECT_TRUE(tree.host.rects.empty());
    }
    EXPECT_FALSE(LayerTransaction::isOpen());
    // The three changes arrive as one rectangle. Turned covers y 0...20 of its own space, so at
    // position x 100 it spans root x 80...100, y 100...160, and at x 150 it spans 130...150.
    ASSERT_EQ(tree.host.rects.size(), 1u);
    EXPECT_TRUE(tree.host.rects[0].contains(Rect(80, 100, 20, 60)));   // where `turned` was
    EXPECT_TRUE(tree.host.rects[0].contains(Rect(130, 100, 20, 60)));  // where it is
}

TEST(LayerHost, AHostDestroyedDuringATransactionIsNotCalled) {
    auto root = std::make_shared<Layer>();
    root->setBounds(Rect(0, 0, 10, 10));
    int calls = 0;
    {
        LayerTransaction transaction;
        {
            RecordingHost host;
            host.onRepaint = [&calls] { ++calls; };
            root->setHost(&host);
            root->setNeedsDisplay();
            // The report is still held by the open transaction when the host is detached; it must
            // not reach the host once that goes out of scope.
            root->setHost(nullptr);
        }
    }
    EXPECT_EQ(calls, 0);
}

TEST(LayerHost, AHostThatChangesLayersWhileToldHearsAgain) {
    Tree tree;
    bool moved = false;
    // The flag limits the callback to one move.
    tree.host.onRepaint = [&] {
        if (!moved) {
            moved = true;
            LayerTransaction nested;
            tree.leaf->setPosition(Point(40, 10));
        }
    };
    {
        LayerTransaction transaction;
        tree.leaf->setNeedsDisplay();
    }
    // One report from the outer transaction, then one from the transaction opened inside the
    // callback, merging the move's old and new places.
    EXPECT_EQ(tree.host.rects.size(), 2u);
}
