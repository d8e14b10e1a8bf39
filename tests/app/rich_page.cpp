/*
 * Builds the starting page by driving the window's own commands (dropping pictures, adding a text
 * and a calendar, picking shapes, clicking with the pen tool, Arrange > Group), and after each one
 * takes the page's last graph as the object just made and moves it to a rectangle given as
 * fractions of the page. Each helper checks that the graph count grew by exactly one and gives
 * null otherwise, which fillWithEveryKindOfObject turns into false with a reason. Last, every
 * setting is changed with undo turned off and the undo stack emptied, so the page starts with
 * nothing to undo.
 */
#include "rich_page.h"

#include "setting_changes.h"

#include "app/main_window.h"
#include "canvas/canvas_view.h"
#include "canvas/view_events.h"
#include "document/project.h"
#include "library/shape_palette.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/photo.h"
#include "model/shape.h"
#include "model/shapes/parametric_shape.h"
#include "model/text/advanced_text.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/undo_manager.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace kxpageroads {

namespace {

QString resource(const QString& path) {
    return kx::Bundle::main().resourcePath() + u'/' + path;
}

// The page's last graph, placed at a rectangle of the page (fractions).
std::shared_ptr<KXGraph> placeLast(KXCanvas& page, const kx::Rect& rect) {
    // The commands used here append their object at the end of the page's graphs, so the last
    // graph is the one just added; an empty page gives null.
    if (page.graphs().empty())
        return nullptr;
    std::shared_ptr<KXGraph> graph = page.graphs().back();
    graph->setRelativeRect(rect);
    return graph;
}

// A photo of the picture, added as a person drops it, at the rectangle.
std::shared_ptr<KXShape> addPhoto(KXMainWindow& window, const QString& picture, const kx::Rect& rect) {
    KXCanvas& page = *window.project()->currentCanvas();
    const std::size_t before = page.graphs().size();
    // A refused drop, or one that adds no object or more than one, counts as a failure.
    if (!window.addImageWithPath(picture) || page.graphs().size() != before + 1)
        return nullptr;
    // Null when the last graph is not a KXShape.
    return std::dynamic_pointer_cast<KXShape>(placeLast(page, rect));
}

// A pen path drawn with the pen tool: clicks at a few points of the rectangle (fractions of the page), the
// last on the first, which closes the outline. The path made, or null.
std::shared_ptr<KXGraph> drawPenPath(KXMainWindow& window, const kx::Rect& rect) {
    KXCanvas& page = *window.project()->currentCanvas();
    KXPreview& view = *window.preview();
    // Page fractions become view points by scaling with the preview size: with the rectangle's x
    // at 0.75, width 0.12, f.x 1 and a preview 1000 wide, the click lands at (0.75 + 0.12) * 1000
    // = 870.
    const kx::Size preview = page.previewSize();
    const std::size_t before = page.graphs().size();
    view.enterDrawMode();
    // Five clicks, the fifth on the first point, so the outline is closed.
    for (const kx::Point& f : {kx::Point(0, 0), kx::Point(1, 0.2), kx::Point(0.7, 1), kx::Point(0.1, 0.8), kx::Point(0, 0)}) {
        const kx::Point p((rect.origin.x + f.x * rect.size.width) * preview.width,
                          (rect.origin.y + f.y * rect.size.height) * preview.height);
        kxtest::sendMouseAtPagePoint(view, QEvent::MouseButtonPress, p);
        kxtest::sendMouseAtPagePoint(view, QEvent::MouseButtonRelease, p);
        // Each press and release is handled before the next click is sent.
        QCoreApplication::processEvents();
    }
    view.exitCropAndDrawModes();
    return page.graphs().size() == before + 1 ? page.graphs().back() : nullptr;
}

// Groups the graphs through Arrange > Group; the group made.
std::shared_ptr<KXGraph> group(KXMainWindow& window, const std::vector<std::shared_ptr<KXGraph>>& graphs) {
    KXCanvas& page = *window.project()->currentCanvas();
    window.preview()->setSelectedGraphs(graphs);
    window.groupAction();
    QCoreApplication::processEvents();
    const std::shared_ptr<KXGraph> made = page.graphs().empty() ? nullptr : page.graphs().back();
    // Null when the last graph is not a group, for example when grouping did nothing.
    return made && made->graphType() == KXGraphTypeGroup ? made : nullptr;
}

// Every setting of the graph, and of a group's children, to another value; the lock is left to the caller
// (a locked object takes no drags).
void changeEverySetting(KXGraph& graph, std::mt19937& random) {
    // A setting for which anotherValue offers nothing keeps its value; the lock is skipped, since
    // locked objects would refuse the drags of later steps.
    for (const Setting& setting : settingsOf(graph))
        if (const std::optional<kx::Value> value = anotherValue(setting, random);
            value && setting.key != QLatin1String("locked"))
            setting.holder->setValueForKey(setting.key, *value);
    // Recurses into children, so objects inside groups, and groups inside groups, change too.
    for (const auto& child : graph.graphs())
        changeEverySetting(*child, random);
}

}  // namespace

