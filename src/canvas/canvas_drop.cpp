// The canvas view as a drop target: image files become photos near the drop point or replace the picture,
// mask or frame of the photo under the pointer; internet search results become photos whose picture is
// fetched in the background; text becomes a text object. While a drag hovers over a photo the overlay
// highlights it. Each drop is one undo step on the page's undo manager.
#include "canvas/canvas_drop.h"

#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "canvas/drop_text_document.h"
#include "canvas/search_image_notice.h"
#include "page_layers/shape_layer.h"
#include "images/bitmap_headers.h"
#include "images/color_utilities.h"
#include "images/failure_alert.h"
#include "images/geometry_utilities.h"
#include "images/image_cache.h"
#include "images/image_file_types.h"
#include "images/image_loading.h"
#include "images/image_search_record.h"
#include "model/frame.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/remote_image_fetcher.h"
#include "platform/foundation/user_defaults.h"
#include "model/text/advanced_text.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cmath>

namespace {

// The user setting that turns the source notice of dropped search results off.
const QString kNotShowSearchImageAlert = QStringLiteral("KXNotShowSearchImageAlert");
// The class of the template strip's browser, whose drags the page refuses.
const QString kHorizonBrowserClass = QStringLiteral("KXHorizonImageBrowserView");

// True only when both sides are finite and above zero, so NaN, infinity, zero and negative sides
// all fail; the drop code uses it to refuse sizes it cannot divide by or place.
bool isPositiveSize(const kx::Size& size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

// A dropped thumbnail is turned into an image only if it passes two limits: its byte count is at
// most kMaxDroppedThumbnailBytes, and its header names a valid size of at most 2048 pixels per
// side. An empty image comes back otherwise.
kx::Image thumbnailFromPNG(const QByteArray& bytes) {
    if (bytes.size() > kMaxDroppedThumbnailBytes)
        return {};
    // A thumbnail is small; anything large is refused before it is decoded.
    const QSize size = kx::readBitmapHeaderOfData(bytes).size;
    // An invalid size means the header could not be read, and such data is refused as well as
    // oversized data.
    if (!size.isValid() || size.width() > 2048 || size.height() > 2048)
        return {};
    return decodeBitmapData(bytes);
}

// The fitted size of a dragged picture (its aspect kept) within m on both sides.
kx::Size fittedDragSize(kx::Size s, double m) {
    if (!isPositiveSize(s))
        return s;
    // a is width over height; e.g. s 800×400 with m 200 gives a 2 and {200, 100}, s 300×600 gives
    // a 0.5 and {100, 200}, while 100×50 fits already and comes back unchanged; a non-positive s
    // is returned as it is for the caller to check.
    const double a = s.width / s.height;
    if (a >= 1 && s.width > m)
        return {m, m / a};
    if (a < 1 && s.height > m)
        return {a * m, m};
    return s;
}

// Pictures to place: image files or internet search results.
bool dropHoldsPictures(const KXDropContents& contents) {
    // Search results count by their presence alone, before any of them is decoded; files count
    // only when at least one has a supported image type.
    return containsSupportedImageFile(contents.filePaths) || !contents.googleImages.empty();
}

}  // namespace

// ---- decoding ----

int resourceTypeForBrowserId(const QString& idString) {
    // Lowercased first, so "Mask" and "MASK" match too; any other id, the empty one included,
    // means a photo.
    const QString id = idString.toLower();
    if (id == QLatin1String("mask"))
        return KXResourceTypeMask;
    if (id == QLatin1String("frame"))
        return KXResourceTypeFrame;
    return KXResourceTypePhoto;
}

// Each format is read on its own and bounded on its own: a missing or refused format simply leaves
// its field as default-constructed, so one bad part of a drag does not spoil the rest.
KXDropContents decodeDropMimeData(const QMimeData& data) {
    KXDropContents contents;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            // At most kMaxDroppedFiles paths are kept; non-local or empty URLs are skipped without
            // counting towards that limit.
            if (contents.filePaths.size() >= kMaxDroppedFiles)
                break;
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                contents.filePaths.append(url.toLocalFile());
        }
    }
    if (data.hasFormat(KXGoogleImagePboardType))
        contents.googleImages = googleImageArchivesFromPasteboardData(data.data(KXGoogleImagePboardType));
    // Qt counts file URLs as text too; only a text of its own is a dropped text.
    if (data.hasFormat(QStringLiteral("text/plain")) || data.hasFormat(QStringLiteral("text/plain;charset=utf-8"))) {
        // A text longer than kMaxDroppedTextChars is dropped whole, not cut short; the HTML below
        // is treated the same way.
        const QString text = data.text();
        if (text.size() <= kMaxDroppedTextChars)
            contents.text = text;
    }
    if (data.hasHtml()) {
        const QString html = data.html();
        if (html.size() <= kMaxDroppedTextChars)
            contents.html = html;
    }
    // The source class and browser id are read from no more than their first 256 bytes.
    if (data.hasFormat(KXDragSourceClassFormat))
        contents.sourceClass = QString::fromUtf8(data.data(KXDragSourceClassFormat).left(256));
    if (data.hasFormat(KXDragBrowserIdFormat))
        contents.resourceType = resourceTypeForBrowserId(QString::fromUtf8(data.data(KXDragBrowserIdFormat).left(256)));
    // The image facts are a rect string written by addDragImageFacts: its origin is where the
    // pointer holds the picture, its size the picture's size. If the size is non-positive or above
    // kMaxDragImageSide, or the origin is not finite, imageSize stays unset.
    if (data.hasFormat(KXDragImageFormat)) {
        const kx::Rect r = kx::rectFromString(QString::fromUtf8(data.data(KXDragImageFormat).left(256)));
        const kx::Size size = r.size;
        if (isPositiveSize(size) && size.width <= kMaxDragImageSide && size.height <= kMaxDragImageSide &&
            std::isfinite(r.origin.x) && std::isfinite(r.origin.y)) {
            contents.imageSize = size;
            // A pointer outside the picture is held at its nearest edge.
            contents.imageHotSpot = {std::clamp(r.origin.x, 0.0, size.width), std::clamp(r.origin.y, 0.0, size.height)};
        }
    }
    // Thumbnails are only looked at when the drag carries search results, since they are only used
    // to stand in for those results' pictures.
    if (data.hasFormat(KXDragThumbnailsFormat) && !contents.googleImages.empty()) {
        const std::optional<kx::Value> list = kx::readPropertyList(data.data(KXDragThumbnailsFormat));
        if (list && list->type() == kx::Value::Type::Dictionary) {
            for (const auto& [address, value] : list->toDictionary()) {
                if (contents.thumbnails.size() >= kMaxGoogleImagesPerDrag)
                    break;
                // Entries that are not data or whose key is not a web address are skipped and do
                // not count towards kMaxGoogleImagesPerDrag; only decodable thumbnails are kept.
                if (value.type() != kx::Value::Type::Data || !isWebImageAddress(address))
                    continue;
                if (kx::Image image = thumbnailFromPNG(value.toData()); !image.isNull())
                    contents.thumbnails.insert(address, image);
            }
        }
    }
    return contents;
}

