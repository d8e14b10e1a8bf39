/*
 * Checks how a canvas reorders, exchanges, locks, groups and ungroups its graphs, and how it
 * undoes gradient edits, finds empty photos and lays out texts inside groups. The fixture builds a
 * page of four graphs, `abcd`, and clears the undo history. Each test calls the page's methods and
 * closes the event with `endEvent` so its changes become an undo step. It then compares the page's
 * graph order, its archived bytes and the undo manager's state. `expectUndoRedoExact` is the
 * shared check that undo returns exactly the earlier page and redo the later one.
 */
#include "model/background.h"
#include "model/group.h"
#include "model/photo.h"
#include "model/shape.h"
#include "page_test_support.h"
#include "model/shapes/symbol_shape.h"

#include <gtest/gtest.h>

#include <numbers>

using kxtest::endEvent;
using kxtest::graphAt;
using kxtest::RecordingOwner;
using kxtest::SolidGraph;

namespace {

// The vector `abcd` keeps the graphs in their starting page order, so tests name graphs by index 0
// to 3 and build expected page orders with `order`.
class ArrangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::registerPageClasses();
        page = kxtest::fittedPage(&owner);
        // Graph i gets the frame (50 + 150i, 100 + 40i, 100, 60); for example, graph 3 sits at
        // (500, 220).
        for (int i = 0; i < 4; ++i)
            abcd.push_back(add({50.0 + 150 * i, 100.0 + 40 * i, 100, 60}));
        // Closing the event and then clearing the history keeps the setup out of every test's undo
        // stack, so canUndo starts false and a test's first undo reverses its own step.
        endEvent();
        undo().removeAllActions();
    }
    void TearDown() override { page->setOwner(nullptr); }

    kx::UndoManager& undo() { return page->undoManager(); }
    // Frames are given in pixels of an 800 x 600 page and divided down to the relative rect
    // `graphAt` takes: {50, 100, 100, 60} becomes {0.0625, 0.1667, 0.125, 0.1}.
    std::shared_ptr<KXGraph> add(const kx::Rect& frame) {
        auto graph = graphAt({frame.origin.x / 800, frame.origin.y / 600, frame.size.width / 800,
                              frame.size.height / 600});
        page->addGraph(graph);
        return graph;
    }
    void select(const std::vector<int>& which) {
        // Clearing every selection first keeps selections from earlier loop cases from carrying
        // over.
        page->setAllGrpahsSelection(false);
        for (int i : which)
            abcd[std::size_t(i)]->setSelected(true);
    }
    KXCanvas::GraphList order(const std::vector<int>& which) const {
        KXCanvas::GraphList list;
        for (int i : which)
            list.push_back(abcd[std::size_t(i)]);
        return list;
    }
    // The whole page is archived, so equal bytes mean every stored property matches, not just the
    // order.
    QByteArray bytes() const { return kxtest::archived(*page); }
    // Runs the operation as one event, then checks that undo gives back the page before it exactly and
    // redo the page after it.
    void expectUndoRedoExact(const std::function<void()>& operation) {
        const QByteArray before = bytes();
        const KXCanvas::GraphList listBefore = page->graphs();
        operation();
        endEvent();
        const QByteArray after = bytes();
        const KXCanvas::GraphList listAfter = page->graphs();
        // An operation that changes neither the bytes nor the list is expected to leave no undo
        // step, so there is nothing to check.
        if (after == before && listAfter == listBefore) {
            return;  // nothing changed, nothing to undo
        }
        // A fatal assertion only returns from this helper, so the calling test carries on after a
        // failure here.
        ASSERT_TRUE(undo().canUndo());
        undo().undo();
        // The list compare checks the very same graph objects are back; the byte compare checks
        // their contents.
        EXPECT_EQ(page->graphs(), listBefore);
        EXPECT_EQ(bytes(), before);
        undo().redo();
        EXPECT_EQ(page->graphs(), listAfter);
        EXPECT_EQ(bytes(), after);
    }

    RecordingOwner owner;
    std::shared_ptr<KXCanvas> page;
    KXCanvas::GraphList abcd;
};

// In page order index 0 is the backmost graph and the last index is the frontmost, as the Front
// cases show.
enum class Move { Front, Forward, Back, Backward };

struct MoveCase {
    Move move;
    std::vector<int> selected;
    // These graphs are locked before the move and unlocked after it; a locked graph stays put even
    // when selected.
    std::vector<int> locked;
    std::vector<int> expected;
};

