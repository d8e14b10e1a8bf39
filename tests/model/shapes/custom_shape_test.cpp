/*
 * Tests KXCustomShape, the pen-tool shape, whose outline is a move followed by one curve per entry
 * of a KXPathPoint list held relative to the outline's bounds. The fixture builds shapes the way
 * the pen tool does. Its helpers compare outlines in page points and check after an edit that the
 * list rebuilds exactly the stored outline. expectExactUndo runs an operation in its own undo
 * group and demands bit-identical states after undo and redo. The tests cover defaults, archiving,
 * node insertion and deletion, the corner/smooth toggle, hit tests of anchors, handles and
 * midpoints, drags with their change types, Shift snapping, arrow-key nudges, and that bad
 * indices, bad offsets or non-pen outlines change nothing and record no undo step.
 */
#include "images/geometry_utilities.h"
#include "model/background.h"
#include "model/stroke.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/undo_manager.h"
#include "shape_page_support.h"
#include "model/shapes/custom_shape.h"
#include "model/shapes/shape_path_builders.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace {

using kx::Point;
using kx::Rect;
using Element = kx::BezierPath::Element;
using kxtest::expectRect;
using kxtest::shapePage;

// Compares x and y separately, each within the tolerance.
void expectPoint(const Point& actual, const Point& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Only points[0] is set; a move uses just one point.
Element move(Point p) {
    Element e;
    e.type = kx::BezierPath::ElementType::MoveTo;
    e.points[0] = p;
    return e;
}

// A CurveTo element keeps both controls in points[0] and points[1] and its end anchor in
// points[2].
Element curve(Point c1, Point c2, Point a) {
    Element e;
    e.type = kx::BezierPath::ElementType::CurveTo;
    e.points[0] = c1;
    e.points[1] = c2;
    e.points[2] = a;
    return e;
}

// Pen outlines hold only moves and curves, so a straight side is a curve whose controls sit on its
// end anchor.
Element line(Point a) {
    return curve(a, a, a);
}

// The anchor of an element: a curve's end point, or a move's only point.
Point onPath(const Element& e) {
    return e.type == kx::BezierPath::ElementType::CurveTo ? e.points[2] : e.points[0];
}

// A closed outline through the nodes with straight sides, as the pen tool finishes it.
std::vector<Element> polygon(const std::vector<Point>& nodes) {
    // n nodes give n + 1 elements, because a final side returns to the first node; the square
    // below has 5 elements, and its element 4 ends on the start.
    std::vector<Element> out{move(nodes[0])};
    for (std::size_t i = 1; i < nodes.size(); ++i)
        out.push_back(line(nodes[i]));
    out.push_back(line(nodes[0]));
    return out;
}

// The defaulted equality compares every field exactly, so snapshot equality demands bit-identical
// frame, list and outline.
struct Snapshot {
    Rect rect;
    std::vector<std::array<Point, 3>> points;
    kx::BezierPath path;
    bool operator==(const Snapshot&) const = default;
};

// Copies the three points of each list entry, so a later edit to the shape's entries cannot change
// the snapshot.
Snapshot snapshot(const KXCustomShape& s) {
    Snapshot out{s.relativeRect(), {}, s.path()};
    for (const auto& p : s.customPointsArray())
        out.points.push_back({p->point1(), p->point2(), p->point3()});
    return out;
}

class PenShapeTest : public ::testing::Test {
protected:
    // A pen shape made the way the pen tool makes one: the elements in page points, the list relative to their
    // bounds, the shape at those bounds on the page. No photo or text field.
    std::shared_ptr<KXCustomShape> pen(const std::vector<Element>& elements, KXCanvas* onPage = nullptr) {
        // Without onPage the shape goes on the fixture's page.
        KXCanvas& target = onPage ? *onPage : *page;
        kx::BezierPath drawn;
        // curveTo takes the end anchor first and then both controls, which is why the element's
        // points are passed in the order 2, 0, 1.
        for (const Element& e : elements) {
            if (e.type == kx::BezierPath::ElementType::MoveTo)
                drawn.moveTo(e.points[0]);
            else
                drawn.curveTo(e.points[2], e.points[0], e.points[1]);
        }
        // Each side of the bounds is at least 2 points, so rel never divides by zero. A single
        // click at (50, 50) has zero-size bounds and gets a 2 x 2 box at (50, 50).
        Rect b = drawn.bounds();
        b.size.width = std::max(b.size.width, 2.0);
        b.size.height = std::max(b.size.height, 2.0);
        KXPathPointArray list;
        // Maps into the unit square of the bounds: for the square below, bounds (100, 100, 100,
        // 100), the node (200, 100) becomes (1, 0).
        auto rel = [&](Point p) {
            return Point((p.x - b.origin.x) / b.size.width, (p.y - b.origin.y) / b.size.height);
        };
        for (const Element& e : elements) {
            if (e.type == kx::BezierPath::ElementType::MoveTo)
                list.push_back(std::make_shared<KXPathPoint>(rel(e.points[0]), Point(), Point()));
            else
                list.push_back(std::make_shared<KXPathPoint>(rel(e.points[0]), rel(e.points[1]), rel(e.points[2])));
        }
        // The relative rect is a fraction of the page's preview size, both for the origin and for
        // the size.
        const kx::Size preview = target.previewSize();
        auto shape = KXCustomShape::customShapeWithRelativeRect(
            {b.origin.x / preview.width, b.origin.y / preview.height, b.size.width / preview.width,
             b.size.height / preview.height});
        shape->setPhoto(nullptr);
        shape->setText(nullptr);
        // The list is set before the outline, and the outline is rebuilt from it at the frame size
        // with origin 0, the same rebuild expectConsistent checks.
        shape->setCustomPointsArray(list);
        shape->setPath(customPathWithPoints(list, {0, 0, b.size.width, b.size.height}));
        {
            // Adding the shape records no undo step, so an undo in a test cannot remove the shape.
            kx::UndoDisabler quiet(target.undoManager());
            target.addGraph(shape);
        }
        return shape;
    }
    // The outline's elements in page points.
    static std::vector<Element> pageElements(const KXCustomShape& s) {
        // The outline is kept in frame coordinates; adding the frame origin to each point an
        // element uses gives page points comparable with the outlines the tests start from.
        std::vector<Element> out = s.path().elements();
        const Point o = s.frameRect().origin;
        for (Element& e : out)
            for (int i = 0; i < e.pointCount(); ++i)
                e.points[i] = {e.points[i].x + o.x, e.points[i].y + o.y};
        return out;
    }
    // Counts and element types must match exactly; points are then compared only as far as each
    // element uses them.
    static void expectElements(const std::vector<Element>& actual, const std::vector<Element>& expected,
                               double tolerance = 1e-9) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(actual[i].type, expected[i].type);
            for (int k = 0; k < actual[i].pointCount(); ++k)
                expectPoint(actual[i].points[k], expected[i].points[k], tolerance);
        }
    }
    // The list reproduces the outline for the frame, and the frame holds the outline.
    static void expectConsistent(const KXCustomShape& s) {
        // One list entry per element is required before the rebuild is compared.
        ASSERT_EQ(s.customPointsArray().size(), std::size_t(s.path().elementCount()));
        // The frame is rounded and each side raised to at least 2, as pen does, before the list is
        // rebuilt.
        const Rect frame = roundRectComponents(s.frameRect());
        const kx::BezierPath rebuilt =
            customPathWithPoints(s.customPointsArray(), {0, 0, std::max(frame.size.width, 2.0), std::max(frame.size.height, 2.0)});
        // Exactly the outline a change of the frame rebuilds, so that undoing such a change gives it back.
        EXPECT_EQ(rebuilt, s.path());
        // The stored outline must still be a move followed by curves, so later edits accept it.
        EXPECT_TRUE(KXCustomShape::isPenOutline(s.path()));
    }
    // One undoable operation: in its own group, undone to the exact state before and redone to the exact
    // state after.
    template <class Op>
    void expectExactUndo(KXCustomShape& s, Op&& op) {
        // The group is closed by processEvents below; without it the operation's changes could
        // join the earlier edits' group and undo would go back too far.
        kx::UndoManager& undo = page->undoManager();
        // Edits before the operation went into an automatic group of their own, as a user's gestures do:
        // let the event loop close it, so that the operation's group is a step of its own.
        QCoreApplication::processEvents();
        // With every earlier action cleared, undo can only undo the operation's group.
        undo.removeAllActions();
        const Snapshot before = snapshot(s);
        undo.beginUndoGrouping();
        op();
        undo.endUndoGrouping();
        const Snapshot after = snapshot(s);
        // An operation that changed nothing fails here, so the undo checks cannot pass without
        // testing anything.
        ASSERT_FALSE(after == before);
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        EXPECT_TRUE(snapshot(s) == before);
        ASSERT_TRUE(undo.canRedo());
        undo.redo();
        EXPECT_TRUE(snapshot(s) == after);
    }
    // A hit gives a dictionary with exactly the keys "element" and "changeType"; a miss gives
    // nullopt. The tests below also read the selection this call leaves.
    static std::optional<std::pair<int, int>> click(const KXCustomShape& s, Point p) {
        const auto info = s.handlerInfoAtPoint(p);
        if (!info)
            return std::nullopt;
        EXPECT_EQ(info->size(), 2u);
        return std::make_pair(int(info->at(QStringLiteral("element")).toInteger()),
                              int(info->at(QStringLiteral("changeType")).toInteger()));
    }

    // A fresh page for each test, so the undo history starts empty.
    std::shared_ptr<KXCanvas> page = shapePage();
    // A 100 x 100 square at (100, 100) on the page: nodes B (200, 100), C (200, 200), D (100, 200), and the
    // last node on the start A (100, 100).
    const std::vector<Element> square = polygon({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
};

// ---- the shape ----

TEST_F(PenShapeTest, NewShapeFillsWithTheDefaultColoursStrokesBlackAndCentresItsText) {
    // Type 0, no selected node or midpoint (-1) and hidden handles; filled with two colours and
    // stroked in opaque black.
    auto s = KXCustomShape::customShapeWithRelativeRect({0.1, 0.1, 0.2, 0.2});
    EXPECT_EQ(s->shapeType(), 0u);
    EXPECT_EQ(s->customPointElement(), -1);
    EXPECT_EQ(s->centerPointElement(), -1);
    EXPECT_FALSE(s->isShowCustomCtlPoint());
    EXPECT_TRUE(s->customPointsArray().empty());
    EXPECT_TRUE(s->isFillEnabled());
    ASSERT_TRUE(s->background());
    EXPECT_EQ(s->background()->fillType(), KXFillTypeColor);
    // The two fill colours as red, green, blue and alpha, with the 8-bit values divided by 255.
    const double expected[2][4] = {{75 / 255.0, 159 / 255.0, 229 / 255.0, 1}, {60 / 255.0, 60 / 255.0, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s->background()->color1().component(i), expected[0][i], 1e-6);
        EXPECT_NEAR(s->background()->color2().component(i), expected[1][i], 1e-6);
    }
    EXPECT_TRUE(s->isStrokeEnabled());
    EXPECT_EQ(s->stroke()->color(), kx::Color::srgb(0, 0, 0, 1));
    auto text = std::make_shared<kxtest::CentringText>();
    s->setText(text);
    // initTextAlignment sets the values that CentringText records; a new text starts at -1 for
    // both, as the decoding test shows.
    s->initTextAlignment();
    EXPECT_EQ(text->vertical, 1);
    EXPECT_EQ(text->paragraph, 2);
}

TEST_F(PenShapeTest, OutlineIsAMoveThenOneCurvePerEntry) {
    // A single entry makes just the move: relative (0.5, 0.5) in a 100 x 50 frame lands at (50,
    // 25).
    auto s = KXCustomShape::customShapeWithRelativeRect({0, 0, 0.5, 0.5});
    s->setCustomPointsArray({std::make_shared<KXPathPoint>(Point(0.5, 0.5), Point(), Point())});
    const kx::BezierPath single = s->shapePathWithRect({0, 0, 100, 50});
    ASSERT_EQ(single.elementCount(), 1);
    EXPECT_EQ(single.elements()[0].points[0], Point(50, 25));

    // The triangle's bounds are (100, 100) to (200, 200), so in frame coordinates its nodes are
    // (0, 0), (100, 0), (50, 100).
    auto t = pen(polygon({{100, 100}, {200, 100}, {150, 200}}));
    expectElements(t->path().elements(), {move({0, 0}), line({100, 0}), line({50, 100}), line({0, 0})});
    EXPECT_TRUE(KXCustomShape::isClosedOutline(t->path()));
    EXPECT_FALSE(t->isLineShape());
    // A frame half a point wide maps relative x by 1.
    const kx::BezierPath narrow = t->shapePathWithRect({0, 0, 0.5, 10});
    EXPECT_EQ(narrow.elements()[1].points[2], Point(1, 0));
    EXPECT_EQ(t->editingShapeWithRect({0, 0, 20, 10}), t->shapePathWithRect({0, 0, 20, 10}));
    // A resize rebuilds the outline from the list.
    kxtest::placeAtFrame(*page, *t, {100, 100, 200, 100});
    expectElements(t->path().elements(), {move({0, 0}), line({200, 0}), line({100, 100}), line({0, 0})}, 1e-9);
}

// ---- archive ----

TEST_F(PenShapeTest, ArchiveHoldsTheListUnderItsKeyAndReArchivesByteForByte) {
    // A selected node and shown handles, so that the archive can be checked for leaving them out.
    auto s = pen(square);
    s->setCustomPointElement(2);
    s->setShowCustomCtlPoint(true);
    const QByteArray data = kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(std::shared_ptr<KXGraph>(s)));
    ASSERT_FALSE(data.isEmpty());
    // The script follows the archive's object references from the root to the list and its
    // entries, and prints class chains, key names and point strings as JSON.
    const QJsonObject seen = kxtest::plistlibJson(data, R"(
o = d['$objects']
root = o[d['$top']['root'].data]
arr = o[root['customPointsArray'].data]
pts = [o[u.data] for u in arr['NS.objects']]
print(json.dumps({'classes': o[root['$class'].data]['$classes'], 'array': o[arr['$class'].data]['$classname'],
                  'point': sorted(set(o[p['$class'].data]['$classname'] for p in pts)),
                  'p3': [p['point3'] for p in pts], 'p1': pts[0]['point1'],
                  'path': o[o[root['path'].data]['$class'].data]['$classname'],
                  'keys': sorted(k for k in root.keys()), 'type': root['shapeType']}))
)");
    EXPECT_EQ(seen.value("classes").toVariant().toStringList(),
              QStringList({"KXCustomShape", "KXShape", "KXGraph", "NSObject"}));
    EXPECT_EQ(seen.value("array").toString(), "NSArray");
    EXPECT_EQ(seen.value("point").toVariant().toStringList(), QStringList({"KXPathPoint"}));
    // The square's nodes relative to its bounds, as point strings, in list order; the last entry
    // is back on the start.
    EXPECT_EQ(seen.value("p3").toVariant().toStringList(),
              QStringList({"{0, 0}", "{1, 0}", "{1, 1}", "{0, 1}", "{0, 0}"}));
    EXPECT_EQ(seen.value("p1").toString(), "{0, 0}");
    EXPECT_EQ(seen.value("path").toString(), "NSBezierPath");
    EXPECT_EQ(seen.value("type").toInt(), 0);
    const QStringList keys = seen.value("keys").toVariant().toStringList();
    EXPECT_TRUE(keys.contains("customPointsArray"));
    // The selection is transient.
    for (const QString& k : keys)
        EXPECT_FALSE(k.contains("PointElement") || k.contains("CtlPoint")) << k.toStdString();

    // Decoding resets the selection: no selected node and hidden handles.
    const auto root = kx::KeyedUnarchiver::unarchiveObjectWithData(data);
    ASSERT_TRUE(root);
    auto back = root->objectAs<KXCustomShape>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->customPointElement(), -1);
    EXPECT_FALSE(back->isShowCustomCtlPoint());
    EXPECT_EQ(back->path(), s->path());
    ASSERT_EQ(back->customPointsArray().size(), 5u);
    // Encoding the decoded shape again must give exactly the original bytes.
    EXPECT_EQ(kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(std::shared_ptr<KXGraph>(back))), data);
}

