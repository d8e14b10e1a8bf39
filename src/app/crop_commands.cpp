/*
 * Implements the crop slider arithmetic and the crop commands. The free functions convert between
 * a photo's crop rectangle, in unit coordinates of the image, and the panel's slider value.
 * KXCropCommands connects the crop panel's signals to commands that find the single selected photo
 * graph through the preview and change its photo. A slider drag shares one undo group, opened on
 * press and closed on release and tracked in m_dragUndo. Commands that enter or leave crop mode
 * call updateFloatingPanel afterwards so the floating panels follow the mode.
 */
#include "app/crop_commands.h"

#include "app/window_panels.h"
#include "canvas/canvas_view.h"
#include "canvas/floating_panels.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/undo_manager.h"
#include "platform/layers/layer_transaction.h"

#include <QAction>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// True only when all four components are finite; a NaN or infinity in any of them rejects the
// rectangle.
bool isFinite(const kx::Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// Tracker nodes of the two corners the reset moves: 6 at (minX, minY), 2 at (maxX, maxY).
constexpr std::uint32_t kLowerLeftNode = 6;
constexpr std::uint32_t kUpperRightNode = 2;

}  // namespace

// A full-width crop (width 1) gives 0; a crop 0.25 wide gives 0.75.
float currentValueForCrop(const kx::Rect& crop) {
    return float(1 - crop.size.width);
}

// Example: a crop 0.2 wide and 0.4 tall has width/height 0.5, so the minimum is 0.5, where the
// width is 0.5 and the height reaches 1. A crop 0.5 wide and 0.25 tall has ratio 2, which is
// capped at 1, so the minimum is 0: the full image width.
float minValueForCrop(const kx::Rect& crop) {
    const float width = float(crop.size.width), height = float(crop.size.height);
    // A height that is zero, negative or NaN, or a non-finite ratio, has no proportions, so the
    // current value is returned.
    if (!(height > 0) || !std::isfinite(width / height))
        return currentValueForCrop(crop);
    // As wide as the image, unless the crop's proportions make it as tall as the image first.
    return 1 - std::min(1.0f, width / height);
}

kx::Rect cropForSliderValue(const kx::Rect& crop, float value) {
    const float oldWidth = float(crop.size.width), oldHeight = float(crop.size.height);
    if (!isFinite(crop) || !(oldWidth > 0) || !(oldHeight > 0) || !std::isfinite(value))
        return crop;
    // The ratio comes from the current crop, so repeated slider moves keep the same proportions.
    const float ratio = oldWidth / oldHeight;
    const float width = 1 - value;
    const float height = width / ratio;
    if (!(width > 0) || !(height > 0) || !std::isfinite(height))
        return crop;
    // Half the change in size on each side keeps the centre. Example: crop {0.2, 0.2, 0.4, 0.4} at
    // value 0.8 gets width 0.2 and height 0.2, dx = dy = 0.1, giving {0.3, 0.3, 0.2, 0.2}, still
    // centred on 0.4.
    const float dx = (oldWidth - width) * 0.5f;
    const float dy = (oldHeight - height) * 0.5f;
    kx::Rect changed{crop.origin.x + dx, crop.origin.y + dy, width, height};
    // Widened near an edge, the crop moves inward rather than reach past the image.
    if (width <= 1)
        changed.origin.x = std::clamp(changed.origin.x, 0.0, 1.0 - changed.size.width);
    // Each axis is clamped only when the crop fits within 1 on it, because std::clamp needs its
    // low bound at or below its high bound. Example: {0, 0, 0.5, 0.5} at value 0.3 gets width 0.7
    // and x -0.1, which is clamped to 0.
    if (height <= 1)
        changed.origin.y = std::clamp(changed.origin.y, 0.0, 1.0 - changed.size.height);
    return changed;
}