TEST_F(ArrangeTest, StackingMovesAndTheirExactUndo) {
    // Forward moves each selected graph one step ahead: {1, 2} passes over 3 to give {0, 3, 1, 2},
    // while {2, 3} is already frontmost and stays. With 2 locked, Front of {0, 2} moves only 0,
    // giving {1, 2, 3, 0}.
    const std::vector<MoveCase> cases = {
        {Move::Front, {1, 3}, {}, {0, 2, 1, 3}},
        {Move::Back, {1, 3}, {}, {1, 3, 0, 2}},
        {Move::Forward, {2, 3}, {}, {0, 1, 2, 3}},
        {Move::Forward, {1, 2}, {}, {0, 3, 1, 2}},
        {Move::Backward, {1, 2}, {}, {1, 2, 0, 3}},
        {Move::Backward, {0, 1}, {}, {0, 1, 2, 3}},
        {Move::Front, {1}, {}, {0, 2, 3, 1}},
        {Move::Front, {0, 2}, {2}, {1, 2, 3, 0}},
        {Move::Back, {3}, {3}, {0, 1, 2, 3}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "move " << int(c.move) << " case expecting " << c.expected[0]
                                          << c.expected[1] << c.expected[2] << c.expected[3]);
        select(c.selected);
        for (int i : c.locked)
            abcd[std::size_t(i)]->setLocked(true);
        endEvent();
        // Taken after the lock step, so the extra undo below must return exactly to this order.
        const KXCanvas::GraphList start = page->graphs();
        expectUndoRedoExact([&] {
            switch (c.move) {
            case Move::Front: page->selectedGraphsGoFront(); break;
            case Move::Forward: page->selectedGraphsGoForward(); break;
            case Move::Back: page->selectedGraphsGoBack(); break;
            case Move::Backward: page->selectedGraphsGoBackward(); break;
            }
        });
        EXPECT_EQ(page->graphs(), order(c.expected));
        // After the helper's redo, one more undo takes back the move.
        undo().undo();
        EXPECT_EQ(page->graphs(), start);
        for (int i : c.locked)
            abcd[std::size_t(i)]->setLocked(false);
        // Unlocking and clearing the history lets the next case start from unlocked graphs and an
        // empty stack.
        endEvent();
        undo().removeAllActions();
    }
}

TEST_F(ArrangeTest, StackingMovesTellTheOwnerTheNewIndex) {
    select({1});
    // No `endEvent` is needed: the owner hears of the move as it happens, with index 3, the
    // frontmost of four.
    page->selectedGraphsGoFront();
    ASSERT_EQ(owner.moves.size(), 1u);
    EXPECT_EQ(owner.moves[0].graph, abcd[1].get());
    EXPECT_EQ(owner.moves[0].index, 3u);
}

TEST_F(ArrangeTest, ExchangesSwapAndMovesIgnoreIndexesInTheWrongOrder) {
    // Swapping indexes 0 and 3 gives {3, 1, 2, 0}.
    page->exchangeGraphAtIndex(0, 3);
    endEvent();
    EXPECT_EQ(page->graphs(), order({3, 1, 2, 0}));
    undo().undo();
    EXPECT_EQ(page->graphs(), abcd);
    // Index 4 is past the four graphs, so nothing is swapped.
    page->exchangeGraphAtIndex(0, 4);  // out of range
    // Going forward needs a destination after the source, and going backward one before it; these
    // reversed pairs change nothing.
    page->exchangeGraphAtIndexGoForwardToIndex(2, 1);
    page->exchangeGraphAtIndexGoBackwardToIndex(1, 2);
    EXPECT_EQ(page->graphs(), abcd);
    // Moving the graph at 0 forward to 2 shifts graphs 1 and 2 back one place.
    page->exchangeGraphAtIndexGoForwardToIndex(0, 2);
    EXPECT_EQ(page->graphs(), order({1, 2, 0, 3}));
    // From {1, 2, 0, 3}, moving the graph at 3 to 0 gives {3, 1, 2, 0}.
    page->exchangeGraphAtIndexGoBackwardToIndex(3, 0);
    EXPECT_EQ(page->graphs(), order({3, 1, 2, 0}));
}

