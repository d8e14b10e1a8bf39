/*
 * Holds the arrange logic shared by the inspector and the arrange menu: alignment, page alignment,
 * flipping, locking and the enable checks work on a list of objects, while the inspector's helpers
 * convert between the page's unit and the relative rectangles objects store, map angles to the
 * 0..359 rotation control and pass wrap settings into groups. Each change to several objects runs
 * inside one PageUndoGroup taken from the first object's page, so it undoes as one step.
 */
#include "inspectors/arrangement.h"

#include "inspectors/inspector_support.h"
#include "model/graph.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/undo_manager.h"
#include "platform/foundation/user_defaults.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx::inspectors {

namespace {

bool isUnlocked(const std::shared_ptr<KXGraph>& graph) {
    return graph && !graph->isLocked();
}

std::size_t unlockedCount(const GraphList& graphs) {
    return std::size_t(std::count_if(graphs.begin(), graphs.end(), isUnlocked));
}

// An object counts as cropping when it holds a photo whose render mode is not normal; such an
// object stops a flip.
bool isCropping(const KXGraph& graph) {
    const auto* shape = dynamic_cast<const KXShape*>(&graph);
    return shape && shape->photo() && shape->photo()->renderMode() != KXPhotoRenderModeNormal;
}

// The page's size in pixels and its unit and resolution; false for an object on no page or a page
// without a size.
struct PageUnits {
    kx::Size pixels;
    std::int64_t unit = KXSizeUnitPixel;
    double dpi = 72;
};
// Also false for a page of zero pixels, so callers never divide by it.
bool pageUnitsOf(const KXGraph& graph, PageUnits* units) {
    const KXCanvas* page = graph.canvas();
    if (!page || !page->pageSize())
        return false;
    units->pixels = page->pixelSize();
    units->unit = page->pageSize()->unit();
    units->dpi = conversionDpi(double(page->pageSize()->dpi()));
    return units->pixels.width > 0 && units->pixels.height > 0;
}

// The width over height the chain keeps: the stored ratio, else the frame's own.
double chainRatio(const KXGraph& graph) {
    // A stored ratio that is positive and finite wins; else a 200 by 100 frame gives 2, and a zero
    // height gives 0, which rectWithSide reads as no chain.
    const double stored = graph.aspectRatio();
    if (stored > 0 && std::isfinite(stored))
        return stored;
    const kx::Rect actual = graph.actualRect();
    const double ratio = actual.size.width / actual.size.height;
    return ratio > 0 && std::isfinite(ratio) ? ratio : 0;
}

}  // namespace

// Begins an undo group on the object's page and ends it when the scope closes, early returns
// included; an object on no page gets no group.
PageUndoGroup::PageUndoGroup(const KXGraph* graph) {
    KXCanvas* page = graph ? graph->canvas() : nullptr;
    if (page) {
        m_undo = &page->undoManager();
        m_undo->beginUndoGrouping();
    }
}

PageUndoGroup::~PageUndoGroup() {
    if (m_undo)
        m_undo->endUndoGrouping();
}

// ---- the multi-selection view and the arrange menu ----

