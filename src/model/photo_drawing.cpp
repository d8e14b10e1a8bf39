// The drawing side of the photo: the render image built from the image cache, the cache level a drawing
// size needs, and the photo drawn with rounded corners, mask, picture frame and border, or the grey
// placeholder while it has no image to draw (none chosen; on screen also its file missing).
#include "images/geometry_utilities.h"
#include "images/image_cache.h"
#include "images/image_effect_manager.h"
#include "images/image_operations.h"
#include "images/photo_filter.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/graph.h"
#include "model/graph_render.h"
#include "model/photo.h"
#include "model/stroke.h"
#include "platform/gfx/bezier_path.h"
#include "platform/foundation/thread_handover.h"
#include "platform/gfx/bitmap_context.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

bool exceeds(const kx::Size& a, const kx::Size& b) {
    return a.width > b.width || a.height > b.height;
}

thread_local int t_deferredDecoding = 0;
thread_local int t_screenDrawing = 0;

// What turns a source image into a photo's render image: the photo's rotation, its effect and its adjustment
// filters (null when they are neutral). Made on the photo's thread with copies of the adjustment filters, so
// that a worker can apply it while the photo changes; a change of the photo makes a new one.
struct PhotoRenderRecipe {
    int rotation = 0;
    KXEffectDataPtr effect;
    kx::FilterPtr exposure, hue, controls;
    // The file's whole image, in the file's orientation: blur radii are in its pixels.
    kx::Size fullSize;

    bool changesPixels() const { return rotation != 0 || effect || exposure || hue || controls; }

    kx::Image apply(const kx::Image& source) const {
        if (source.isNull())
            return {};
        kx::Image image = source;
        if (rotation != 0)
            image = rotateImageByDegrees(image, rotation);
        if (!effect && !exposure && !hue && !controls)
            return image;
        const double scale = fullSize.width > 0 ? double(source.width()) / fullSize.width : 1.0;
        return applyEffectToImage(image, effect.get(), exposure, hue, controls, scale);
    }
};

PhotoRenderRecipe photoRenderRecipe(std::int64_t rotation, const QString& effectName, const KXPhotoFilter* filter,
                                    const KXCachePtr& cache, bool copyFilters) {
    PhotoRenderRecipe recipe;
    recipe.rotation = int(rotation % 360);
    recipe.effect =
        effectName.isEmpty() ? nullptr : KXImageEffectManager::imageEffectManager().effectDataWithName(effectName);
    if (filter && !filter->isDefault()) {
        const auto own = [copyFilters](const kx::FilterPtr& f) { return f && copyFilters ? f->copy() : f; };
        recipe.exposure = own(filter->exposureFilter());
        recipe.hue = own(filter->hueFilter());
        recipe.controls = own(filter->colorControls());
    }
    if (cache)
        recipe.fullSize = cache->imageSize();
    return recipe;
}

}  // namespace

KXPhoto::DeferredDecoding::DeferredDecoding() { ++t_deferredDecoding; }
KXPhoto::DeferredDecoding::~DeferredDecoding() { --t_deferredDecoding; }
bool KXPhoto::isReadWithoutDecoding() { return t_deferredDecoding > 0; }
KXPhoto::ScreenDrawing::ScreenDrawing() { ++t_screenDrawing; }
KXPhoto::ScreenDrawing::~ScreenDrawing() { --t_screenDrawing; }

kx::Size KXPhoto::sizeInFileOrientation(const kx::Size& size) const {
    const std::int64_t quarter = ((m_photoRotation % 360) + 360) % 360;
    return quarter == 90 || quarter == 270 ? kx::Size(size.height, size.width) : size;
}

kx::Image KXPhoto::sourceImageForSize(const kx::Size& size, bool covering) const {
    const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(m_imagePath);
    if (!cache)
        return {};
    return covering ? cache->imageCoveringSize(sizeInFileOrientation(size), drawsForOutput())
                    : cache->imageWithSize(size);
}

bool KXPhoto::drawsForOutput() const {
    const KXGraph* graph = ownerGraph();
    return graph && graph->canvas() && graph->canvas()->isOutputCopy();
}