TEST_F(ArrangeTest, CanTestsLookAtTheFrontmostAndBackmostEditableGraph) {
    select({2, 3});
    // Graphs 2 and 3 already hold the two front places, so they cannot go forward.
    EXPECT_FALSE(page->selectedGraphsCanGoForward());
    EXPECT_TRUE(page->selectedGraphsCanGoBack());
    select({0});
    EXPECT_TRUE(page->selectedGraphsCanGoForward());
    EXPECT_FALSE(page->selectedGraphsCanGoBack());
    abcd[0]->setLocked(true);
    // With the only selected graph locked, there is no editable selection to move either way.
    EXPECT_FALSE(page->selectedGraphsCanGoForward());
    page->setAllGrpahsSelection(false);
    EXPECT_FALSE(page->selectedGraphsCanGoBack());
}

// `TypedGraph` counts geometry updates, so the test sees whether a stacking move lays out again a
// text that sits inside a group.
TEST_F(ArrangeTest, MovesRelayTextsInsideGroups) {
    auto text = std::make_shared<kxtest::TypedGraph>(KXGraphTypeText);
    text->setRelativeRect({0.8, 0.8, 0.1, 0.1});
    page->addGraph(text);
    auto group = page->groupGraphs({abcd[0], text});
    ASSERT_NE(group, nullptr);
    const int before = text->geometryUpdates;
    select({1});
    page->selectedGraphsGoFront();
    EXPECT_GT(text->geometryUpdates, before);
}

TEST_F(ArrangeTest, LockAndUnlockAreOneUndoStep) {
    select({0, 2});
    // Both graphs are locked in one step, so a single undo unlocks both.
    page->lockSelectedGraphs();
    endEvent();
    EXPECT_TRUE(abcd[0]->isLocked());
    EXPECT_TRUE(abcd[2]->isLocked());
    undo().undo();
    EXPECT_FALSE(abcd[0]->isLocked());
    EXPECT_FALSE(abcd[2]->isLocked());
    // Redo locks both again before graph 0 alone is unlocked.
    undo().redo();
    page->unlockGraphs({abcd[0]});
    endEvent();
    EXPECT_FALSE(abcd[0]->isLocked());
    undo().undo();
    EXPECT_TRUE(abcd[0]->isLocked());
}

// Graph 2 is locked and skipped. The group holds graphs 0 and 1 in page order whatever order they
// are passed in, and the group goes to the front.
TEST_F(ArrangeTest, GroupingSkipsLockedGraphsAndGivesChildrenRectanglesInGroupUnits) {
    abcd[2]->setLocked(true);
    endEvent();
    undo().removeAllActions();
    const kx::Rect frame0 = abcd[0]->frameRect(), frame1 = abcd[1]->frameRect();
    std::shared_ptr<KXGraph> group;
    expectUndoRedoExact([&] { group = page->groupGraphs({abcd[1], abcd[2], abcd[0]}); });
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(page->graphs(), (KXCanvas::GraphList{abcd[2], abcd[3], group}));
    ASSERT_EQ(group->graphs(), (KXCanvas::GraphList{abcd[0], abcd[1]}));
    const kx::Rect g = group->frameRect();
    for (const auto& [child, frame] : {std::pair{abcd[0], frame0}, std::pair{abcd[1], frame1}}) {
        EXPECT_EQ(child->group(), group.get());
        const kx::Rect r = child->relativeRect();
        // A child's relative rect is its frame offset and size divided by the group's size. With a
        // group frame of (50, 100, 250, 100), the frame (50, 100, 100, 60) gives (0, 0, 0.4, 0.6).
        EXPECT_NEAR(r.origin.x, (frame.origin.x - g.origin.x) / g.size.width, 1e-12);
        EXPECT_NEAR(r.origin.y, (frame.origin.y - g.origin.y) / g.size.height, 1e-12);
        EXPECT_NEAR(r.size.width, frame.size.width / g.size.width, 1e-12);
        EXPECT_NEAR(r.size.height, frame.size.height / g.size.height, 1e-12);
        // The child's frame on the page is unchanged by grouping.
        EXPECT_NEAR(child->frameRect().origin.x, frame.origin.x, 1e-9);
    }
    EXPECT_EQ(group->angle(), 0);
    EXPECT_EQ(group->flipX(), 1);
}