void updateGraphAlignmentWithStyle(const GraphList& graphs, int style, int type) {
    if (graphs.empty() || !graphs.front())
        return;
    // Every object is aligned to the first one's rectangle, in the page's relative units.
    const kx::Rect r = graphs.front()->relativeRect();
    const PageUndoGroup step(graphs.empty() ? nullptr : graphs.front().get());
    for (const auto& graph : graphs) {
        if (!isUnlocked(graph))
            continue;
        // Groups are not resized to match sizes.
        if (style == KXAlignmentStyleSizes && graph->graphType() == KXGraphTypeGroup)
            continue;
        kx::Rect rect = graph->relativeRect();
        double& x = rect.origin.x;
        double& y = rect.origin.y;
        double& w = rect.size.width;
        double& h = rect.size.height;
        // Style and type are joined as style × 10 + type; an unknown pair stops the loop, leaving
        // objects already moved as they are.
        switch (style * 10 + type) {
        case KXAlignmentStyleEdges * 10 + 0: x = r.origin.x; break;
        case KXAlignmentStyleEdges * 10 + 1: x = r.origin.x + r.size.width - w; break;
        case KXAlignmentStyleEdges * 10 + 2: y = r.origin.y + r.size.height - h; break;
        case KXAlignmentStyleEdges * 10 + 3: y = r.origin.y; break;
        case KXAlignmentStyleCenters * 10 + 0: y = r.origin.y + r.size.height * 0.5 - h * 0.5; break;
        // Centres match when x = r.x + r.w/2 − w/2: a reference at 0.2 wide 0.4 puts a 0.1 wide
        // object at 0.35.
        case KXAlignmentStyleCenters * 10 + 1: x = r.origin.x + r.size.width * 0.5 - w * 0.5; break;
        case KXAlignmentStyleSizes * 10 + 0: w = r.size.width; break;
        case KXAlignmentStyleSizes * 10 + 1: h = r.size.height; break;
        case KXAlignmentStyleSizes * 10 + 2:
            w = r.size.width;
            h = r.size.height;
            break;
        default: return;
        }
        if (style == KXAlignmentStyleSizes)
            graph->setUpdateAspectRatio(true);
        graph->setRelativeRect(rect);
    }
}

void updateGraphAlignmentForPageWith(const GraphList& graphs, int tag) {
    if (graphs.empty() || !graphs.front() || !graphs.front()->canvas())
        return;
    // Relies on the page-alignment tags being consecutive from left to bottom.
    if (tag < KXAlignPageLeft || tag > KXAlignPageBottom)
        return;
    const KXCanvas& page = *graphs.front()->canvas();
    const double pw = page.previewSize().width;
    const double ph = page.previewSize().height;
    if (!(pw > 0 && ph > 0))
        return;
    // The margin, in preview pixels, becomes relative by dividing by the preview size; an empty
    // margin aligns to the page edges.
    const kx::Rect m = page.previewMarginRect();
    const bool noMargin = !(m.size.width > 0 && m.size.height > 0);
    const PageUndoGroup step(graphs.empty() ? nullptr : graphs.front().get());
    for (const auto& graph : graphs) {
        if (!isUnlocked(graph))
            continue;
        kx::Rect rect = graph->relativeRect();
        const double w = rect.size.width;
        const double h = rect.size.height;
        switch (tag) {
        // With a 1000-pixel preview and a margin from 50 to 950, left gives 0.05 and right gives
        // 0.95 − w.
        case KXAlignPageLeft: rect.origin.x = noMargin ? 0 : m.origin.x / pw; break;
        case KXAlignPageHorizontalCenter: rect.origin.x = 0.5 - w * 0.5; break;
        case KXAlignPageRight: rect.origin.x = noMargin ? 1 - w : (m.origin.x + m.size.width) / pw - w; break;
        // Top puts the object's upper edge at 1 or the margin's far edge, bottom its origin at 0
        // or the margin's start, so y grows upward here.
        case KXAlignPageTop: rect.origin.y = noMargin ? 1 - h : (m.origin.y + m.size.height) / ph - h; break;
        case KXAlignPageVerticalCenter: rect.origin.y = 0.5 - h * 0.5; break;
        case KXAlignPageBottom: rect.origin.y = noMargin ? 0 : m.origin.y / ph; break;
        }
        graph->setRelativeRect(rect);
    }
}

// Flips by negating the flip factor; lines are skipped, and the first cropping object ends the
// loop and is returned, objects flipped before it staying flipped in the same undo step.
std::shared_ptr<KXGraph> flipGraphs(const GraphList& graphs, int tag) {
    const PageUndoGroup step(graphs.empty() ? nullptr : graphs.front().get());
    for (const auto& graph : graphs) {
        if (!graph || graph->graphType() == KXGraphTypeLine)
            continue;
        if (isCropping(*graph))
            return graph;
        if (tag == KXFlipVertical)
            graph->setFlipY(-graph->flipY());
        else if (tag == KXFlipHorizontal)
            graph->setFlipX(-graph->flipX());
    }
    return nullptr;
}

void setGraphsLocked(const GraphList& graphs, bool locked) {
    const PageUndoGroup step(graphs.empty() ? nullptr : graphs.front().get());
    for (const auto& graph : graphs) {
        if (graph)
            graph->setLocked(locked);
    }
}