void KXPhoto::releaseOutputImages() {
    if (!drawsForOutput())
        return;
    if (const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(m_imagePath))
        cache->releaseOutputDecode();
    if (m_imagePath.isEmpty() || !m_holdsImageUse)
        return;
    forgetRenderImage();
    m_decodesInBackground = true;
}

void KXPhoto::forgetRenderImage() {
    m_renderImage = kx::Image();
    m_renderSourceSize = kx::Size();
    m_renderImageReduced = false;
    ++m_renderTicket;
    m_requestInFlight = false;
    m_backgroundDecodeFailed = false;
}

kx::Image KXPhoto::processedImage(const kx::Image& source) const {
    return photoRenderRecipe(m_photoRotation, m_effectName, m_variableFilter.get(),
                             KXCacheManager::cacheManager().cacheWithPath(m_imagePath), false)
        .apply(source);
}

bool KXPhoto::rendersUnprocessed() const {
    return !photoRenderRecipe(m_photoRotation, m_effectName, m_variableFilter.get(), nullptr, false).changesPixels();
}

void KXPhoto::setRenderImageFromSource(const kx::Image& source) {
    setRenderImage(processedImage(source), source.pixelSize());
}

void KXPhoto::setRenderImage(const kx::Image& image, const kx::Size& sourceSize) {
    m_renderImage = image;
    m_renderSourceSize = m_renderImage.isNull() ? kx::Size() : sourceSize;
    m_renderImageReduced = false;
    if (!m_renderImage.isNull()) {
        if (const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(m_imagePath)) {
            const kx::Size full = cache->largestImageSize();
            m_renderImageReduced = sourceSize.width < full.width || sourceSize.height < full.height;
        }
    }
}

void KXPhoto::updateRenderImage() {
    const KXGraph* graph = ownerGraph();
    const kx::Rect frame = graph ? graph->frameRect() : kx::Rect();
    // A photo with no crop chosen yet chooses one here, unless an undo or a redo replays a change: the step
    // gives back the crop it stored, none included.
    const kx::Rect full = fullImageRect(frame, !isReplayingUndo());
    forgetRenderImage();
    if (m_imagePath.isEmpty())
        return;
    if (t_deferredDecoding > 0 && m_holdsImageUse) {
        // Read with a project: decoded when first drawn, unless the cache has the image at hand.
        m_decodesInBackground = true;
        if (const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(m_imagePath))
            setRenderImageFromSource(cache->loadedImageWithSize(full.size, false));
        return;
    }
    // The cache's own levels: the crop chosen next follows the proportions of this image, which a level
    // keeps as well as its pixels allow and the original keeps exactly.
    setRenderImageFromSource(sourceImageForSize(full.size, false));
}

kx::Size KXPhoto::sourceSizeForBoundSize(const kx::Size& size) const {
    const kx::Size wanted = sizeInFileOrientation(size);
    if (exceeds(wanted, {kCacheLargeImageSize, kCacheLargeImageSize}) && m_holdsImageUse) {
        if (const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(m_imagePath)) {
            const kx::Size covering = cache->coveringDecodeSize(wanted);
            if (covering.width > 0)
                return covering;
        }
    }
    return imageSizeForBoundSize(wanted);
}

kx::Size KXPhoto::imageSizeForBoundSize(const kx::Size& bound) const {
    kx::Size image;
    if (m_holdsImageUse) {
        if (const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(m_imagePath))
            image = cache->largestImageSize();
    }
    kx::Size result;
    if (exceeds(bound, {kCacheLargeImageSize, kCacheLargeImageSize}))
        result = image;
    else if (exceeds(bound, image))
        result = image;
    else if (exceeds(bound, {kCacheThumbnailSize, kCacheThumbnailSize}))
        result = aspectFitSize(image, {kCacheLargeImageSize, kCacheLargeImageSize});
    else if (!exceeds(image, {kCacheThumbnailSize, kCacheThumbnailSize}))
        result = image;
    else
        result = aspectFitSize(image, {kCacheThumbnailSize, kCacheThumbnailSize});
    return {std::floor(result.width), std::floor(result.height)};
}