// An existing group of graphs 0 and 1 and a locked graph 3 supply the cases that must be refused.
TEST_F(ArrangeTest, GroupingNothingOneLockedOrAGroupInsideItselfDoesNothing) {
    auto group = page->groupGraphs({abcd[0], abcd[1]});
    ASSERT_NE(group, nullptr);
    endEvent();
    undo().removeAllActions();
    abcd[3]->setLocked(true);
    endEvent();
    undo().removeAllActions();
    const QByteArray before = bytes();
    const KXCanvas::GraphList list = page->graphs();
    const std::vector<KXCanvas::GraphList> attempts = {
        {},
        {abcd[2]},
        {abcd[3], abcd[2]},              // one of them is locked
        {group, abcd[0]},                // a group with its own child
        {abcd[0], abcd[1]},              // children of a group
        {abcd[2], abcd[2]},              // the same graph twice
        {group, group},
        {nullptr, abcd[2]},
        {std::make_shared<SolidGraph>(), abcd[2]},  // a graph of no page
    };
    // Each refused attempt returns null, leaves order and bytes as they were and registers no undo
    // step.
    for (const auto& attempt : attempts) {
        EXPECT_EQ(page->groupGraphs(attempt), nullptr);
        endEvent();
        EXPECT_EQ(page->graphs(), list);
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(undo().canUndo());
    }
    // The failed attempts leave the first group holding its children.
    EXPECT_EQ(abcd[0]->group(), group.get());
}

// The centre of a child as shown: mirrored by the group's flips, then turned, about the group's centre.
kx::Point shownCentre(const KXGraph& child, const KXGraph& group) {
    // The offset from the group's centre is scaled by the flips and then turned by the standard
    // rotation. For example, centre offset (1, 0) with flipX -1 and angle pi/2 lands at offset (0,
    // -1).
    const kx::Point c = child.frameRect().center(), g = group.frameRect().center();
    const double vx = (c.x - g.x) * group.flipX(), vy = (c.y - g.y) * group.flipY();
    const double a = group.angle();
    return {g.x + vx * std::cos(a) - vy * std::sin(a), g.y + vx * std::sin(a) + vy * std::cos(a)};
}

struct UngroupCase {
    double angle;
    std::int32_t flipX, flipY;
    double childAngle;
    // For instance, flipX -1 at angle 0 gives 0 - 0.25 = -0.25, and both flips at 0.7 give 0.7 +
    // 0.25 = 0.95.
    double expectedChildAngle;  // the group's angle plus (or, mirrored along one axis, minus) the child's
};

TEST_F(ArrangeTest, UngroupFoldsTurnAndFlipsIntoTheChildrenAndUndoRegroupsExactly) {
    const double q = std::numbers::pi / 2;
    const std::vector<UngroupCase> cases = {
        {q, 1, 1, 0.25, q + 0.25},
        {0, -1, 1, 0.25, -0.25},
        {0.7, 1, -1, 0.25, 0.45},
        {0.7, -1, -1, 0.25, 0.95},
    };
    for (const UngroupCase& c : cases) {
        // Angle and flips are folded into one number that tells the cases apart.
        SCOPED_TRACE(c.angle + c.flipX * 10 + c.flipY * 100);
        abcd[1]->setAngle(c.childAngle);
        // Child 1 starts mirrored, so after ungrouping its flipX must be its own -1 times the
        // group's.
        abcd[1]->setFlipX(-1);
        auto group = page->groupGraphs({abcd[0], abcd[1]});
        ASSERT_NE(group, nullptr);
        group->setAngle(c.angle);
        group->setFlipX(c.flipX);
        group->setFlipY(c.flipY);
        endEvent();
        // These are the centres as shown before ungrouping; the ungrouped children must stay where
        // they appeared.
        const kx::Point centre0 = shownCentre(*abcd[0], *group), centre1 = shownCentre(*abcd[1], *group);
        const kx::Size size1 = abcd[1]->frameRect().size;
        expectUndoRedoExact([&] { page->unGroup(group); });
        EXPECT_EQ(page->indexOfGraph(group.get()), -1);
        // The freed children take the group's place at the front, in group order.
        EXPECT_EQ(page->graphs().back(), abcd[1]);
        EXPECT_EQ(page->graphs()[page->graphs().size() - 2], abcd[0]);
        EXPECT_EQ(abcd[1]->group(), nullptr);
        EXPECT_NEAR(abcd[1]->angle(), c.expectedChildAngle, 1e-9);
        EXPECT_NEAR(abcd[0]->angle(), c.angle, 1e-9);
        EXPECT_EQ(abcd[1]->flipX(), -c.flipX);
        EXPECT_EQ(abcd[1]->flipY(), c.flipY);
        EXPECT_NEAR(abcd[0]->frameRect().center().x, centre0.x, 1e-9);
        EXPECT_NEAR(abcd[0]->frameRect().center().y, centre0.y, 1e-9);
        EXPECT_NEAR(abcd[1]->frameRect().center().x, centre1.x, 1e-9);
        EXPECT_NEAR(abcd[1]->frameRect().center().y, centre1.y, 1e-9);
        EXPECT_NEAR(abcd[1]->frameRect().size.width, size1.width, 1e-9);
        // Back to the group: the child's own flip and angle return.
        undo().undo();
        EXPECT_EQ(abcd[1]->flipX(), -1);
        EXPECT_NEAR(abcd[1]->angle(), c.childAngle, 1e-12);
        undo().undo();  // the group's own turn and flips
        undo().undo();  // the grouping
        EXPECT_EQ(page->graphs(), abcd);
        // The history is cleared for the next case; child 1's angle and flip are set again at the
        // top of the loop.
        endEvent();
        undo().removeAllActions();
    }
}