// Grouping needs two unlocked objects; locking needs one.
bool canGroupGraphs(const GraphList& graphs) {
    return unlockedCount(graphs) >= 2;
}

bool canUngroupGraphs(const GraphList& graphs) {
    return std::any_of(graphs.begin(), graphs.end(), [](const auto& graph) {
        return isUnlocked(graph) && graph->graphType() == KXGraphTypeGroup;
    });
}

bool canLockGraphs(const GraphList& graphs) {
    return unlockedCount(graphs) >= 1;
}

bool canUnlockGraphs(const GraphList& graphs) {
    return std::any_of(graphs.begin(), graphs.end(), [](const auto& graph) { return graph && graph->isLocked(); });
}

bool canFlipGraphs(const GraphList& graphs) {
    return std::any_of(graphs.begin(), graphs.end(), [](const auto& graph) {
        return isUnlocked(graph) && graph->graphType() != KXGraphTypeLine;
    });
}

bool validateArrangeMenuItem(const GraphList& graphs, int tag) {
    switch (tag) {
    case KXAlignPageLeft:
    case KXAlignPageHorizontalCenter:
    case KXAlignPageRight:
    case KXAlignPageTop:
    case KXAlignPageVerticalCenter:
    case KXAlignPageBottom:
    case KXArrangeMenuGroup: return canGroupGraphs(graphs);
    case KXArrangeMenuUngroup: return canUngroupGraphs(graphs);
    case KXArrangeMenuLock: return canLockGraphs(graphs);
    case KXArrangeMenuUnlock: return canUnlockGraphs(graphs);
    case KXFlipHorizontal:
    case KXFlipVertical: return canFlipGraphs(graphs);
    // Tags not listed here are always enabled.
    default: return true;
    }
}

// ---- the arrange inspector ----

namespace {
// Stepper increments per unit: 0.3 mm, 0.03 cm, 0.01 inch, else 1 for pixels and any other unit.
double stepOfUnit(std::int64_t unit) {
    switch (unit) {
    case KXSizeUnitMillimeter: return 0.3;
    case KXSizeUnitInch: return 0.01;
    case KXSizeUnitCentimeter: return 0.03;
    default: return 1;
    }
}
}  // namespace

// Positions may run kPositionLimitPixels either side of the page origin, shown in the unit.
StepperLimits positionLimits(std::int64_t unit, double dpi) {
    return {pixelsToUnit(-kPositionLimitPixels, unit, dpi), pixelsToUnit(kPositionLimitPixels, unit, dpi),
            stepOfUnit(unit)};
}

// Sizes run from 1 to 40000 pixels, converted to the unit.
StepperLimits sizeLimits(std::int64_t unit, double dpi) {
    return {pixelsToUnit(1, unit, dpi), pixelsToUnit(40000, unit, dpi), stepOfUnit(unit)};
}

int rotationControl(double angle) {
    if (!std::isfinite(angle))
        return 0;
    // The control counts the other way from the stored angle: π/2 gives 270, and 0 gives 360,
    // which the fmod turns to 0.
    double shown = 360.0 - angle * 180.0 / std::numbers::pi;
    // Radians written from a whole degree come back a hair off it; they still mean that degree.
    const double nearest = std::round(shown);
    // Snapping within 1e-6 keeps 269.9999999 from truncating to 269.
    if (std::fabs(shown - nearest) < 1e-6)
        shown = nearest;
    const double reduced = std::fmod(std::trunc(shown), 360.0);
    // Negative remainders are lifted by 360: an angle of 3π shows −180, then 180.
    return int(reduced < 0 ? reduced + 360.0 : reduced);
}

double angleFromRotationControl(int value) {
    // The inverse for whole degrees: 270 gives π/2.
    return (360.0 - value) * std::numbers::pi / 180.0;
}

int wrappedRotationStepper(int value) {
    if (value >= 360)
        return 0;
    if (value < 0)
        return 359;
    return value;
}

int typedRotation(int typed) {
    // 360 is the same turn as 0.
    const int held = std::clamp(typed, 0, 360);
    return held == 360 ? 0 : held;
}