bool KXPhoto::needsLargerSourceForRect(const kx::Rect& imageRect) const {
    if (m_renderImage.isNull() || !m_renderImageReduced)
        return false;
    const kx::Size needed = sourceSizeForBoundSize(imageRect.size);
    return needed.width > m_renderSourceSize.width || needed.height > m_renderSourceSize.height;
}

std::function<void()> KXPhoto::sourceLoadForRect(const kx::Rect& rect) const {
    if (isEmpty())
        return {};
    // A photo read without decoding asks for its first picture when drawn (obtainDeferredRenderImage).
    const bool first = decodesWhenDrawn();
    const kx::Rect imageRect = roundRectComponents(first ? fullImageRectBeforeDecode(rect) : fullImageRectForDrawing(rect));
    if (!first && !needsLargerSourceForRect(imageRect))
        return {};
    const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(m_imagePath);
    // A drawing is rendered for each request and never kept: rendered ahead, it would be rendered twice.
    if (!cache || cache->isVectorImage())
        return {};
    // The request drawInContext makes through sourceImageForSize.
    const kx::Size size = sizeInFileOrientation(imageRect.size);
    const bool forOutput = drawsForOutput();
    return [cache, size, forOutput] { (void)cache->imageCoveringSize(size, forOutput); };
}

bool KXPhoto::decodesWhenDrawn() const {
    return m_renderImage.isNull() && m_decodesInBackground && m_holdsImageUse && !m_backgroundDecodeFailed;
}

kx::Rect KXPhoto::fullImageRectBeforeDecode(const kx::Rect& rect) const {
    const KXCachePtr cache = m_holdsImageUse ? KXCacheManager::cacheManager().cacheWithPath(m_imagePath) : nullptr;
    // The picture as it will be shown: the file upright, turned by the photo's quarter turns.
    const kx::Size shown = cache ? sizeInFileOrientation(cache->largestImageSize()) : kx::Size();
    if (!(shown.width > 0) || !(shown.height > 0))
        return rect;
    return const_cast<KXPhoto*>(this)->placedImageRect(rect, shown, false);
}

void KXPhoto::obtainDeferredRenderImage(const kx::Rect& rect) {
    if (!decodesWhenDrawn())
        return;
    // What this drawing needs and no more: a cache level, or a decode that covers the drawn size (never the
    // whole original of a big photo for a large frame).
    if (t_screenDrawing > 0) {
        requestSourceInBackground(rect.size, true);
        return;
    }
    // Drawn at once: decoded for the whole picture as it is placed around the crop, which is what the
    // drawing covers (and what sourceLoadForRect decodes ahead).
    setRenderImageFromSource(sourceImageForSize(roundRectComponents(fullImageRectBeforeDecode(rect)).size, true));
}

void KXPhoto::requestSourceInBackground(const kx::Size& size, bool covering) {
    if (m_requestInFlight || !QCoreApplication::instance())
        return;
    const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(m_imagePath);
    if (!cache)
        return;
    m_requestInFlight = true;
    const kx::Size wanted = covering ? sizeInFileOrientation(size) : size;
    const std::uint64_t ticket = m_renderTicket;
    std::weak_ptr<kx::Object> self = weak_from_this();
    // The turn and the colour processing run on the worker too, at the size decoded for the drawing.
    PhotoRenderRecipe recipe = photoRenderRecipe(m_photoRotation, m_effectName, m_variableFilter.get(), cache, true);
    std::function<void()> job = [cache, wanted, covering, self, ticket, recipe = std::move(recipe)] {
        kx::takePoolHandOver();
        QCoreApplication* app = QCoreApplication::instance();
        // An entry cleared meanwhile (its photos closed or moved to another file) is not worth the decode.
        if (!app || cache->isCleared())
            return;
        const kx::Image source = covering ? cache->imageCoveringSize(wanted) : cache->imageWithSize(wanted);
        const kx::Image image = recipe.apply(source);
        const kx::Size sourceSize = source.pixelSize();
        kx::announcePoolHandOver();
        QMetaObject::invokeMethod(
            app,
            [self, cache, image, sourceSize, ticket] {
                kx::takePoolHandOver();
                if (const auto photo = std::dynamic_pointer_cast<KXPhoto>(self.lock()))
                    photo->sourceArrived(cache, image, sourceSize, ticket);
            },
            Qt::QueuedConnection);
    };
    kx::announcePoolHandOver();
    KXCache::decodePool().start(std::move(job));
}