// The sending side of the facts decodeDropMimeData reads back; with an empty browser id nothing is
// written and the receiver takes the drag as photos.
void addDragSourceFacts(QMimeData& data, const QString& sourceClass, const QString& browserId) {
    data.setData(KXDragSourceClassFormat, sourceClass.toUtf8());
    if (!browserId.isEmpty())
        data.setData(KXDragBrowserIdFormat, browserId.toUtf8());
}

// The hot spot goes in as the rect's origin and the picture size as its size, the layout
// decodeDropMimeData expects.
void addDragImageFacts(QMimeData& data, const kx::Size& imageSize, const kx::Point& hotSpot) {
    data.setData(KXDragImageFormat, kx::stringFromRect(kx::Rect(hotSpot, imageSize)).toUtf8());
}

// Each thumbnail is stored as PNG under its address in a binary property list; null images and
// ones that fail to encode are left out rather than stored empty.
void addDragThumbnails(QMimeData& data, const QHash<QString, kx::Image>& thumbnails) {
    kx::ValueDictionary dictionary;
    for (auto it = thumbnails.begin(); it != thumbnails.end(); ++it) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!it.value().isNull() && it.value().qimage().save(&buffer, "PNG"))
            dictionary[it.key()] = kx::Value(png);
    }
    data.setData(KXDragThumbnailsFormat,
                 kx::writePropertyList(kx::Value(std::move(dictionary)), kx::PropertyListFormat::Binary));
}

// The collected names are shown in one alert over the view's window.
void KXPreview::reportUnplacedFiles(const QStringList& names) {
    showUnreadableFilesAlert(window(), names);
}

// ---- Qt's drag events ----