bool isWidthHeightChained(const KXGraph& graph) {
    return graph.graphType() == KXGraphTypeGroup ||
           kx::UserDefaults::standard().boolValue(KXConnectWidthAndHeight);
}

kx::Rect rectWithPosition(const KXGraph& graph, double x, double y) {
    kx::Rect rect = graph.relativeRect();
    PageUnits page;
    if (!pageUnitsOf(graph, &page))
        return rect;
    // Typed positions are held to ±kPositionLimitPixels after conversion, then divided by the
    // page's pixel size: 300 px on a 1200 px page gives 0.3.
    const auto pixels = [&](double value) {
        return std::clamp(unitToPixels(value, page.unit, page.dpi), -kPositionLimitPixels, kPositionLimitPixels);
    };
    rect.origin = {pixels(x) / page.pixels.width, pixels(y) / page.pixels.height};
    return rect;
}

namespace {
// The rectangle with one side typed in the page's unit (the width, or else the height); with the chain the
// other side keeps the object's proportions.
kx::Rect rectWithSide(const KXGraph& graph, double value, bool width, bool chained) {
    kx::Rect rect = graph.relativeRect();
    PageUnits page;
    if (!pageUnitsOf(graph, &page))
        return rect;
    // Page sides in the typed unit, so value over a side is the relative length: 10 on a 100-wide
    // page gives 0.1, and chained with ratio 2 the height becomes 10 / 2 / pageHeight.
    const double pageWidth = pixelsToUnit(page.pixels.width, page.unit, page.dpi);
    const double pageHeight = pixelsToUnit(page.pixels.height, page.unit, page.dpi);
    const double ratio = chained ? chainRatio(graph) : 0;
    if (width) {
        rect.size.width = value / pageWidth;
        if (ratio > 0)
            rect.size.height = value / ratio / pageHeight;
    } else {
        rect.size.height = value / pageHeight;
        if (ratio > 0)
            rect.size.width = ratio * value / pageWidth;
    }
    return rect;
}
}  // namespace

kx::Rect rectWithWidth(const KXGraph& graph, double width, bool chained) {
    return rectWithSide(graph, width, true, chained);
}

kx::Rect rectWithHeight(const KXGraph& graph, double height, bool chained) {
    return rectWithSide(graph, height, false, chained);
}

namespace {
// Applies to every non-line object in the tree, descending through nested groups; a group itself
// is never given the setting.
template <class Apply>
void passOn(KXGraph& graph, const Apply& apply) {
    if (graph.graphType() == KXGraphTypeGroup) {
        for (const auto& member : graph.graphs()) {
            if (member)
                passOn(*member, apply);
        }
    } else if (graph.graphType() != KXGraphTypeLine) {
        apply(graph);
    }
}
}  // namespace

namespace {
// The page records the changes of the objects standing on it, not of those inside groups: a member's flag
// gets its own undo step here, so that undoing a group's wrap switch puts its members back as well.
void setWrapEnabled(KXGraph& graph, bool enabled) {
    // Returning when unchanged registers no undo step for a flag that did not move.
    if (graph.isTextWrapEnabled() == enabled)
        return;
    graph.setTextWrapEnabled(enabled);
    KXCanvas* page = graph.canvas();
    // Objects with no group return here, their flag already set.
    if (!page || !graph.group())
        return;
    // keep, when the object is shared-owned, ties its lifetime to the undo entry that holds the
    // raw pointer.
    std::shared_ptr<kx::Object> keep = graph.weak_from_this().lock();
    page->undoManager().registerUndo(page, [member = &graph, keep, enabled] { setWrapEnabled(*member, !enabled); });
}
}  // namespace

void updateTextWrapEnable(bool enabled, KXGraph& graph) {
    passOn(graph, [enabled](KXGraph& g) { setWrapEnabled(g, enabled); });
}

void updateTextWrapType(std::int32_t type, KXGraph& graph) {
    // Wrap style and distance pass into members as they are, without undo steps of their own.
    passOn(graph, [type](KXGraph& g) { g.setWrapType(type); });
}

void updateTextWrapSpaceValue(std::int64_t space, KXGraph& graph) {
    passOn(graph, [space](KXGraph& g) { g.setTextWrapSpace(space); });
}

}  // namespace kx::inspectors