void KXPhoto::sourceArrived(const KXCachePtr& cache, const kx::Image& image, const kx::Size& sourceSize,
                            std::uint64_t ticket) {
    // Made for an earlier render image (another path, rotation or effect since): a later request serves.
    if (ticket != m_renderTicket)
        return;
    m_requestInFlight = false;
    // Only the entry the photo still holds for its path may give it pixels.
    const KXCachePtr current = m_holdsImageUse ? KXCacheManager::cacheManager().cacheWithPath(m_imagePath) : nullptr;
    if (current != cache)
        return;
    const bool larger = !image.isNull() && (m_renderImage.isNull() || sourceSize.width > m_renderSourceSize.width ||
                                            sourceSize.height > m_renderSourceSize.height);
    if (!larger) {
        // Nothing to show or nothing better: not asked for again, as a drawing decoding at once would not.
        if (m_renderImage.isNull())
            m_backgroundDecodeFailed = true;
        else
            m_renderImageReduced = false;
        return;
    }
    setRenderImage(image, sourceSize);
    setNeedsDisplay();
}

void KXPhoto::drawInContext(kx::BitmapContext& context, const kx::Rect& rect) {
    const KXGraph* graph = ownerGraph();
    const KXCanvas* page = graph ? graph->canvas() : nullptr;
    const bool stroked = graph && graph->isStrokeEnabled() && graph->stroke();
    context.saveGState();

    double radius = 0;
    if (stroked) {
        radius = std::min(rect.size.width, rect.size.height) * 0.5 * double(m_roundCornerRadius) / 100;
        // A radius beyond half the shorter side, or below 0, has no shape of its own.
        radius = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0,
                            std::max(0.0, std::min(rect.size.width, rect.size.height) / 2));
    }
    const kx::Path outline = kx::BezierPath::withRoundedRect(rect, radius, radius).toPath();
    context.beginPath();
    context.addPath(outline);
    context.clip();
    context.saveGState();

    // Before the picture is placed: a photo drawn at once places the picture it gets around its crop.
    obtainDeferredRenderImage(rect);
    const kx::Rect imageRect = roundRectComponents(fullImageRectForDrawing(rect));
    if (m_maskEnabled && !m_maskImage.isNull())
        context.clipToMask(rect, m_maskImage);
    if (m_renderImage.isNull() && (isEmpty() || t_screenDrawing > 0)) {
        // The placeholder: no image chosen yet, or, on screen only, one whose file cannot be had or is still
        // being decoded. The path stays as it is, so that saving keeps the reference.
        drawBlankInContext(context, rect);
    } else if (m_renderImage.isNull()) {
        // Output of a photo whose file cannot be had (gone, or one the project may not read): its frame (and
        // below, its border) around nothing, however the photo came to be without it.
        drawImageAndFrame(context, rect, imageRect);
    } else {
        // A reduced version of the file that has become too small for the drawn size is replaced by a
        // larger one. When the cache has nothing larger, the image stays and is not asked for again.
        if (needsLargerSourceForRect(imageRect) && m_holdsImageUse && t_screenDrawing > 0) {
            // On screen the smaller image stays until the larger one is decoded and processed in the
            // background, for a photo read with its project as for one placed since. A larger image the cache
            // has at hand is taken at once when it needs no processing.
            const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(m_imagePath);
            const kx::Image ready = cache && rendersUnprocessed()
                                        ? cache->loadedImageWithSize(sizeInFileOrientation(imageRect.size), true)
                                        : kx::Image();
            if (!ready.isNull() &&
                (ready.width() > m_renderSourceSize.width || ready.height() > m_renderSourceSize.height))
                setRenderImageFromSource(ready);
            else
                requestSourceInBackground(imageRect.size, true);
        } else if (needsLargerSourceForRect(imageRect)) {
            const kx::Image larger = sourceImageForSize(imageRect.size, true);
            if (!larger.isNull() &&
                (larger.width() > m_renderSourceSize.width || larger.height() > m_renderSourceSize.height))
                setRenderImageFromSource(larger);
            else
                m_renderImageReduced = false;
        }
        drawImageAndFrame(context, rect, imageRect);
    }
    context.restoreGState();

    if (stroked) {
        context.saveGState();
        const kx::Size preview = page ? page->previewSize() : kx::Size();
        context.setLineWidth(graph->stroke()->borderWidthWithReference(std::min(preview.width, preview.height), 1));
        context.setStrokeColor(graph->stroke()->color());
        context.beginPath();
        context.addPath(outline);
        context.strokePath();
        context.restoreGState();
    }
    context.restoreGState();

    // An expandable frame lies around the rectangle, outside the clips above; it is drawn at the page's
    // zoom scaled by how large the rectangle is drawn compared with the shape's frame.
    if (m_frameEnabled && m_frame && m_frame->style() == KXFrameStyleExpandable && !m_frame->name().isEmpty()) {
        double zoom = page ? page->zoomValue() : 1.0;
        const kx::Rect frame = graph ? graph->frameRect() : kx::Rect();
        if (frame.size.width > 0)
            zoom *= rect.size.width / frame.size.width;
        m_frame->drawInContext(context, rect, zoom);
    }
}