void updateCropValueWithPhoto(KXCropWindowController& panel, const KXPhoto* photo) {
    const kx::Rect c = photo ? photo->cropRect() : kx::Rect();
    // The smaller of the two values is taken as the minimum so that the current value stays in
    // range. A crop taller than the image (0.5 wide, 2 tall) has a computed minimum of 0.75 but a
    // current value of 0.5.
    panel.setCropMinValue(std::min(minValueForCrop(c), currentValueForCrop(c)));
    panel.setCropCurrentValue(currentValueForCrop(c));
}

// ---------------------------------------------------------------------------------------------------------

KXCropCommands::KXCropCommands(KXWindowPanels* panels, KXPreview* preview)
    : QObject(panels), m_panels(panels), m_preview(preview) {
    KXCropWindowController* panel = panels->cropFloatingPanel();
    connect(panel, &KXCropWindowController::cropValueChanged, this, &KXCropCommands::cropRectChanged);
    connect(panel->slCropImage(), &QSlider::sliderPressed, this, &KXCropCommands::sliderPressed);
    connect(panel->slCropImage(), &QSlider::sliderReleased, this, &KXCropCommands::sliderReleased);
    connect(panel->btMinCrop(), &QPushButton::clicked, this, &KXCropCommands::minCropRect);
    connect(panel->btMaxCrop(), &QPushButton::clicked, this, &KXCropCommands::maxCropRect);
    connect(panel->btResetCrop(), &QPushButton::clicked, this, &KXCropCommands::resetCrop);
    connect(panel->btQuitCrop(), &QPushButton::clicked, this, &KXCropCommands::cropDone);
    connect(panels->normalFloatingPanel()->btCrop(), &QPushButton::clicked, this, &KXCropCommands::beginCrop);

    m_cropAction = new QAction(kx::Bundle::main().localizedString(QStringLiteral("Crop")), this);
    m_cropAction->setObjectName(QStringLiteral("CropAction"));
    connect(m_cropAction, &QAction::triggered, this, &KXCropCommands::beginCrop);
    // Sets the initial enabled state before any menu has asked.
    validateCropAction();
}

KXGraph* KXCropCommands::singleSelectedPhotoGraph() const {
    const KXCanvas::GraphList selected = m_preview->selectedGraphs();
    // Rejects an empty or multiple selection, a graph of another type, and a photo graph without a
    // photo.
    if (selected.size() != 1 || selected.front()->graphType() != KXGraphTypePhoto || !photoOf(selected.front().get()))
        return nullptr;
    return selected.front().get();
}

void KXCropCommands::validateCropAction() {
    KXGraph* graph = singleSelectedPhotoGraph();
    // The action needs an unlocked graph whose photo holds an image.
    m_cropAction->setEnabled(graph && !graph->isLocked() && !photoOf(graph)->isEmpty());
}

void KXCropCommands::beginCrop() {
    // The first graph that has a photo ends the loop, whether or not it can be cropped, so later
    // selected photos are never tried.
    for (const std::shared_ptr<KXGraph>& graph : m_preview->selectedGraphs()) {
        KXPhoto* photo = graph->graphType() == KXGraphTypePhoto ? photoOf(graph.get()) : nullptr;
        if (!photo)
            continue;
        // A locked object is not edited, and an empty frame has no image to crop.
        if (!graph->isLocked() && !photo->isEmpty()) {
            m_preview->beginCropPhoto(photo);
            m_panels->updateFloatingPanel();
        }
        return;
    }
}

void KXCropCommands::cropDone() {
    m_preview->exitCropMode();
    m_panels->updateFloatingPanel();
}