TEST_F(PenShapeTest, DecodingCentresAnEmptyTextAndKeepsAFilledOne) {
    // The text class is registered under a name and superclass so the unarchiver can create it.
    kx::ClassRegistry::shared().registerClass<kxtest::CentringText>(QStringLiteral("CentringText"),
                                                                    QStringLiteral("KXShapeField"));
    for (const bool empty : {true, false}) {
        auto s = pen(square);
        auto text = std::make_shared<kxtest::CentringText>();
        text->empty = empty;
        s->setText(text);
        const QByteArray data = kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(std::shared_ptr<KXGraph>(s)));
        auto back = kx::KeyedUnarchiver::unarchiveObjectWithData(data)->objectAs<KXCustomShape>();
        ASSERT_TRUE(back);
        auto* decoded = dynamic_cast<kxtest::CentringText*>(back->text());
        ASSERT_TRUE(decoded);
        // Decoding sets the centring values only on an empty text; a filled one keeps -1 for both.
        EXPECT_EQ(decoded->vertical, empty ? 1 : -1);
        EXPECT_EQ(decoded->paragraph, empty ? 2 : -1);
    }
}

TEST_F(PenShapeTest, ListOfAnotherKindFailsTheArchive) {
    auto s = pen(square);
    // First a plain string, then an array whose entry is a string rather than a point; either must
    // make the whole archive fail to decode.
    for (const kx::Value& stored : {kx::Value(QStringLiteral("points")),
                                    kx::Value(kx::ValueArray{kx::Value(QStringLiteral("{0, 0}"))})}) {
        const QByteArray data = kxtest::archiveWithField(s, QStringLiteral("customPointsArray"), stored);
        ASSERT_FALSE(data.isEmpty());
        EXPECT_FALSE(kx::KeyedUnarchiver::unarchiveObjectWithData(data));
    }
}