void KXPreview::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends the moves of a drag only to the widget that took its entry. A drag from the side panels
    // enters over the backdrop beside the page, where nothing can be dropped: the entry is taken for
    // whatever the view places somewhere, and each move then answers for its own point.
    const KXDropContents contents = decodeDropMimeData(*event->mimeData());
    if (!acceptsDropContents(contents)) {
        event->ignore();
        return;
    }
    // Called here so that a photo under the pointer is highlighted from the first moment; its
    // answer is not used, so an entry off the page is still taken.
    draggingUpdated(contents, event->position());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void KXPreview::dragMoveEvent(QDragMoveEvent* event) {
    const KXDropContents contents = decodeDropMimeData(*event->mimeData());
    // The mime data is decoded again on every move, and the answer for this point decides whether
    // the move is taken.
    if (draggingUpdated(contents, event->position()) == Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KXPreview::dragLeaveEvent(QDragLeaveEvent* event) {
    // Clears the photo highlight the moves may have set.
    draggingEnded();
    event->accept();
}

void KXPreview::dropEvent(QDropEvent* event) {
    const KXDropContents contents = decodeDropMimeData(*event->mimeData());
    // The highlight is cleared after the drop whether or not anything was placed.
    if (performDragOperation(contents, event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    draggingEnded();
}

// ---- the drop road ----

bool KXPreview::acceptsDropContents(const KXDropContents& contents) const {
    // Drags from the template strip's browser are refused everywhere on the page.
    if (contents.sourceClass == kHorizonBrowserClass)
        return false;
    // Pictures need a page layer to land on; a drag with no pictures is taken only when it carries
    // a string.
    return dropHoldsPictures(contents) ? m_canvasLayer != nullptr : contents.hasString();
}

Qt::DropAction KXPreview::draggingUpdated(const KXDropContents& contents, const QPointF& viewPoint) {
    if (!acceptsDropContents(contents))
        return Qt::IgnoreAction;
    // A text-only drag is taken anywhere and leaves the highlight alone.
    if (!dropHoldsPictures(contents))
        return Qt::CopyAction;
    const kx::Point point = pagePointForViewPoint(viewPoint);
    // The layer under the point becomes the highlighted target, or the highlight is cleared when
    // there is none.
    m_auxilLayer->setReplacingLayer(m_canvasLayer->draggingLayerAtPoint(point));
    const kx::Rect bounds = m_canvasLayer->bounds();
    // point is in page-layer units, so the page spans 0 to its width and height, edges included.
    const bool overPage = point.x >= 0 && point.y >= 0 && point.x <= bounds.size.width && point.y <= bounds.size.height;
    // This reads as (hasString || overPage): a picture drag that also carries text is taken off
    // the page too.
    return contents.hasString() || overPage ? Qt::CopyAction : Qt::IgnoreAction;
}

void KXPreview::draggingEnded() {
    if (m_auxilLayer)
        m_auxilLayer->setReplacingLayer(nullptr);
}

// Only one kind of content is placed per drop, in order of priority: files first, then search
// results, then text.
bool KXPreview::performDragOperation(const KXDropContents& contents, const QPointF& viewPoint) {
    undoNeedExitCropMode();
    if (!m_canvas || !m_canvasLayer || contents.sourceClass == kHorizonBrowserClass)
        return false;
    // The whole drop is one undo step.
    kx::UndoManager& undo = m_canvas->undoManager();
    // The group is opened and closed around whichever branch runs, even when none runs or the
    // branch places nothing.
    undo.beginUndoGrouping();
    bool ran = false;
    if (!contents.filePaths.isEmpty()) {
        ran = performDragFiles(contents, viewPoint);
    } else if (!contents.googleImages.empty()) {
        ran = performDragInternetImages(contents, viewPoint);
    } else if (contents.hasString()) {
        ran = performDragString(contents, viewPoint);
    }
    undo.endUndoGrouping();
    return ran;
}

bool KXPreview::performDragFiles(const KXDropContents& contents, const QPointF& viewPoint) {
    exitDrawMode();
    const kx::Rect bounds = m_canvasLayer->bounds();
    const double W = bounds.size.width, H = bounds.size.height;
    // m bounds each new photo on both sides: on a 1000×600 page m is (1000+600)/5 = 320.
    const double m = (W + H) / 5;
    const kx::Point D = pagePointForViewPoint(viewPoint);
    const int t = contents.resourceType;
    // The photo highlighted during the drag is preferred; the layer under the drop point is only a
    // second choice.
    KXShapeLayer* target = m_auxilLayer->replacingLayer();
    if (!target)
        target = m_canvasLayer->draggingLayerAtPoint(D);
    QStringList unplaced;

    KXCanvas::GraphList result;
    if (target && target->shape()) {
        QStringList rest = contents.filePaths;
        bool replaced = false;
        // Files are tried in order until one replaces the target's picture; each unsupported or
        // failed file before it goes to unplaced, and the files after it stay in rest.
        while (!rest.isEmpty() && !replaced) {
            const QString path = rest.takeFirst();
            if (!isSupportedImageFile(path)) {
                unplaced.append(QFileInfo(path).fileName());
                continue;
            }
            replaced = replacePhotoWithPath(path, target, t);
            if (!replaced)
                unplaced.append(QFileInfo(path).fileName());
        }
        KXShape* shape = target->shape();
        // The origin is relative to the page (0 to 1), hence the multiplications by W and H below.
        const kx::Point origin = shape->relativeRect().origin;
        // The replaced shape is looked up among the canvas's graphs to get its shared pointer for
        // the selection.
        if (replaced) {
            for (const auto& graph : m_canvas->graphs())
                if (graph.get() == shape)
                    result.push_back(graph);
        }
        const KXCanvas::GraphList added =
            addPhotosWithPaths(rest, {W / 20 + origin.x * W, origin.y * H - H / 20}, {m, m}, t, &unplaced);
        result.insert(result.end(), added.begin(), added.end());
    } else {
        // Where the pointer holds the dragged picture fixes where the first new photo lies.
        std::optional<kx::Size> s = contents.imageSize;
        kx::Point f{0.5, 0.5};
        if (s) {
            // f is the pointer's place in the picture as fractions from the left and from the
            // bottom, the y side flipped: a 400×200 picture held at (100, 50) gives f (0.25,
            // 0.75).
            f = {contents.imageHotSpot.x / s->width, (s->height - contents.imageHotSpot.y) / s->height};
        } else {
            // With no image facts in the drag, only the first supported file sets the size: photos
            // read it through the image cache, masks and frames from the bitmap header.
            for (const QString& path : contents.filePaths) {
                if (!isSupportedImageFile(path))
                    continue;
                if (t == KXResourceTypePhoto) {
                    if (KXCachePtr entry = KXCacheManager::cacheManager().cacheWithPath(path))
                        s = entry->imageSize();
                } else if (const kx::BitmapHeader header = kx::readBitmapHeaderOfFile(path); header.isValid()) {
                    s = kx::Size{double(header.size.width()), double(header.size.height())};
                }
                break;
            }
        }
        // With m 320 the 400×200 picture fits to 320×160, so with f (0.25, 0.75) the first photo's
        // origin is D minus (80, 120), keeping the grabbed point under the pointer.
        kx::Size fitted = s ? fittedDragSize(*s, m) : kx::Size{m, m};
        if (!isPositiveSize(fitted))
            fitted = {m, m};
        result = addPhotosWithPaths(contents.filePaths, {D.x - f.x * fitted.width, D.y - f.y * fitted.height}, {m, m},
                                    t, &unplaced);
    }
    const bool changed = !result.empty();
    if (changed) {
        // Compared before setSelectedGraphs replaces the list; when the result equals the old
        // selection, the selection-change notice is posted explicitly below.
        const bool selectionChanged = result != m_mutabSelectedList;
        setSelectedGraphs(result);
        m_auxilLayer->setReplacingLayer(nullptr);
        redrawAuxiliaryLayer();
        // A mask or frame makes empty photo frames, also those that follow the one it replaced on a target.
        if (t == KXResourceTypeMask || t == KXResourceTypeFrame)
            kx::NotificationCenter::defaultCenter().post(KXNewEmptyPhoto, this);
        if (!selectionChanged)
            kx::NotificationCenter::defaultCenter().post(KXGraphSelectionChange, this);
        kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, this);
        activateWindow();
    }
    // Files that could not be placed are reported even when others were placed.
    reportUnplacedFiles(unplaced);
    return changed;
}

// The new shape has no text and its stroke is off; the stroke is still given a white colour and
// width 3 for when it is turned on.
std::shared_ptr<KXShape> KXPreview::newPhotoShape() {
    auto shape = std::make_shared<KXShape>();
    shape->setText(nullptr);
    shape->setStrokeEnabled(false);
    shape->stroke()->setColor(cgColorFromRGBA(rgbaFromCGColor(kx::Color::srgb(1, 1, 1, 1))));
    shape->stroke()->setWidth(3);
    return shape;
}

// p is in page-layer units and is stored as fractions of the page: on a 1000×600 page, a photo
// fitted to 320×160 at (100, 60) gets the rect (0.1, 0.1, 0.32, 0.267). The callers check
// beforehand that the fitted size is positive, so the aspect division has a non-zero height.
void KXPreview::placeNewPhoto(const std::shared_ptr<KXShape>& shape, const kx::Size& natural, const kx::Point& p,
                              const kx::Size& maxSize) {
    const kx::Rect bounds = m_canvasLayer->bounds();
    const double W = bounds.size.width, H = bounds.size.height;
    const kx::Size size = aspectFitSize(natural, maxSize);
    shape->setSelected(true);
    shape->setRelativeRect({p.x / W, p.y / H, size.width / W, size.height / H});
    shape->setAspectRatio(size.width / size.height);
    m_canvas->addGraph(shape);
}

// Each path becomes a photo, a mask or a frame according to resourceType, and its natural size
// decides its placed size. A file that gives no positive natural or fitted size is named in
// unplaced. Only placed photos move the position on by W/20 and H/20, so a skipped file leaves no
// gap.
KXCanvas::GraphList KXPreview::addPhotosWithPaths(const QStringList& paths, kx::Point p, const kx::Size& maxSize,
                                                  int resourceType, QStringList* unplaced) {
    KXCanvas::GraphList result;
    if (!m_canvas || !m_canvasLayer)
        return result;
    const kx::Rect bounds = m_canvasLayer->bounds();
    const double W = bounds.size.width, H = bounds.size.height;
    // Written with negation so a NaN side also returns nothing.
    if (!(W > 0) || !(H > 0))
        return result;
    for (const QString& path : paths) {
        std::shared_ptr<KXShape> shape = newPhotoShape();
        KXPhoto* photo = shape->photo();
        kx::Size natural;
        if (resourceType == KXResourceTypeFrame) {
            // A frame is loaded from the file's path, and its natural size is the frame image's
            // pixel size.
            std::shared_ptr<KXFrame> frame = isSupportedImageFile(path) ? KXFrame::frameWithName(path) : nullptr;
            if (frame && !frame->frameImage().isNull()) {
                natural = {double(frame->frameImage().width()), double(frame->frameImage().height())};
                photo->setFrame(frame);
                photo->setFrameEnabled(true);
                photo->setMaskEnabled(false);
            }
        } else if (resourceType == KXResourceTypeMask) {
            if (isSupportedImageFile(path)) {
                photo->setMaskName(path);
                // The mask's size is read only after its name is set, from the mask the photo then
                // holds.
                natural = photo->maskImageSize();
                photo->setMaskEnabled(true);
                photo->setFrameEnabled(false);
            }
        } else if (isSupportedImageFile(path)) {
            // A file whose picture cannot be read is left out rather than becoming an empty photo.
            if (KXCachePtr entry = KXCacheManager::cacheManager().readableCacheWithPath(path)) {
                natural = entry->imageSize();
                photo->setCropRect(kx::Rect());
                photo->setImagePath(path);
                photo->setMaskEnabled(false);
                photo->setFrameEnabled(false);
            }
        }
        // Both the natural size and the size fitted into maxSize must be positive.
        if (!isPositiveSize(natural) || !isPositiveSize(aspectFitSize(natural, maxSize))) {
            if (unplaced)
                unplaced->append(QFileInfo(path).fileName());
            continue;
        }
        placeNewPhoto(shape, natural, p, maxSize);
        result.push_back(shape);
        p = {p.x + W / 20, p.y - H / 20};
    }
    return result;
}

// Every check runs before any setter, so a target without a photo, or a file that cannot be loaded
// as the asked kind, returns false with the shape untouched. A frame or mask turns the stroke off
// and switches the other off; a picture only resets the crop and sets the path, keeping mask and
// frame as they were.
bool KXPreview::replacePhotoWithPath(const QString& path, KXShapeLayer* target, int resourceType) {
    KXShape* shape = target ? target->shape() : nullptr;
    KXPhoto* photo = shape ? shape->photo() : nullptr;
    if (!photo)
        return false;
    const bool wasPhoto = shape->graphType() == KXGraphTypePhoto;
    if (resourceType == KXResourceTypeFrame) {
        std::shared_ptr<KXFrame> frame = KXFrame::frameWithName(path);
        if (!frame || frame->frameImage().isNull())
            return false;
        shape->setStrokeEnabled(false);
        photo->setMaskEnabled(false);
        photo->setFrameEnabled(true);
        photo->setFrame(frame);
    } else if (resourceType == KXResourceTypeMask) {
        // The same loader the mask will be drawn from: a damaged file replaces nothing.
        if (!isSupportedImageFile(path) || loadSharedImageFromFile(path).isNull())
            return false;
        shape->setStrokeEnabled(false);
        photo->setMaskEnabled(true);
        photo->setFrameEnabled(false);
        photo->setMaskName(path);
    } else {
        if (!KXCacheManager::cacheManager().readableCacheWithPath(path))
            return false;
        photo->setCropRect(kx::Rect());
        photo->setImagePath(path);
    }
    // The selection-change notice goes out only when the shape's graph type was not photo before
    // the change.
    if (!wasPhoto)
        kx::NotificationCenter::defaultCenter().post(KXGraphSelectionChange, this);
    kx::NotificationCenter::defaultCenter().post(KXReplacePhotoNotification, shape);
    return true;
}

// ---- search results ----

namespace {

// The size a search result states plainly; nothing when either side is not a plain number.
std::optional<kx::Size> advertisedSize(const KXGoogleImage& image) {
    // Both sides must parse through imageDimensionFromString, or the result has no size at all.
    const std::optional<double> w = imageDimensionFromString(image.width());
    const std::optional<double> h = imageDimensionFromString(image.height());
    if (!w || !h)
        return std::nullopt;
    return kx::Size{*w, *h};
}

// A cache entry of the result's picture made from its thumbnail and registered under its address; the
// picture itself follows in the background.
KXCachePtr registerInternetImage(const KXGoogleImage& image, const kx::Image& thumb, const kx::Size& size) {
    // The entry is built from the thumbnail, the picture's address and the advertised size, and
    // registered under that address; the lookup in cacheForGoogleImage finds it on the next use.
    // An empty entry is not registered.
    KXCachePtr entry = KXCache::initWithThumbImage(thumb, QUrl(image.url()), size);
    if (!entry || entry->isEmpty())
        return nullptr;
    KXCacheManager::cacheManager().addCache(entry, image.url());
    return entry;
}

}  // namespace

// Checks run in this order: web address, stated size, an existing cache entry, a thumbnail carried
// in the drag. A null return can mean refused or not yet available; the flag is reset first and
// set only when the thumbnail is missing but its own address is a web one, which tells the caller
// to fetch it.
KXCachePtr KXPreview::cacheForGoogleImage(const KXGoogleImage& image, const KXDropContents& contents,
                                          bool* fetchThumbnail) {
    if (fetchThumbnail)
        *fetchThumbnail = false;
    // Only web addresses are fetched, and only a size the record states plainly is believed.
    if (!isWebImageAddress(image.url()))
        return nullptr;
    const std::optional<kx::Size> size = advertisedSize(image);
    if (!size)
        return nullptr;
    if (KXCachePtr entry = KXCacheManager::cacheManager().caches().value(image.url()); entry && !entry->isEmpty())
        return entry;
    const kx::Image thumb = contents.thumbnails.value(image.tbUrl());
    if (thumb.isNull()) {
        // The window never waits on a server: the thumbnail is fetched in the background.
        if (fetchThumbnail)
            *fetchThumbnail = isWebImageAddress(image.tbUrl());
        return nullptr;
    }
    return registerInternetImage(image, thumb, *size);
}

// Archives that do not decode are skipped, and with none left nothing happens. Only the first
// result may replace the target's picture; unlike dropped files, a failed first result is not
// retried with the next one. unplaced holds addresses here, not file names.
bool KXPreview::performDragInternetImages(const KXDropContents& contents, const QPointF& viewPoint) {
    std::vector<std::shared_ptr<KXGoogleImage>> images;
    for (const QByteArray& archive : contents.googleImages)
        if (auto image = googleImageFromArchive(archive))
            images.push_back(image);
    if (images.empty())
        return false;
    // The source notice is given once per drop, before anything is placed.
    alertForImages(images);
    exitDrawMode();
    const kx::Rect bounds = m_canvasLayer->bounds();
    const double W = bounds.size.width, H = bounds.size.height;
    const double m = (W + H) / 5;
    const kx::Point D = pagePointForViewPoint(viewPoint);
    KXShapeLayer* target = m_auxilLayer->replacingLayer();
    if (!target)
        target = m_canvasLayer->draggingLayerAtPoint(D);
    QStringList unplaced;
    KXCanvas::GraphList result;
    int waiting = 0;
    if (target && target->shape()) {
        KXShape* shape = target->shape();
        const kx::Point origin = shape->relativeRect().origin;
        if (replacePhotoWithGoogleImage(*images.front(), contents, target)) {
            for (const auto& graph : m_canvas->graphs())
                if (graph.get() == shape)
                    result.push_back(graph);
        } else {
            unplaced.append(images.front()->url());
        }
        const std::vector<std::shared_ptr<KXGoogleImage>> rest(images.begin() + 1, images.end());
        const KXCanvas::GraphList added = addPhotosWithInternetImages(
            rest, contents, {W / 20 + origin.x * W, origin.y * H - H / 20}, {m, m}, &unplaced, &waiting);
        result.insert(result.end(), added.begin(), added.end());
    } else {
        kx::Point f{0.5, 0.5};
        kx::Size fitted{m, m};
        // Without image facts the first photo is centred on the drop point in an m×m box; no size
        // is read from the results here.
        if (contents.imageSize) {
            const kx::Size s = *contents.imageSize;
            f = {contents.imageHotSpot.x / s.width, (s.height - contents.imageHotSpot.y) / s.height};
            fitted = fittedDragSize(s, m);
        }
        result = addPhotosWithInternetImages(images, contents, {D.x - f.x * fitted.width, D.y - f.y * fitted.height},
                                             {m, m}, &unplaced, &waiting);
    }
    if (!result.empty()) {
        setSelectedGraphs(result);
        m_auxilLayer->setReplacingLayer(nullptr);
        redrawAuxiliaryLayer();
        kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, this);
        activateWindow();
    }
    reportUnplacedFiles(unplaced);
    // A drop whose photos are all still being fetched counts as done, so the drop is accepted.
    return !result.empty() || waiting > 0;
}

// Each result ends one of three ways: placed at once from a cache entry, scheduled for a
// background fetch and counted in waiting, or named in unplaced.
KXCanvas::GraphList KXPreview::addPhotosWithInternetImages(const std::vector<std::shared_ptr<KXGoogleImage>>& images,
                                                           const KXDropContents& contents, kx::Point p,
                                                           const kx::Size& maxSize, QStringList* unplaced,
                                                           int* waiting) {
    KXCanvas::GraphList result;
    const kx::Rect bounds = m_canvasLayer->bounds();
    const double W = bounds.size.width, H = bounds.size.height;
    for (const auto& image : images) {
        bool fetchThumbnail = false;
        KXCachePtr entry = cacheForGoogleImage(*image, contents, &fetchThumbnail);
        if (entry && isPositiveSize(entry->imageSize())) {
            result.push_back(addPhotoWithInternetImage(*image, entry, p, maxSize));
        } else if (fetchThumbnail) {
            // A null target makes the later arrival add a new photo at p instead of replacing one.
            placeInternetImageWhenItArrives(*image, p, maxSize, nullptr);
            if (waiting)
                ++*waiting;
        } else if (unplaced) {
            unplaced->append(image->url());
        }
        // Every result moves the place on, also one that gave no photo.
        p = {p.x + W / 20, p.y - H / 20};
    }
    return result;
}

// The photo's image path is the web address itself; its size is the size of the cache entry, which
// came from the advertised size.
std::shared_ptr<KXShape> KXPreview::addPhotoWithInternetImage(const KXGoogleImage& image, const KXCachePtr& entry,
                                                             const kx::Point& p, const kx::Size& maxSize) {
    std::shared_ptr<KXShape> shape = newPhotoShape();
    KXPhoto* photo = shape->photo();
    photo->setCropRect(kx::Rect());
    photo->setImagePath(image.url());
    photo->setMaskEnabled(false);
    photo->setFrameEnabled(false);
    placeNewPhoto(shape, entry->imageSize(), p, maxSize);
    return shape;
}

// Returns true also when it only schedules the thumbnail fetch; the picture is then replaced later
// in internetThumbnailArrived, and the empty point and size passed with the fetch go unused for a
// replacement.
bool KXPreview::replacePhotoWithGoogleImage(const KXGoogleImage& image, const KXDropContents& contents,
                                            KXShapeLayer* target) {
    KXShape* shape = target ? target->shape() : nullptr;
    KXPhoto* photo = shape ? shape->photo() : nullptr;
    if (!photo)
        return false;
    bool fetchThumbnail = false;
    if (!cacheForGoogleImage(image, contents, &fetchThumbnail)) {
        if (!fetchThumbnail)
            return false;
        placeInternetImageWhenItArrives(image, {}, {}, shape);
        return true;
    }
    replacePhotoWithInternetImage(image, *shape);
    return true;
}

// Only the crop and image path change; mask and frame stay as they were.
void KXPreview::replacePhotoWithInternetImage(const KXGoogleImage& image, KXShape& shape) {
    const bool wasPhoto = shape.graphType() == KXGraphTypePhoto;
    shape.photo()->setCropRect(kx::Rect());
    shape.photo()->setImagePath(image.url());
    if (!wasPhoto)
        kx::NotificationCenter::defaultCenter().post(KXGraphSelectionChange, this);
    kx::NotificationCenter::defaultCenter().post(KXReplacePhotoNotification, &shape);
}

// replacing follows whether a target was passed, even if that target is not among the canvas's
// graphs; then the weak pointer stays empty and the arrival reports the photo gone.
void KXPreview::placeInternetImageWhenItArrives(const KXGoogleImage& image, const kx::Point& p,
                                                const kx::Size& maxSize, KXShape* target) {
    // What the drop aimed at, held weakly: the page and the photo may go while the thumbnail is on its way.
    PendingInternetImage pending{std::make_shared<const KXGoogleImage>(image), m_canvasLayer, p, maxSize, {},
                                 target != nullptr};
    if (target && m_canvas)
        for (const auto& graph : m_canvas->graphs())
            if (graph.get() == target)
                pending.target = graph;
    // Timeout and size limits of the fetch come from KXCache.
    const RemoteImageFetchLimits limits = KXCache::remoteFetchLimits();
    kx::remoteImageFetcher().fetchLater(QUrl(image.tbUrl()), limits.timeout, limits.maximumBytes, this,
                                        [this, pending](const std::optional<QByteArray>& body, const QString& failure) {
                                            internetThumbnailArrived(pending, body, failure);
                                        });
}

// Checks run in order and the first reason found is the one reported: the fetch's failure text, a
// body that is not a picture, a page no longer shown, a replaced photo no longer on the canvas,
// then a missing size or a failed registration. Each failure is reported on its own with the
// picture's address.
void KXPreview::internetThumbnailArrived(const PendingInternetImage& pending, const std::optional<QByteArray>& body,
                                         const QString& failure) {
    const KXGoogleImage& image = *pending.image;
    QString why = failure;
    const kx::Image thumb = body ? decodeBitmapData(*body, int(kCacheLargeImageSize)) : kx::Image();
    if (body && thumb.isNull())
        why = tr("Its thumbnail is not a picture.");
    const std::shared_ptr<KXGraph> target = pending.target.lock();
    // The page is compared by identity through the weak pointer, so a different page shown in its
    // place also counts as gone.
    if (why.isEmpty() && (!m_canvasLayer || pending.page.lock() != m_canvasLayer))
        why = tr("The page it was dropped on is no longer shown.");
    if (why.isEmpty() && pending.replacing && (!target || m_canvas->indexOfGraph(target.get()) < 0))
        why = tr("The photo it was dropped on is gone.");
    const std::optional<kx::Size> size = advertisedSize(image);
    const KXCachePtr entry = why.isEmpty() && size ? registerInternetImage(image, thumb, *size) : nullptr;
    if (why.isEmpty() && !entry)
        why = tr("Its thumbnail is not a picture.");
    if (!why.isEmpty()) {
        reportUnplacedFiles({image.url() + QStringLiteral(": ") + why});
        return;
    }
    // Placed as a drop is: one undo step, the photo selected.
    undoNeedExitCropMode();
    exitDrawMode();
    kx::UndoManager& undo = m_canvas->undoManager();
    undo.beginUndoGrouping();
    std::shared_ptr<KXGraph> placed = target;
    // A target shape with a photo gets the picture; otherwise a new photo is added at the stored
    // point.
    if (auto* shape = dynamic_cast<KXShape*>(target.get()); shape && shape->photo())
        replacePhotoWithInternetImage(image, *shape);
    else
        placed = addPhotoWithInternetImage(image, entry, pending.point, pending.maxSize);
    undo.endUndoGrouping();
    // Only the placed graph ends up selected.
    setSelectedGraphs({placed});
    if (m_auxilLayer)
        m_auxilLayer->setReplacingLayer(nullptr);
    redrawAuxiliaryLayer();
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, this);
}

void KXPreview::alertForImages(const std::vector<std::shared_ptr<KXGoogleImage>>& images) {
    // Nothing is shown when the user setting is on; otherwise the notice names the first result's
    // source page.
    if (images.empty() || kx::UserDefaults::standard().boolValue(kNotShowSearchImageAlert))
        return;
    KXSearchImageAlertWindowController::runForSourceURL(this, images.front()->originalContextURL());
}

// ---- text ----

bool KXPreview::performDragString(const KXDropContents& contents, const QPointF& viewPoint) {
    // F is the page's pixel size fitted into the scroll area: a 2000×1500 page in an 800×800 area
    // gives 800×600, and the text is laid out at that width.
    const kx::Size pixels = m_canvas->pixelSize();
    const QSize area = scrollContentSize();
    const kx::Size F = aspectFitSize(pixels, {double(area.width()), double(area.height())});
    if (!isPositiveSize(F))
        return false;
    // The text laid out as a text view of the fitted page's width would lay out the dropped text.
    KXDropTextDocument document;
    document.setDocumentMargin(0);
    // HTML is preferred over plain text when both are present; only the plain text reaches the
    // text object.
    if (!contents.html.isEmpty())
        document.setHtml(contents.html);
    else
        document.setPlainText(contents.text);
    document.setTextWidth(F.width);
    const QString plain = document.toPlainText();
    // Whitespace-only text places nothing.
    if (plain.trimmed().isEmpty())
        return false;
    // u is the laid-out text's ideal width rounded up and its height, each at least 1.
    const kx::Size u{std::max(1.0, std::ceil(document.idealWidth())), std::max(1.0, document.size().height())};
    // The text's size is measured against the page fitted into the view, whatever the zoom; where it goes is
    // the drop point's place on the page layer, whose size follows the zoom.
    const kx::Rect layer = m_canvasLayer->bounds();
    if (!isPositiveSize(layer.size))
        return false;
    const kx::Point D = pagePointForViewPoint(viewPoint);
    const kx::Point centre{D.x / layer.size.width, D.y / layer.size.height};
    // Sides are fractions of the fitted page: u 200×40 with F 800×600 gives 0.25 × 0.067, and both
    // are then doubled to 0.5 × 0.133.
    kx::Rect rect{{0, 0}, {u.width / F.width, u.height / F.height}};
    // A side under three tenths of the page is doubled.
    if (rect.size.height < 0.3)
        rect.size.height *= 2;
    if (rect.size.width < 0.3)
        rect.size.width *= 2;
    // The rect is centred on the drop point as a fraction of the layer: D (500, 300) on a 1000×600
    // layer gives centre (0.5, 0.5) and origin (0.25, 0.433).
    rect.origin = {centre.x - rect.size.width / 2, centre.y - rect.size.height / 2};
    std::shared_ptr<KXShape> shape = KXShape::initTextShapeWithString(plain, rect);
    shape->setPhoto(nullptr);
    auto shadow = std::make_shared<KXShadow>();
    shadow->setBlur(2);
    shadow->setOffset(2);
    shape->setShadow(shadow);
    // The aspect ratio comes from the laid-out text, not from the doubled rect.
    shape->setAspectRatio(u.width / u.height);
    m_canvas->addGraph(shape);
    // Called only once the shape is on the canvas.
    if (auto* text = dynamic_cast<KXAdvancedText*>(shape->text()))
        text->updateFontScale();
    setSelectedGraphs({shape});
    m_auxilLayer->setReplacingLayer(nullptr);
    redrawAuxiliaryLayer();
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, this);
    activateWindow();
    return true;
}

// Ends the same way as the drop paths' placement, selecting, clearing the highlight and redrawing
// the overlay, but posts no notices.
void KXPreview::addPhotoGraphToPreview(const KXCanvas::GraphList& graphs) {
    setSelectedGraphs(graphs);
    if (m_auxilLayer)
        m_auxilLayer->setReplacingLayer(nullptr);
    redrawAuxiliaryLayer();
}