bool fillWithEveryKindOfObject(KXMainWindow& window, const QStringList& pictures, std::mt19937& random, QString* why) {
    KXCanvas& page = *window.project()->currentCanvas();
    const auto fail = [why](const QString& what) {
        *why = what;
        return false;
    };
    // The first picture is used twice, and the second twice.
    if (pictures.size() < 2)
        return fail(QStringLiteral("two pictures are needed"));

    auto cropped = addPhoto(window, pictures[0], {0.03, 0.05, 0.22, 0.3});
    auto framed = addPhoto(window, pictures[1], {0.28, 0.05, 0.2, 0.3});
    auto expandable = addPhoto(window, pictures[0], {0.52, 0.06, 0.18, 0.26});
    auto clipart = addPhoto(window, resource(QStringLiteral("Clipart/Celebration/balloon_red.png")), {0.74, 0.04, 0.1, 0.22});
    if (!cropped || !framed || !expandable || !clipart)
        return fail(QStringLiteral("a photo was refused"));
    cropped->photo()->setCropRect({0.12, 0.1, 0.6, 0.62});
    framed->photo()->setFrame(KXFrame::frameWithName(resource(QStringLiteral("Frame/Classic/classic_002.png"))));
    framed->photo()->setCropRect({0.05, 0.2, 0.5, 0.5});
    expandable->photo()->setFrame(KXFrame::frameWithName(resource(QStringLiteral("Frame/Ebony/Ebony.png")), 1.4));

    window.addTextAction();
    auto* text = dynamic_cast<KXShape*>(placeLast(page, {0.05, 0.4, 0.3, 0.15}).get());
    // Both the added shape and its text must be of the expected kinds, or the string cannot be
    // set.
    if (!text || !dynamic_cast<KXAdvancedText*>(text->text()))
        return fail(QStringLiteral("no text was added"));
    dynamic_cast<KXAdvancedText*>(text->text())->setString(QStringLiteral("Grandma's garden\nSummer 2024 ✓"));

    window.addCalendarAction();
    if (!placeLast(page, {0.4, 0.38, 0.3, 0.3}) || page.graphs().back()->graphType() != KXGraphTypeCalendar)
        return fail(QStringLiteral("no calendar was added"));

    // Index 0 of the picker is skipped. Shapes sit in 13 columns 0.07 apart, alternating between
    // two rows: index 14 gives column (13 % 13) = 0, so x = 0.02, and row 13 % 2 = 1, so y = 0.82.
    for (int index = 1; index < kShapePickerCount; ++index) {
        const std::size_t before = page.graphs().size();
        window.chooseShapeAtIndex(index);
        if (page.graphs().size() != before + 1)
            return fail(QStringLiteral("shape %1 of the picker was not added").arg(index));
        const double x = 0.02 + 0.07 * ((index - 1) % 13);
        placeLast(page, {x, 0.72 + 0.1 * ((index - 1) % 2), 0.06, 0.09});
    }
    if (!drawPenPath(window, {0.75, 0.4, 0.12, 0.16}))
        return fail(QStringLiteral("the pen drew no path"));

    // A photo with a crop and a text in a group, held with a star in another group.
    auto inner = addPhoto(window, pictures[1], {0.74, 0.62, 0.12, 0.14});
    window.addTextAction();
    const std::shared_ptr<KXGraph> caption = placeLast(page, {0.74, 0.56, 0.2, 0.06});
    if (!inner || !caption)
        return fail(QStringLiteral("the group's objects were not added"));
    inner->photo()->setCropRect({0.2, 0.1, 0.5, 0.6});
    // The star is made directly, without photo or text, rather than taken from the picker.
    auto star = KXSpecialShape::shapeWithType(KXShapeTypeStar, {0.88, 0.64, 0.08, 0.1});
    star->setPhoto(nullptr);
    star->setText(nullptr);
    page.addGraph(star);
    const std::shared_ptr<KXGraph> pair = group(window, {inner, caption});
    // The pair is grouped first, then grouped again with the star, giving a group inside a group.
    if (!pair || !group(window, {pair, star}))
        return fail(QStringLiteral("the objects were not grouped"));

    {
        // Changes made while this is alive leave no undo step.
        kx::UndoDisabler quiet(page.undoManager());
        for (const auto& graph : std::vector(page.graphs()))
            changeEverySetting(*graph, random);
        // Locked after the settings change, because changeEverySetting leaves the lock alone.
        clipart->setLocked(true);
    }
    window.preview()->setSelectedGraphs({});
    // With the selection cleared and no undo actions left, the first undo of a road can only undo
    // that road's own edit.
    page.undoManager().removeAllActions();
    return true;
}

}  // namespace kxpageroads