void KXCropCommands::resetCrop() {
    KXGraph* graph = singleSelectedPhotoGraph();
    KXCanvas* page = m_preview->canvas();
    if (!graph || !page)
        return;
    KXPhoto* photo = photoOf(graph);
    kx::Rect c = photo->cropRect();
    const kx::Size frame = graph->frameRect().size;
    // The whole image's size at the graph's scale; a crop or frame without area has none.
    const kx::Size s{frame.width / c.size.width, frame.height / c.size.height};
    if (!isFinite(c) || !(c.size.width > 0) || !(c.size.height > 0) || !std::isfinite(s.width) ||
        !std::isfinite(s.height) || !(s.width > 0) || !(s.height > 0))
        return;
    {
        kx::LayerTransaction transaction;
        kx::UndoManager& undo = page->undoManager();
        // The resizes, the aspect ratio and the crop change below all fall in one undo group.
        undo.beginUndoGrouping();
        // The graph is drawn mirrored: the crop's sides swap with it.
        if (graph->flipX() == -1)
            c.origin.x = 1 - (c.origin.x + c.size.width);
        // After these flips, c describes the crop in drawn orientation, so the offsets below apply
        // to the graph's visible sides.
        if (graph->flipY() == -1)
            c.origin.y = 1 - (c.origin.y + c.size.height);
        // These are the hidden amounts of the image on each side, in graph units. With origin x
        // 0.25, width 0.5 and s.width 400, both left.x and right.x are 100. Moving node 6 by -100
        // and node 2 by +100 widens the frame to 400.
        const kx::Point left{c.origin.x * s.width, c.origin.y * s.height};
        const kx::Point right{(1 - (c.origin.x + c.size.width)) * s.width,
                              (1 - (c.origin.y + c.size.height)) * s.height};
        // A side that is already at the image edge is not resized.
        if (left.x != 0 || left.y != 0)
            graph->resizeGraphToOffsetX(-left.x, -left.y, kLowerLeftNode);
        if (right.x != 0 || right.y != 0)
            graph->resizeGraphToOffsetX(right.x, right.y, kUpperRightNode);
        graph->resetAnchor();
        // The new ratio is that of the whole image, e.g. 400/200 = 2.
        graph->setAspectRatio(s.width / s.height);
        // Once the frame matches the whole image, the crop returns to the full unit rectangle.
        photo->setCropRect({0, 0, 1, 1});
        m_preview->exitCropMode();
        undo.endUndoGrouping();
    }
    m_panels->updateFloatingPanel();
}

void KXCropCommands::sliderPressed() {
    KXCanvas* page = m_preview->canvas();
    if (!page || m_dragUndo)
        return;
    // A non-null m_dragUndo means a group is already open, so a repeated press does not nest
    // another one.
    m_dragUndo = &page->undoManager();
    m_dragUndo->beginUndoGrouping();
}

void KXCropCommands::sliderReleased() {
    // Clearing the member first means a release without a matching press ends nothing.
    kx::UndoManager* undo = std::exchange(m_dragUndo, nullptr);
    KXCanvas* page = m_preview->canvas();
    // The page cannot change under a held mouse button; should it have, its group is not this page's.
    if (undo && page && undo == &page->undoManager() && undo->groupingLevel() > 0)
        undo->endUndoGrouping();
}

void KXCropCommands::minCropRect() {
    KXCropWindowController* panel = m_panels->cropFloatingPanel();
    // Uses the minimum stored in the panel by updateCropValueWithPhoto.
    panel->setCropCurrentValue(panel->minCropValue());
    cropRectChanged();
}

void KXCropCommands::maxCropRect() {
    m_panels->cropFloatingPanel()->setCropCurrentValue(kMaxCropValue);
    cropRectChanged();
}

void KXCropCommands::cropRectChanged() {
    KXGraph* graph = singleSelectedPhotoGraph();
    if (!graph)
        return;
    KXPhoto* photo = photoOf(graph);
    const kx::Rect crop = photo->cropRect();
    const kx::Rect changed = cropForSliderValue(crop, m_panels->cropFloatingPanel()->cropValue());
    // cropForSliderValue returns the crop unchanged for invalid input or an unchanged value;
    // returning here skips the redraw.
    if (changed == crop)
        return;
    photo->setCropRect(changed);
    // The photo and the auxiliary layer are both redrawn so the crop overlay follows the new
    // rectangle.
    photo->setNeedsDisplay();
    m_preview->redrawAuxiliaryLayer();
}