// The shape decoded from the archive, put on the page without an undo step.
std::shared_ptr<KXCustomShape> decodedOnPage(const QByteArray& data, KXCanvas& page) {
    // Null when decoding fails or the root is not a KXCustomShape; the shape is added without an
    // undo step.
    const auto root = kx::KeyedUnarchiver::unarchiveObjectWithData(data);
    auto shape = root ? root->objectAs<KXCustomShape>() : nullptr;
    if (shape) {
        kx::UndoDisabler quiet(page.undoManager());
        page.addGraph(shape);
    }
    return shape;
}

// The shape is archived as a KXGraph root, the same way ArchiveHoldsTheListUnderItsKey... does.
QByteArray archived(const std::shared_ptr<KXCustomShape>& s) {
    return kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(std::shared_ptr<KXGraph>(s)));
}

TEST_F(PenShapeTest, StoredTypeOfAnotherShapeReadsAsPenShapeWhoseEditsKeepAPenOutline) {
    // Values from a small number up to the largest 32-bit value, none of them the custom type.
    for (const std::uint32_t stored : {1u, 5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(stored);
        auto s = pen(square);
        s->setShapeType(stored);
        auto back = decodedOnPage(archived(s), *page);
        ASSERT_TRUE(back);
        // Whatever type was stored, the decoded shape reports the custom type.
        EXPECT_EQ(back->shapeType(), std::uint32_t(KXShapeTypeCustom));
        // Change type 1 moves the anchor of element 2 together with its controls, as
        // ChangeTypesMoveTheirParts shows.
        expectExactUndo(*back, [&] { back->dragPathElement(2, 10, 5, 1, false); });
        expectConsistent(*back);
        EXPECT_EQ(back->path().elementCount(), 5);
        {
            kx::UndoDisabler quiet(page->undoManager());
            // Taken off the page without an undo step before the next stored value.
            page->removeGraph(back.get());
        }
    }
}

// The archive with the list's last entry replaced by a second reference to its first: a closed outline
// starts and ends at the same point, so one stored point can serve both.
QByteArray withFirstPointListedTwice(const QByteArray& data) {
    // The property list is read into dictionaries: "$top" names the root object by reference, and
    // the root's "customPointsArray" names the array whose "NS.objects" lists its entries.
    kx::ValueDictionary top = kx::readPropertyList(data)->toDictionary();
    kx::ValueArray objects = top.at(QStringLiteral("$objects")).toArray();
    const auto objectAt = [&](const kx::ValueDictionary& d, const char* key) {
        return d.at(QString::fromLatin1(key)).toUid().value;
    };
    const auto root = objectAt(top.at(QStringLiteral("$top")).toDictionary(), "root");
    const auto list = objectAt(objects[root].toDictionary(), "customPointsArray");
    kx::ValueDictionary array = objects[list].toDictionary();
    kx::ValueArray entries = array.at(QStringLiteral("NS.objects")).toArray();
    // The last entry now refers to the same stored object as the first; the list still has 5
    // entries.
    entries.back() = entries.front();
    array[QStringLiteral("NS.objects")] = kx::Value(entries);
    objects[list] = kx::Value(array);
    top[QStringLiteral("$objects")] = kx::Value(objects);
    // Written back in binary form, so the unarchiver reads the edited archive like a normal one.
    return kx::writePropertyList(kx::Value(top), kx::PropertyListFormat::Binary);
}

TEST_F(PenShapeTest, PointListedTwiceInTheArchiveReadsAsTwoPointsAndUndoGivesBackTheSameArchive) {
    const QByteArray shared = withFirstPointListedTwice(archived(pen(square)));
    // Deleting node 1, 2 and 4, each on a freshly decoded shape.
    for (const std::int64_t node : {1, 2, 4}) {
        SCOPED_TRACE(node);
        auto s = decodedOnPage(shared, *page);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->customPointsArray().size(), 5u);
        // The two references decode into two separate objects, so editing one node does not move
        // the other.
        EXPECT_NE(s->customPointsArray().front(), s->customPointsArray().back());
        const QByteArray before = archived(s);
        s->setCustomPointElement(node);
        expectExactUndo(*s, [&] { s->removeCustomPathPoint(); });
        // expectExactUndo leaves the deletion redone; this undo takes it back, and the archive
        // must then match the one taken before.
        page->undoManager().undo();
        EXPECT_EQ(archived(s), before);
        {
            kx::UndoDisabler quiet(page->undoManager());
            page->removeGraph(s.get());
        }
    }
}

// ---- insertion ----