TEST_F(ArrangeTest, NestedTurnedAndFlippedGroupsUndoAndRedoToTheSameBytes) {
    std::shared_ptr<KXGraph> inner, outer;
    expectUndoRedoExact([&] { inner = page->groupGraphs({abcd[0], abcd[1]}); });
    inner->setAngle(0.4);
    inner->setFlipY(-1);
    endEvent();
    // Graph 3 has a lower page index than `inner`, which went to the front, so it comes first in
    // `outer`.
    expectUndoRedoExact([&] { outer = page->groupGraphs({inner, abcd[3]}); });
    EXPECT_EQ(inner->group(), outer.get());
    EXPECT_EQ(outer->graphs(), (KXCanvas::GraphList{abcd[3], inner}));  // sorted by page index
    outer->setAngle(-1.1);
    outer->setFlipX(-1);
    endEvent();
    page->setAllGrpahsSelection(false);
    outer->setSelected(true);
    // Sending `outer` back leaves only it and graph 2 on the page, with `outer` behind.
    expectUndoRedoExact([&] { page->selectedGraphsGoBack(); });
    EXPECT_EQ(page->graphs(), (KXCanvas::GraphList{outer, abcd[2]}));
    // Graph 2 is not a group and is passed over; only `outer` is taken apart.
    expectUndoRedoExact([&] { page->ungroupGraphs({outer, abcd[2]}); });
    EXPECT_EQ(inner->group(), nullptr);
    EXPECT_EQ(page->graphs(), (KXCanvas::GraphList{abcd[2], abcd[3], inner}));  // children in group order
    EXPECT_EQ(abcd[0]->group(), inner.get());
    expectUndoRedoExact([&] { page->unGroup(inner); });
    // All the way back and forth again.
    const QByteArray end = bytes();
    // Undoing every step must reach the starting order, and redoing them all must reproduce the
    // final bytes.
    while (undo().canUndo())
        undo().undo();
    EXPECT_EQ(page->graphs(), abcd);
    while (undo().canRedo())
        undo().redo();
    EXPECT_EQ(bytes(), end);
}