void KXPhoto::drawImageAndFrame(kx::BitmapContext& context, const kx::Rect& rect, const kx::Rect& imageRect) {
    context.setInterpolationQuality(kx::InterpolationQuality::High);
    const bool framed = m_frameEnabled && m_frame;
    if (!framed) {
        if (!m_renderImage.isNull())
            context.drawImage(imageRect, m_renderImage);
        return;
    }
    context.saveGState();
    if (!m_frame->frameMaskImage().isNull())
        context.clipToMask(rect, m_frame->frameMaskImage());
    else if (hasUsableMargins())
        context.clipToRect(marginRect(rect));
    if (!m_renderImage.isNull())
        context.drawImage(imageRect, m_renderImage);
    context.restoreGState();
    if (!m_frame->frameImage().isNull())
        context.drawImage(rect, m_frame->frameImage());
}

void KXPhoto::drawBlankInContext(kx::BitmapContext& context, const kx::Rect& rect) const {
    const kx::Gradient gradient({kx::Color::srgb(236 / 255.0, 236 / 255.0, 236 / 255.0, 1),
                                 kx::Color::srgb(double(float(230 / 255.0)), double(float(230 / 255.0)),
                                                 double(float(230 / 255.0)), 1)},
                                {0.0, 1.0});
    const unsigned extend = kx::GradientDrawsBeforeStart | kx::GradientDrawsAfterEnd;
    const kx::Point start{rect.minX(), rect.maxY()};
    const kx::Point end{rect.minX(), rect.minY()};
    context.saveGState();
    if (m_frameEnabled && m_frame) {
        if (hasUsableMargins())
            context.clipToRect(marginRect(rect));
        else if (!m_frame->frameMaskImage().isNull())
            context.clipToMask(rect, m_frame->frameMaskImage());
        context.drawLinearGradient(gradient, start, end, extend);
        context.restoreGState();
        if (!m_frame->frameImage().isNull())
            context.drawImage(rect, m_frame->frameImage());
        return;
    }
    context.clipToRect(rect);
    context.drawLinearGradient(gradient, start, end, extend);
    context.restoreGState();
}

void KXPhoto::drawCropRect(const kx::Rect& rect, kx::BitmapContext& context) const {
    if (!m_renderImage.isNull())
        context.drawImage(rect, m_renderImage);
}

void KXPhoto::setNeedsDisplay() {
    KXShapeField::setNeedsDisplay();
    if (m_renderMode == KXPhotoRenderModeNormal)
        return;
    if (KXGraph* graph = ownerGraph(); graph && graph->render())
        graph->render()->drawGraphSelection(graph);
}