TEST_F(PenShapeTest, InsertionSplitsStraightAndCurvedSegmentsWithoutMovingTheOutline) {
    // Segment 1 of the second outline bulges up to y = 137.5; its other sides are straight.
    const std::vector<Element> bulge{move({100, 100}), curve({120, 150}, {180, 150}, {200, 100}), line({150, 50}),
                                     line({100, 100})};
    // In the cases below the segment is the element index of the side. Square side 1 runs (100,
    // 100) to (200, 100), so its midpoint is (150, 100); side 4 runs (100, 200) to (100, 100),
    // giving (100, 150).
    const std::vector<Element> openPath{move({100, 100}), line({200, 100}), line({200, 200})};
    struct Case {
        const char* name;
        std::vector<Element> outline;
        int segment;
        std::vector<Element> expected;  // page points
    };
    // For the bulge, y at t = 1/2 is 100/8 + 3 * 150/8 + 3 * 150/8 + 100/8 = 137.5 and x is 150;
    // halving the curve gives the controls (110, 125) and (130, 137.5), then (170, 137.5) and
    // (190, 125).
    const Case cases[] = {
        {"straight side of a closed square", square, 1,
         {move({100, 100}), line({150, 100}), line({200, 100}), line({200, 200}), line({100, 200}), line({100, 100})}},
        {"closing side of a closed square", square, 4,
         {move({100, 100}), line({200, 100}), line({200, 200}), line({100, 200}), line({100, 150}), line({100, 100})}},
        {"curved side", bulge, 1,
         {move({100, 100}), curve({110, 125}, {130, 137.5}, {150, 137.5}), curve({170, 137.5}, {190, 125}, {200, 100}),
          line({150, 50}), line({100, 100})}},
        {"last side of an open path", openPath, 2,
         {move({100, 100}), line({200, 100}), line({200, 150}), line({200, 200})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = pen(c.outline);
        const Rect frame = s->frameRect();
        const kx::BezierPath before = s->path();
        const Point m = KXCustomShape::segmentMidpoint(s->path(), c.segment);
        expectExactUndo(*s, [&] { s->addPathNodeToIndex(c.segment, m); });
        // The new node lies on the outline, so the frame must not change.
        EXPECT_EQ(s->frameRect(), frame);
        expectElements(pageElements(*s), c.expected);
        expectConsistent(*s);
        // The curve check below only applies to the bulge.
        if (c.outline != bulge)
            continue;
        // The halves trace the old curve: its point at t = 1/4 is the first half's at t = 1/2.
        const Element old = before.elements()[std::size_t(c.segment)];
        const Point start = onPath(before.elements()[std::size_t(c.segment - 1)]);
        const Element half = s->path().elements()[std::size_t(c.segment)];
        for (int axis = 0; axis < 2; ++axis) {
            auto coord = [axis](Point p) { return axis == 0 ? p.x : p.y; };
            // cubicBezierValue is called here with the start, the end, the first control, the
            // second control and t; splitting at t = 1/2 makes the old curve at 1/4 equal the
            // first half at 1/2.
            EXPECT_NEAR(cubicBezierValue(coord(start), coord(old.points[2]), coord(old.points[0]), coord(old.points[1]), 0.25),
                        cubicBezierValue(coord(start), coord(half.points[2]), coord(half.points[0]), coord(half.points[1]), 0.5),
                        1e-4);
        }
    }
}

// A control point very far out (as a file may hold one): the bounds of its curve come out differently from one
// computation to the next, so the frame a refit gave the shape is not the outline's bounds at insertion time.
// The inserted node must still leave the outline where it was, a pen outline with one list entry per element.
TEST_F(PenShapeTest, InsertionKeepsTheOutlineWhenItsBoundsAreNotItsFrame) {
    // With a control this far out, the curve's bounds differ from one computation to the next,
    // which is the situation the test names.
    const double far = 1.13795e195;
    const std::vector<Element> spike{move({100, 100}), curve({200, 100}, {200, 100}, {203.953, 100}),
                                     curve({201.067, far}, {200, 200}, {200, 200}), line({100, 200}),
                                     line({100, 100})};
    auto s = pen(spike);
    // A refit sets the frame from the outline as it stands before the insertion.
    s->updatePathFromPath(s->path());
    ASSERT_TRUE(KXCustomShape::isPenOutline(s->path()));
    const Rect frame = s->frameRect();
    const std::vector<Element> before = pageElements(*s);
    const Point m = KXCustomShape::segmentMidpoint(s->path(), 1);
    s->addPathNodeToIndex(1, m);
    EXPECT_EQ(s->frameRect(), frame);
    expectConsistent(*s);
    const std::vector<Element> after = pageElements(*s);
    ASSERT_EQ(after.size(), before.size() + 1);
    // Every element after the split one is the one before it, the far control point included.
    for (std::size_t i = 2; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(after[i + 1].points[k].x, before[i].points[k].x, 1e-6);
            // y is compared as a ratio because at the far control's size an absolute tolerance
            // would say nothing.
            EXPECT_NEAR(after[i + 1].points[k].y / before[i].points[k].y, 1, 1e-9);
        }
    }
}

TEST_F(PenShapeTest, InsertionAtAnIndexThatNamesNoSegmentChangesNothing) {
    auto s = pen(square);
    const Snapshot before = snapshot(*s);
    // The square's sides are elements 1 to 4; 0 is the move and 5 is past the end, and the
    // extremes test index overflow.
    for (std::int64_t k : {std::int64_t(-1), std::int64_t(0), std::int64_t(5), std::int64_t(99),
                           std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        s->addPathNodeToIndex(k, {10, 10});
        // Indices 0 to 4 are replaced by 99, so this call also only gets indices that name no
        // side.
        s->addPathNodeForLineWithPoint({10, 10}, k < 0 || k > 4 ? k : 99);
        s->addPathNodeForCurveWithPoint({10, 10}, k, 0, {}, {}, {}, {});
    }
    // A NaN point at a valid side must also be ignored.
    s->addPathNodeToIndex(1, {std::numeric_limits<double>::quiet_NaN(), 0});
    EXPECT_TRUE(snapshot(*s) == before);
    // The calls changed nothing and also recorded no undo step.
    EXPECT_FALSE(page->undoManager().canUndo());
}

// ---- deletion ----

TEST_F(PenShapeTest, DeletionMergesTheSidesAroundTheNode) {
    // Worked cases: removing the square's node 2 (200, 200) joins B to D directly. Removing node 4
    // on the start moves the start to D (100, 200) and selects node 3. On a closed outline, node 0
    // names node 4 and gives the same outline, but the selection stays at 0.
    const std::vector<Element> openPath{move({100, 100}), line({200, 100}), line({200, 200}), line({100, 200})};
    struct Case {
        const char* name;
        std::vector<Element> outline;
        std::int64_t node;
        std::vector<Element> expected;  // page points
        std::int64_t selectionAfter;
    };
    // In the curved case the merged side keeps the removed side's first control (120, 80) and the
    // next side's second control (220, 180).
    const Case cases[] = {
        {"middle node between straight sides", square, 2,
         {move({100, 100}), line({200, 100}), line({100, 200}), line({100, 100})}, 2},
        {"last node of a closed path", square, 4,
         {move({100, 200}), line({200, 100}), line({200, 200}), line({100, 200})}, 3},
        {"start of a closed path names the last node", square, 0,
         {move({100, 200}), line({200, 100}), line({200, 200}), line({100, 200})}, 0},
        {"end of an open path", openPath, 3, {move({100, 100}), line({200, 100}), line({200, 200})}, 2},
        {"start of an open path", openPath, 0, {move({200, 100}), line({200, 200}), line({100, 200})}, 0},
        {"curved sides keep their outer handles",
         {move({100, 100}), curve({120, 80}, {180, 80}, {200, 100}), curve({220, 120}, {220, 180}, {200, 200}),
          line({100, 100})},
         1, {move({100, 100}), curve({120, 80}, {220, 180}, {200, 200}), line({100, 100})}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = pen(c.outline);
        s->setCustomPointElement(c.node);
        expectExactUndo(*s, [&] { s->removeCustomPathPoint(); });
        expectElements(pageElements(*s), c.expected, 1e-6);
        expectConsistent(*s);
        EXPECT_EQ(s->customPointElement(), c.selectionAfter);
        // After a deletion the frame components must already be rounded.
        expectRect(s->frameRect(), roundRectComponents(s->frameRect()), 1e-9);
    }
}

TEST_F(PenShapeTest, DeletionWithAnIndexThatNamesNoNodeChangesNothing) {
    auto s = pen(square);
    const Snapshot before = snapshot(*s);
    // Minus one, one past the last node, a value far beyond 32 bits and the smallest 64-bit value.
    for (std::int64_t k : {std::int64_t(-1), std::int64_t(5), std::int64_t(1) << 40,
                           std::numeric_limits<std::int64_t>::min()}) {
        s->setCustomPointElement(k);
        s->removeCustomPathPoint();
        // The toggle must also ignore these indices.
        s->changeLineType();
    }
    EXPECT_TRUE(snapshot(*s) == before);
    EXPECT_FALSE(page->undoManager().canUndo());
    // The shape stays on the page.
    EXPECT_EQ(page->graphCount(), 1);
}

TEST_F(PenShapeTest, DeletingDownToOneSegmentKeepsADrawableShapeAndThenRemovesIt) {
    auto s = pen(polygon({{100, 100}, {200, 100}, {150, 200}}));
    kx::UndoManager& undo = page->undoManager();
    // Three nodes, two, one: each deletion leaves a pen outline ending at its start.
    for (int count = 4; count > 2; --count) {
        s->setCustomPointElement(1);
        undo.beginUndoGrouping();
        s->removeCustomPathPoint();
        undo.endUndoGrouping();
        ASSERT_EQ(s->path().elementCount(), count - 1);
        EXPECT_TRUE(KXCustomShape::isClosedOutline(s->path()));
        EXPECT_GE(s->frameRect().size.width, 1);
        EXPECT_GE(s->frameRect().size.height, 1);
        expectConsistent(*s);
        // Drawing the reduced outline into a bitmap checks that it can still be drawn.
        kx::BitmapContext context(64, 64);
        s->drawInContext(context, {0, 0, 32, 32});
    }
    // One segment left (a point): deleting its node removes the shape, and one undo brings it back.
    const Snapshot last = snapshot(*s);
    s->setCustomPointElement(1);
    undo.beginUndoGrouping();
    // Only one segment is left, so deleting its node takes the whole shape off the page in one
    // undoable step and clears the selection.
    s->removeCustomPathPoint();
    undo.endUndoGrouping();
    EXPECT_EQ(page->graphCount(), 0);
    EXPECT_EQ(s->customPointElement(), -1);
    undo.undo();
    ASSERT_EQ(page->graphCount(), 1);
    EXPECT_TRUE(snapshot(*s) == last);
    // Without a page nothing happens.
    page->removeGraph(s.get());
    s->setCustomPointElement(1);
    // After the shape is taken off the page, deleting does nothing.
    s->removeCustomPathPoint();
    EXPECT_TRUE(snapshot(*s) == last);
}

TEST_F(PenShapeTest, DeletionLeavingAHairlineGivesAFrameOfAtLeastOnePoint) {
    // Removing C leaves A, B and D within 0.3 points of x = 100.
    auto s = pen(polygon({{100, 100}, {100.3, 150}, {150, 200}, {100, 200}}));
    s->setCustomPointElement(2);
    s->removeCustomPathPoint();
    EXPECT_GE(s->frameRect().size.width, 1 - 1e-9);
    for (const auto& p : s->customPointsArray()) {
        EXPECT_TRUE(std::isfinite(p->point3().x));
        EXPECT_LE(std::abs(p->point3().x), 1);
    }
    EXPECT_TRUE(KXCustomShape::isClosedOutline(s->path()));
}

// ---- corner and smooth ----

TEST_F(PenShapeTest, ToggleMakesACornerSmoothWithHandlesAlongTheNeighboursAndBack) {
    // The new handles lie on the line from the previous node to the next, each a quarter of that
    // distance from the node. For node 2 (200, 200) with neighbours (200, 100) and (100, 200) they
    // are (225, 175) and (175, 225).
    struct Case {
        const char* name;
        std::int64_t node;
        Point f, c, n;  // the previous node, the node, the next node in page points
        int element, next;
    };
    // Node 0 and node 4 are the same node on a closed outline: both edit element 4, and its next
    // side is element 1 because element 0 is the move.
    const Case cases[] = {
        {"node between two sides", 2, {200, 100}, {200, 200}, {100, 200}, 2, 3},
        {"first node after the start", 1, {100, 100}, {200, 100}, {200, 200}, 1, 2},
        {"last node on the start", 4, {100, 200}, {100, 100}, {200, 100}, 4, 1},
        {"start names the last node", 0, {100, 200}, {100, 100}, {200, 100}, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = pen(square);
        s->setCustomPointElement(c.node);
        expectExactUndo(*s, [&] { s->changeLineType(); });
        const std::vector<Element> e = pageElements(*s);
        const Point h1(c.c.x + (c.f.x - c.n.x) / 4, c.c.y + (c.f.y - c.n.y) / 4);
        const Point h2(c.c.x + (c.n.x - c.f.x) / 4, c.c.y + (c.n.y - c.f.y) / 4);
        expectPoint(e[std::size_t(c.element)].points[1], h1, 1e-6);
        expectPoint(e[std::size_t(c.element)].points[2], c.c, 1e-6);
        expectPoint(e[std::size_t(c.next)].points[0], h2, 1e-6);
        // A straight side gets its other control halfway along the curve towards the new handle.
        expectPoint(e[std::size_t(c.element)].points[0],
                    {cubicBezierValue(c.f.x, c.c.x, c.f.x, h1.x, 0.5), cubicBezierValue(c.f.y, c.c.y, c.f.y, h1.y, 0.5)},
                    1e-6);
        EXPECT_TRUE(KXCustomShape::isClosedOutline(s->path()));
        expectConsistent(*s);
        // Again: both sides straight, the outline the square it was.
        s->changeLineType();
        expectElements(pageElements(*s), square, 1e-6);
    }
}

TEST_F(PenShapeTest, ToggleLeavesOpenEndsShortOutlinesAndBadIndicesAlone) {
    const std::vector<Element> openPath{move({100, 100}), line({200, 100}), line({200, 200})};
    auto open = pen(openPath);
    auto shortPath = pen({move({100, 100}), line({200, 150})});
    for (auto* s : {open.get(), shortPath.get()}) {
        const Snapshot before = snapshot(*s);
        // Both ends of the open path, the two-element path's nodes and indices past the end must
        // change nothing.
        for (std::int64_t k : {std::int64_t(-1), std::int64_t(0), std::int64_t(1), std::int64_t(2), std::int64_t(3),
                               std::numeric_limits<std::int64_t>::max()}) {
            if (s == open.get() && k == 1)
                continue;  // the middle node of the open path does toggle
            s->setCustomPointElement(k);
            s->changeLineType();
        }
        EXPECT_TRUE(snapshot(*s) == before);
    }
    open->setCustomPointElement(1);
    open->changeLineType();
    // Only the open path's middle node toggles; afterwards its second control no longer sits on
    // its anchor.
    EXPECT_NE(open->path().elements()[1].points[1], open->path().elements()[1].points[2]);
}

// ---- clicks ----

TEST_F(PenShapeTest, ClickSelectsAnchorsWithTheirChangeTypes) {
    // Side 1 leaves the start with its first control on it; side 3 comes back straight.
    const std::vector<Element> outline{move({100, 100}), curve({100, 100}, {170, 60}, {200, 100}),
                                       curve({240, 130}, {240, 170}, {200, 200}), line({100, 100})};
    // The rows below give the expected (element, change type) pair for a click at each point.
    auto s = pen(outline);
    const Point o = s->frameRect().origin;
    auto local = [&](Point p) { return Point(p.x - o.x, p.y - o.y); };
    struct Case {
        const char* name;
        Point at;
        std::optional<std::pair<int, int>> expected;
    };
    // The hit box runs from 3 points before an anchor, inclusive, to 3 points after it, exclusive:
    // 197 hits and 203 misses.
    const Case cases[] = {
        // The start and the last node coincide: the last element wins; straight in, and the next side's
        // first control lies on it.
        {"start point", local({100, 100}), std::make_pair(3, 8)},
        {"curved-in node, next side curved", local({200, 100}), std::make_pair(1, 6)},
        {"curved-in node, next side straight", local({200, 200}), std::make_pair(2, 5)},
        {"2.9 points left of a node", local({197.1, 200}), std::make_pair(2, 5)},
        {"3 points left of a node (lower edge inside)", local({197, 200}), std::make_pair(2, 5)},
        {"3 points right of a node (upper edge outside)", local({203, 200}), std::nullopt},
        {"empty space", local({150, 150}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->setCustomPointElement(-1);
        // A hit selects the element's node and shows the handles; a miss clears the selection to
        // -1.
        EXPECT_EQ(click(*s, c.at), c.expected);
        EXPECT_EQ(s->customPointElement(), c.expected ? c.expected->first : -1);
        EXPECT_EQ(s->isShowCustomCtlPoint(), c.expected.has_value());
        EXPECT_EQ(s->hitTestEditableAtPoint(c.at), c.expected.has_value());
    }
    // A first control on its own start node answers after the node: the later element wins.
    auto t = pen({move({100, 100}), line({200, 100}), curve({200, 100}, {230, 150}, {200, 200}), line({100, 100})});
    const Point p = t->frameRect().origin;
    // The click reports element 2's first control, yet the selection becomes node 1, the node that
    // control leaves.
    EXPECT_EQ(click(*t, {200 - p.x, 100 - p.y}), std::make_pair(2, 3));
    EXPECT_EQ(t->customPointElement(), 1);

    auto sq = pen(square);
    const Point q = sq->frameRect().origin;
    EXPECT_EQ(click(*sq, {200 - q.x, 200 - q.y}), std::make_pair(2, 1));  // straight sides both ways
    EXPECT_EQ(click(*sq, {100 - q.x, 100 - q.y}), std::make_pair(4, 1));
    // A single click makes a move and one side on the same point; (1, 1) is within the hit box of
    // its node.
    auto single = pen({move({50, 50}), line({50, 50})});  // a single click of the pen tool
    EXPECT_EQ(click(*single, {1, 1}), std::make_pair(1, 1));
}

// Handles are tested only after a node is selected, because which handles answer depends on the
// selection.
TEST_F(PenShapeTest, ControlHandlesAnswerOnlyNearTheSelectedNode) {
    // Every side curved; handles well apart from the anchors.
    const std::vector<Element> outline{move({100, 100}), curve({130, 60}, {170, 60}, {200, 100}),
                                       curve({240, 130}, {240, 170}, {200, 200}),
                                       curve({170, 240}, {130, 240}, {100, 200}),
                                       curve({60, 170}, {60, 130}, {100, 100})};
    auto s = pen(outline);
    const Point o = s->frameRect().origin;
    auto local = [&](Point p) { return Point(p.x - o.x, p.y - o.y); };
    struct Case {
        std::int64_t selected;
        Point at;
        std::optional<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {2, local({240, 130}), std::make_pair(2, 3)},   // first control of the selected node's side
        {2, local({240, 170}), std::make_pair(2, 4)},   // its second control
        {1, local({240, 130}), std::make_pair(2, 3)},   // the side after the selected node
        {3, local({170, 60}), std::nullopt},            // neither the selected node nor the one after
        {4, local({170, 60}), std::make_pair(1, 4)},    // the last node selected: every handle answers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        // Each case selects a node first, then clicks at a handle position.
        s->setCustomPointElement(c.selected);
        EXPECT_EQ(click(*s, c.at), c.expected);
        if (c.expected)
            EXPECT_EQ(s->customPointElement(), c.selected);  // a handle keeps the selection
    }
    // The cursor test: the selected node's second control and the next side's first control, 5 x 5.
    s->setCustomPointElement(2);
    EXPECT_TRUE(s->hitTestEditableAtPoint(local({240, 170})));
    EXPECT_TRUE(s->hitTestEditableAtPoint(local({172.4, 240})));
    EXPECT_FALSE(s->hitTestEditableAtPoint(local({172.5, 240})));
    EXPECT_FALSE(s->hitTestEditableAtPoint(local({240, 130})));  // its own first control is not shown
}

// Clicking a side's midpoint handle inserts a node there, but only while another node is selected.
TEST_F(PenShapeTest, ClickOnAMidpointHandleInsertsANode) {
    const std::vector<Element> bulge{move({100, 100}), curve({120, 150}, {180, 150}, {200, 100}), line({150, 50}),
                                     line({100, 100})};
    struct Case {
        const char* name;
        std::vector<Element> outline;
        int segment;
        int changeType;
    };
    // A straight side answers with change type 1 and the curved side with 6.
    const Case cases[] = {{"straight side", square, 2, 1}, {"curved side", bulge, 1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = pen(c.outline);
        // For the square's side 2, (200, 100) to (200, 200), the midpoint is (200, 150), and the
        // pointer is one point above it.
        const Point m = KXCustomShape::segmentMidpoint(s->path(), c.segment);
        // The pointer a point inside the segment's bounds (the bulge's apex is on their upper edge).
        const Point at(m.x, m.y - 1);
        // Without a selected node the midpoint is nothing.
        EXPECT_FALSE(s->hitTestEditableAtPoint(at));
        EXPECT_FALSE(click(*s, at));
        // Select a node, move over the midpoint, click.
        s->handlerInfoAtPoint(onPath(s->path().elements()[1]));
        ASSERT_TRUE(s->isShowCustomCtlPoint());
        EXPECT_TRUE(s->hitTestEditableAtPoint(at));
        // Hovering over the midpoint records its side as the midpoint element.
        EXPECT_EQ(s->centerPointElement(), c.segment);
        const int count = s->path().elementCount();
        EXPECT_EQ(click(*s, at), std::make_pair(c.segment, c.changeType));
        EXPECT_EQ(s->path().elementCount(), count + 1);
        // The inserted node sits at the midpoint with the side's index, and becomes the selection.
        expectPoint(onPath(s->path().elements()[std::size_t(c.segment)]), m, 1e-9);
        EXPECT_EQ(s->customPointElement(), c.segment);
    }
}

TEST_F(PenShapeTest, NodesAreHitAtEveryZoomAndTurn) {
    for (const double viewWidth : {200.0, 400.0, 800.0, 1000.0}) {
        auto zoomed = shapePage();
        // Each width gives a different zoom; the square is scaled by it so that it spans the same
        // page pixels at every zoom.
        zoomed->zoomToFitSize({viewWidth, viewWidth * 0.75});
        const double z = zoomed->zoomValue();
        // The same square on the page in pixels (100, 100) to (200, 200), placed at this zoom.
        std::vector<Element> scaled = square;
        for (Element& e : scaled)
            for (int i = 0; i < e.pointCount(); ++i)
                e.points[i] = {e.points[i].x * z, e.points[i].y * z};
        auto s = pen(scaled, zoomed.get());
        for (const double degrees : {0.0, 30.0, 90.0, 200.0}) {
            SCOPED_TRACE(testing::Message() << "zoom " << z << " angle " << degrees);
            s->setAngle(degreesToRadians(degrees));
            const Rect frame = s->frameRect();
            for (int node = 1; node <= 3; ++node) {
                const Point anchor = onPath(s->path().elements()[std::size_t(node)]);
                // Where the pointer is on the page for a point near the anchor, and back into the frame.
                for (const auto& [dx, hits] : {std::pair{2.9, true}, std::pair{-2.9, true}, std::pair{3.1, false},
                                               std::pair{-3.1, false}}) {
                    // A local point beside the anchor is turned with the shape to where the
                    // pointer would be on the page, and converted back into frame coordinates.
                    const Point onPage = transformPointAboutCenter(
                        {frame.origin.x + anchor.x + dx, frame.origin.y + anchor.y}, frame.center(),
                        degreesToRadians(degrees), 1, 1);
                    const Point back = s->convertPointToRenderSpace(onPage);
                    const Point local(back.x - frame.origin.x, back.y - frame.origin.y);
                    const auto info = click(*s, local);
                    // At every zoom and angle, 2.9 points either side hits the node and 3.1
                    // misses.
                    EXPECT_EQ(info.has_value(), hits) << node << " " << dx;
                    if (hits && info)
                        EXPECT_EQ(info->first, node);
                }
            }
        }
    }
}

// ---- drags ----

TEST_F(PenShapeTest, DraggingAStraightCornerKeepsBothSidesStraight) {
    // Dragging the square's corner C as an anchor with both its controls keeps both sides
    // straight.
    auto s = pen(square);
    const Point o = s->frameRect().origin;
    ASSERT_EQ(click(*s, {200 - o.x, 200 - o.y}), std::make_pair(2, 1));
    Point applied;
    expectExactUndo(*s, [&] { applied = s->dragPathElement(2, 30, 20, 1, false); });
    // The returned offset is the one applied, here the one asked for.
    EXPECT_EQ(applied, Point(30, 20));
    expectElements(pageElements(*s), polygon({{100, 100}, {200, 100}, {230, 220}, {100, 200}}), 1e-6);
    // The frame grows to hold the moved node: (100, 100) to (230, 220) is 130 x 120.
    expectRect(s->frameRect(), {100, 100, 130, 120}, 1e-9);
    expectConsistent(*s);
}

TEST_F(PenShapeTest, DraggingTheStartPointMovesTheLastNodeWithIt) {
    auto s = pen(square);
    const Point o = s->frameRect().origin;
    const auto info = click(*s, {100 - o.x, 100 - o.y});
    // Node 4 on the start is clicked; dragging it moves the start with it to (80, 90).
    ASSERT_EQ(info, std::make_pair(4, 1));
    s->dragPathElement(info->first, -20, -10, info->second, false);
    EXPECT_TRUE(KXCustomShape::isClosedOutline(s->path()));
    expectElements(pageElements(*s), polygon({{80, 90}, {200, 100}, {200, 200}, {100, 200}}), 1e-6);
    // Element 0 on a closed outline is the same node.
    s->dragPathElement(0, 20, 10, 6, false);
    EXPECT_TRUE(KXCustomShape::isClosedOutline(s->path()));
    expectPoint(onPath(pageElements(*s)[0]), {100, 100}, 1e-6);
}

TEST_F(PenShapeTest, ChangeTypesMoveTheirParts) {
    // The anchor of node 2 (200, 200) and its neighbours' controls, all apart.
    const std::vector<Element> outline{move({100, 100}), curve({130, 60}, {170, 60}, {200, 100}),
                                       curve({240, 130}, {240, 170}, {200, 200}),
                                       curve({170, 240}, {130, 240}, {100, 200}),
                                       curve({60, 170}, {60, 130}, {100, 100})};
    // In the rows below, point 0 is a side's first control, 1 its second control and 2 its anchor.
    struct Case {
        int element, type;
        std::vector<std::pair<int, int>> moved;  // (element, point) that move by the offset
    };
    // Type 2 moves only the anchor, 3 and 4 one control, 5 the second control with the anchor, 6
    // also the next side's first control and 8 all of these. For element 4 on the start, the
    // move's point goes with it.
    const Case cases[] = {
        {2, 1, {{2, 0}, {2, 1}, {2, 2}}},
        {2, 2, {{2, 2}}},
        {2, 3, {{2, 0}}},
        {2, 4, {{2, 1}}},
        {2, 5, {{2, 1}, {2, 2}}},
        {2, 6, {{2, 1}, {2, 2}, {3, 0}}},
        {2, 8, {{2, 0}, {2, 1}, {2, 2}, {3, 0}}},
        {4, 1, {{4, 0}, {4, 1}, {4, 2}, {0, 0}}},
        {4, 5, {{4, 1}, {4, 2}, {0, 0}}},
        {4, 6, {{4, 1}, {4, 2}, {1, 0}, {0, 0}}},
        {2, 7, {}},
        {2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.element << " type " << c.type);
        auto s = pen(outline);
        const std::vector<Element> before = pageElements(*s);
        const Point applied = s->dragPathElement(c.element, 7, -5, c.type, false);
        // Types 7 and 0 move nothing, but the requested offset still comes back.
        EXPECT_EQ(applied, Point(7, -5));
        const std::vector<Element> after = pageElements(*s);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            for (int k = 0; k < after[i].pointCount(); ++k) {
                const bool moves = std::find(c.moved.begin(), c.moved.end(), std::make_pair(int(i), k)) != c.moved.end();
                expectPoint(after[i].points[k],
                            moves ? Point(before[i].points[k].x + 7, before[i].points[k].y - 5) : before[i].points[k],
                            1e-6);
            }
        if (!c.moved.empty())
            expectConsistent(*s);
    }
}

TEST_F(PenShapeTest, ShiftSnapsEachCoordinateToOtherNodesWithinEightPoints) {
    // Other nodes at (0, 0), (100, 0), (0, 100); the start point takes part through the last node.
    const kx::BezierPath path = [] {
        kx::BezierPath p;
        p.moveTo({0, 0});
        p.curveTo({100, 0}, {100, 0}, {100, 0});
        p.curveTo({60, 60}, {60, 60}, {60, 60});
        p.curveTo({0, 100}, {0, 100}, {0, 100});
        p.curveTo({0, 0}, {0, 0}, {0, 0});
        return p;
    }();
    // The node being dragged is element 2 at (60, 60); each result is that node plus the offset
    // returned.
    const Point d(60, 60);
    struct Case {
        Point proposed, expected;
    };
    // Each coordinate snaps on its own to the matching coordinate of a node in range: x 107.9 goes
    // to 100 while y keeps 50. At exactly 8 points, x snaps and y does not.
    const Case cases[] = {
        {{107.9, 50}, {100, 50}},   // 7.9 in x snaps x
        {{108, 92}, {100, 92}},     // exactly 8 in both: x snaps, y does not
        {{108.1, 50}, {108.1, 50}}, // beyond 8 in x
        {{50, 7.9}, {50, 0}},       // 7.9 in y snaps y
        {{3, 96}, {0, 100}},        // both near the same node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.proposed.x << ", " << c.proposed.y);
        const Point o = KXCustomShape::adsorptionOffsetWithDragPoint(d, c.proposed, path, 2);
        expectPoint({d.x + o.x, d.y + o.y}, c.expected, 1e-9);
    }
    // The element dragged and the start element are no candidates: on an open outline nothing is near x = 3.
    kx::BezierPath open = path;
    open.removeAllPoints();
    for (int i = 0; i < 4; ++i) {
        const Element& e = path.elements()[std::size_t(i)];
        if (i == 0)
            open.moveTo(e.points[0]);
        else
            open.curveTo(e.points[2], e.points[0], e.points[1]);
    }
    // Dragging node 3 from (0, 100) to (3, 3): only (100, 0) and (60, 60) are candidates, so y
    // snaps to 0 and x stays 3.
    const Point o = KXCustomShape::adsorptionOffsetWithDragPoint({0, 100}, {3, 3}, open, 3);
    expectPoint({o.x, o.y + 100}, {3, 0}, 1e-9);
    // On the closed outline the last node stands for the start.
    const Point q = KXCustomShape::adsorptionOffsetWithDragPoint({0, 100}, {3, 3}, path, 3);
    expectPoint({q.x, q.y + 100}, {0, 0}, 1e-9);

    // Through a drag: with Shift the node lands on x = 200, the offset returned includes the snap.
    auto s = pen(polygon({{100, 100}, {200, 100}, {150, 200}}));
    // Node 2 at (150, 200) moved 45 to the right would land at 195, within 8 of node 1's x of 200,
    // so it snaps and the offset returned is (50, 0).
    const Point applied = s->dragPathElement(2, 45, 0, 6, true);
    expectPoint(applied, {50, 0}, 1e-6);
    expectPoint(onPath(pageElements(*s)[2]), {200, 200}, 1e-6);
    // Control handles never snap.
    const Point handle = s->dragPathElement(2, 1, 1, 3, true);
    EXPECT_EQ(handle, Point(1, 1));
}

TEST_F(PenShapeTest, ArrowKeysMoveHandlesThroughTheirNodes) {
    struct Case {
        const char* name;
        int element, changeType;
        int movedNode;  // whose anchor moves
    };
    // A first control moves the node before its side, so on side 1 that is node 4 on the start; a
    // second control moves its own node.
    const Case cases[] = {
        {"first control: the node before, here the last node on the start", 1, 3, 4},
        {"first control of a later side: the node before", 3, 3, 2},
        {"second control: its own node", 2, 4, 2},
        {"anchor: as clicked", 3, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = pen(square);
        const std::vector<Element> before = pageElements(*s);
        // nudgePathElement takes the element, the change type and the step in x and y.
        expectExactUndo(*s, [&] { s->nudgePathElement(c.element, c.changeType, 1, 0); });
        const std::vector<Element> after = pageElements(*s);
        const Point was = onPath(before[std::size_t(c.movedNode)]);
        expectPoint(onPath(after[std::size_t(c.movedNode)]), {was.x + 1, was.y}, 1e-6);
        EXPECT_TRUE(KXCustomShape::isClosedOutline(s->path()));
    }
    auto s = pen(square);
    const Snapshot before = snapshot(*s);
    // The move has no node before it, and the smallest 32-bit index names no element.
    s->nudgePathElement(0, 3, 1, 0);  // no node before the start's own handle
    s->nudgePathElement(std::numeric_limits<std::int32_t>::min(), 3, 1, 0);
    EXPECT_TRUE(snapshot(*s) == before);
}

TEST_F(PenShapeTest, DragsWithBadIndicesOrOffsetsChangeNothing) {
    auto s = pen(square);
    const Snapshot before = snapshot(*s);
    // Bad indices give back the requested offset and change nothing.
    for (std::int32_t k : {-1, 5, 99, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()})
        for (std::int32_t type : {1, 3, 4, 6, 8})
            EXPECT_EQ(s->dragPathElement(k, 3, 4, type, true), Point(3, 4));
    EXPECT_EQ(s->dragPathElement(0, 3, 4, 3, false), Point(3, 4));  // the move has no controls
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN or infinite offset gives back a zero point and changes nothing.
    EXPECT_EQ(s->dragPathElement(2, nan, 4, 1, false), Point());
    EXPECT_EQ(s->dragPathElement(2, 3, std::numeric_limits<float>::infinity(), 1, false), Point());
    EXPECT_TRUE(snapshot(*s) == before);
    // None of these calls recorded an undo step.
    EXPECT_FALSE(page->undoManager().canUndo());
}

TEST_F(PenShapeTest, OutlinesThatAreNoPenOutlinesAreNotEdited) {
    // A file may hold any outline under "path": lines, closes, a second move, nothing at all.
    kx::BezierPath lines;
    // A closed outline of plain lines, not curves, so it is no pen outline.
    lines.moveTo({0, 0});
    lines.lineTo({100, 0});
    lines.lineTo({100, 100});
    lines.closePath();
    kx::BezierPath twoMoves;
    twoMoves.moveTo({0, 0});
    twoMoves.curveTo({100, 0}, {100, 0}, {100, 0});
    twoMoves.moveTo({50, 50});
    twoMoves.curveTo({100, 100}, {100, 100}, {100, 100});
    for (const kx::BezierPath& outline : {lines, twoMoves, kx::BezierPath()}) {
        SCOPED_TRACE(outline.elementCount());
        auto s = pen(square);
        // The qualified call uses KXShape's setPath, so the outline is stored without the pen
        // shape's own setter.
        s->KXShape::setPath(outline);
        const Snapshot before = snapshot(*s);
        for (std::int64_t k = -1; k <= 5; ++k) {
            s->setCustomPointElement(k);
            s->removeCustomPathPoint();
            s->changeLineType();
            s->addPathNodeToIndex(k, {50, 0});
            s->dragPathElement(std::int32_t(k), 5, 5, 1, true);
            s->hitTestEditableAtPoint({100, 0});
            s->handlerInfoAtPoint({100, 0});
        }
        // A refit from a non-pen outline must also be ignored.
        s->updatePathFromPath(outline);
        EXPECT_TRUE(snapshot(*s) == before);
        EXPECT_FALSE(page->undoManager().canUndo());
    }
}

TEST_F(PenShapeTest, RefitGivesOneListEntryPerElementWhateverTheListHeld) {
    // A file whose list is shorter than its outline: after an edit the two agree again.
    auto s = pen(square);
    // The list is cut to its first two entries while the outline keeps five elements.
    KXPathPointArray shortList(s->customPointsArray().begin(), s->customPointsArray().begin() + 2);
    s->setCustomPointsArray(shortList);
    // The drag refits, giving one entry per element again and moving node C to (210, 200).
    s->dragPathElement(2, 10, 0, 1, false);
    ASSERT_EQ(s->customPointsArray().size(), 5u);
    expectConsistent(*s);
    expectElements(pageElements(*s), polygon({{100, 100}, {200, 100}, {210, 200}, {100, 200}}), 1e-6);
}

TEST_F(PenShapeTest, FlippedShapeKeepsTheEdgeThatStaysOnScreen) {
    // 1 leaves the shape as drawn; -1 sets it flipped in x.
    for (const int flip : {1, -1}) {
        SCOPED_TRACE(flip);
        auto s = pen(square);
        s->setFlipX(flip);
        // Node 2 (local (100, 100)) and node 1 move right: the outline widens on its local right.
        s->dragPathElement(2, 30, 0, 2, false);
        s->dragPathElement(1, 30, 0, 2, false);
        // Unflipped, the frame widens to the right from x 100; flipped, the same local widening
        // appears on the left, so the frame starts at 70 and keeps its right edge at 200.
        expectRect(s->frameRect(), flip == 1 ? Rect(100, 100, 130, 100) : Rect(70, 100, 130, 100), 1e-9);
    }
}

TEST_F(PenShapeTest, MovingAnEditedShapeIsUndoneToTheExactOutline) {
    auto s = pen(square);
    // The drag and toggle before the move are edits of their own, cleared from the undo history
    // before the move's group is recorded.
    s->dragPathElement(2, 13.7, 4.1, 1, false);
    s->setCustomPointElement(1);
    s->changeLineType();
    const Snapshot edited = snapshot(*s);
    kx::UndoManager& undo = page->undoManager();
    undo.removeAllActions();
    undo.beginUndoGrouping();
    s->moveGraphWithOffsetX(3.3, -2.2);
    undo.endUndoGrouping();
    undo.undo();
    // Undoing the move must restore the edited frame, list and outline bit for bit.
    EXPECT_TRUE(snapshot(*s) == edited);
}

TEST_F(PenShapeTest, ObservedKeysRecordTheListAndThePathOnThePage) {
    auto s = pen(square);
    kx::UndoManager& undo = page->undoManager();
    const Snapshot before = snapshot(*s);
    undo.beginUndoGrouping();
    // A one-entry list and the outline built from it; both setters record undo steps.
    s->setCustomPointsArray({std::make_shared<KXPathPoint>(Point(0.5, 0.5), Point(), Point())});
    s->setPath(s->shapePathWithRect({0, 0, 100, 100}));
    undo.endUndoGrouping();
    EXPECT_EQ(s->path().elementCount(), 1);
    // One undo of the group brings back both the list and the outline.
    undo.undo();
    EXPECT_TRUE(snapshot(*s) == before);
}

}  // namespace