TEST_F(ArrangeTest, UngroupGraphsSkipsLockedGroupsAndOtherGraphs) {
    auto group = page->groupGraphs({abcd[0], abcd[1]});
    group->setLocked(true);
    endEvent();
    undo().removeAllActions();
    // A locked group is not taken apart, and graph 2 is no group, so no step is registered.
    page->ungroupGraphs({group, abcd[2]});
    endEvent();
    EXPECT_EQ(abcd[0]->group(), group.get());
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(ArrangeTest, AddGroupRegathersChildrenFromTheirRecord) {
    auto group = page->groupGraphs({abcd[0], abcd[1]});
    const kx::Rect r0 = abcd[0]->relativeRect(), r1 = abcd[1]->relativeRect();
    page->unGroup(group);
    endEvent();
    // A record that does not match the children is refused.
    page->addGroup(group, {{0, 0}}, {r0});
    EXPECT_EQ(page->indexOfGraph(group.get()), -1);
    page->addGroup(group, {{0, 0}, {0, 0}}, {r0, r1});
    EXPECT_EQ(page->graphs().back(), group);
    EXPECT_EQ(abcd[0]->group(), group.get());
    // Regathered children get back their recorded relative rects.
    EXPECT_NEAR(abcd[0]->relativeRect().origin.x, r0.origin.x, 1e-12);
    EXPECT_NEAR(abcd[1]->relativeRect().size.height, r1.size.height, 1e-12);
    endEvent();
    undo().undo();
    EXPECT_EQ(abcd[0]->group(), nullptr);
}

TEST_F(ArrangeTest, GradientEditsUndoToSinglePrecisionLocations) {
    KXBackground* fill = abcd[0]->background();
    const std::vector<kx::Color> oldColors = fill->gradientColorArray();
    const std::array<double, 8> oldStops = fill->gradientLocations();
    const std::vector<kx::Color> colors = {kx::Color::srgb(1, 0, 0, 1), kx::Color::srgb(0, 1, 0, 1),
                                           kx::Color::srgb(0, 0, 1, 1)};
    // Locations are eight values, unused ones zero.
    page->undoAdGradientGraph(abcd[0].get(), colors, {0, 0.1, 1, 0, 0, 0, 0, 0});
    endEvent();
    EXPECT_EQ(fill->gradientColorArray(), colors);
    // Locations are kept at single precision, so 0.1 reads back as 0.1f widened to double.
    EXPECT_EQ(fill->gradientLocations()[1], double(0.1f));
    undo().undo();
    EXPECT_EQ(fill->gradientColorArray(), oldColors);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(fill->gradientLocations()[i], double(float(oldStops[i])));
    // Not eight locations: nothing happens.
    page->undoBackgroundAdGradientWithColorArray(colors, {0, 1});
    endEvent();
    EXPECT_FALSE(undo().canUndo());
    // Without `endEvent` the background gradient is already applied.
    page->undoBackgroundAdGradientWithColorArray(colors, {0, 0.5, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(page->background()->gradientColorArray(), colors);
}

TEST_F(ArrangeTest, EmptyPhotosAreFoundInsideGroups) {
    auto photo = std::make_shared<KXShape>();
    // A `KXShape` without text has an empty photo, which must be found both on the page and inside
    // a group.
    photo->setText(nullptr);
    ASSERT_NE(photo->photo(), nullptr);
    ASSERT_TRUE(photo->photo()->isEmpty());
    photo->setRelativeRect({0.1, 0.7, 0.1, 0.1});
    page->addGraph(photo);
    EXPECT_EQ(page->emptyPhotos(), std::vector<KXPhoto*>{photo->photo()});
    page->groupGraphs({photo, abcd[0]});
    EXPECT_EQ(page->emptyPhotos(), std::vector<KXPhoto*>{photo->photo()});
}

TEST_F(ArrangeTest, TextRelayoutReachesTextsInGroups) {
    auto text = std::make_shared<kxtest::TypedGraph>(KXGraphTypeText);
    text->setRelativeRect({0.8, 0.8, 0.1, 0.1});
    page->addGraph(text);
    page->groupGraphs({text, abcd[0]});
    const int before = text->geometryUpdates;
    // Each text, grouped or not, is laid out again exactly once.
    page->receateAllText();
    EXPECT_EQ(text->geometryUpdates, before + 1);
}

}  // namespace

// A line shape keeps its turn in its points: grouping a turned line (in a turned group) and ungrouping it
// turns those points, and undo and redo must give them back exactly.
TEST_F(ArrangeTest, GroupingAndUngroupingTurnedLinesUndoExactly) {
    auto line = KXSymbolShape::symbolShapeWithType(13, {0.1, 0.7, 0.125, 0.13});
    // The line's and graph 0's turns are set and cleared from the history, so only grouping and
    // ungrouping are checked.
    page->addGraph(line);
    line->setAngle(37);
    abcd[0]->setAngle(-1.0633823332454027e+37);
    endEvent();
    undo().removeAllActions();
    std::shared_ptr<KXGraph> group;
    expectUndoRedoExact([&] { group = page->groupGraphs({line, abcd[0], abcd[1]}); });
    ASSERT_NE(group, nullptr);
    // The group's turn is cleared from the history too, so ungrouping is undone back to a turned
    // group.
    group->setAngle(25);
    endEvent();
    undo().removeAllActions();
    expectUndoRedoExact([&] { page->unGroup(group); });
}
