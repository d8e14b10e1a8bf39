/*
 * Builds the objects a person adds to a page (text boxes, calendars, shapes, lines, photos and
 * pasted text) and adds them to the page model. Positions are worked out in preview points and
 * divided by the preview size into page-relative rectangles. New text boxes, calendars and shapes
 * are centred through placeNewObject, which also moves the caller's cascade offset on through
 * resetLayerOffsetByRect. Photos are made by photoShapeWithPath and sized and placed by
 * photoForPath from the image cache. The calls that add graphs hold an UndoStep while they add, so
 * what one call adds is undone together.
 */
#include "document/page_insertion.h"

#include "images/geometry_utilities.h"
#include "images/image_cache.h"
#include "images/image_file_types.h"
#include "images/image_loading.h"
#include "model/calendar.h"
#include "model/graph.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "platform/text/text_container.h"
#include "platform/text/text_layout_manager.h"
#include "model/shapes/parametric_shape.h"
#include "model/shapes/symbol_shape.h"
#include "model/text/advanced_text.h"
#include "platform/foundation/error_out.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

using kx::setError;

namespace {

// The width factor of text boxes and wide shapes, kept in single precision as the placement uses it.
const double kWideFactor = double(0.4f);

// Rejects NaN, infinite, zero and negative sides. The callers divide by these widths and heights,
// so a size that fails here returns early instead of producing infinite or NaN rectangles.
bool isUsableSize(const kx::Size& size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

// Opens one undo step for everything a call adds, and closes it when the call ends.
class UndoStep {
public:
    // Grouping begins in the constructor and ends in the destructor, so the group is closed on
    // every return path of the enclosing call. The callers create it only after their early
    // returns, so a call that adds nothing opens no group. Copying is deleted because a copy would
    // end the group a second time.
    explicit UndoStep(KXCanvas& page) : m_undo(page.undoManager()) { m_undo.beginUndoGrouping(); }
    ~UndoStep() { m_undo.endUndoGrouping(); }
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;

private:
    kx::UndoManager& m_undo;
};

// Blur 2 at the given offset: text boxes and calendars pass 5, pasted text passes 2.
std::shared_ptr<KXShadow> smallShadow(double offset) {
    auto shadow = std::make_shared<KXShadow>();
    shadow->setBlur(2);
    shadow->setOffset(offset);
    return shadow;
}

// The largest font scale up to `scale` whose size in the text inspector is a whole number of points, so
// that a new text box reads as a size a person would choose (the box fits the words at `scale`, and a
// smaller size still fits). A scale below one point stays.
double wholeSizeScale(double scale) {
    // For example, if scale × kSizePerScale is 17.8, the size is floored to 17 and the result is
    // 17 / kSizePerScale, which is slightly smaller and so still fits. If the product is below 1,
    // the floor is 0 and the scale is returned unchanged.
    const double size = std::floor(scale * KXAdvancedText::kSizePerScale);
    return size >= 1 ? size / KXAdvancedText::kSizePerScale : scale;
}

// Null when the shape has no text or its text is not a KXAdvancedText; callers then skip the font
// work.
KXAdvancedText* advancedTextOf(const KXShape& shape) {
    return dynamic_cast<KXAdvancedText*>(shape.text());
}

// A photo of the path's cache entry fitted into `bound`, with its page-relative rectangle from its lower-left
// corner; null when the path gives no entry or the entry no size.
std::shared_ptr<KXShape> photoForPath(const QString& path, const kx::Size& pageSize, const kx::Point& corner,
                                      const kx::Size& bound, kx::Size* fitted, QString* error) {
    // A damaged file can have a sound header: only a picture whose pixels decode is placed.
    const KXCachePtr entry = path.isEmpty() ? nullptr : KXCacheManager::cacheManager().readableCacheWithPath(path);
    // The lookup is skipped for an empty path, so an empty path fails here too.
    if (!entry) {
        setError(error, QStringLiteral("“%1” is not a picture that can be read").arg(QFileInfo(path).fileName()));
        return nullptr;
    }
    // Example: with corner (100, 50) on a 1000 × 800 page and a fitted size of 200 × 100, the
    // rectangle is (0.1, 0.0625, 0.2, 0.125) and the aspect ratio is 2.
    const kx::Size size = aspectFitSize(entry->imageSize(), bound);
    // The page size is checked as well because it is the divisor of all four rectangle values
    // below.
    if (!isUsableSize(size) || !isUsableSize(pageSize)) {
        setError(error, QStringLiteral("“%1” has no size").arg(QFileInfo(path).fileName()));
        return nullptr;
    }
    auto shape = photoShapeWithPath(path);
    shape->setRelativeRect({corner.x / pageSize.width, corner.y / pageSize.height, size.width / pageSize.width,
                            size.height / pageSize.height});
    shape->setAspectRatio(size.width / size.height);
    if (fitted)
        *fitted = size;
    return shape;
}

}  // namespace

// With y up, origin.y + height is the rectangle's top edge. Example: on a 1000 × 800 preview, a
// rectangle at (320, 356) of size 400 × 120 reaches 720 and 476, inside the page, so the offset
// grows by 0.01 on each axis.
void resetLayerOffsetByRect(const kx::Rect& rect, const kx::Size& previewSize, kx::Point& offset) {
    if (rect.origin.y + rect.size.height > previewSize.height || rect.origin.x + rect.size.width > previewSize.width)
        offset = {0, 0};
    else
        offset = {offset.x + kInsertCascadeStep.x, offset.y + kInsertCascadeStep.y};
}

// Example: W = 1000, H = 800, size 400 × 120, offset (0.02, 0.02) gives x = 300 + 20 = 320 and y =
// 340 + 16 = 356, which becomes (0.32, 0.445, 0.4, 0.15). An unusable preview returns an empty
// rectangle and leaves the offset untouched.
kx::Rect placeNewObject(const kx::Size& previewSize, const kx::Size& size, kx::Point& offset, const kx::Rect& visible,
                        bool isCalendar) {
    const double W = previewSize.width;
    const double H = previewSize.height;
    if (!isUsableSize(previewSize))
        return {};
    kx::Rect rect{(W - size.width) * 0.5 + offset.x * W, (H - size.height) * 0.5 + offset.y * H, size.width,
                  size.height};
    if (visible.isEmpty() || rect.intersects(visible)) {
        resetLayerOffsetByRect(rect, previewSize, offset);
    } else {
        // Only this branch resizes a calendar, and it leaves the cascade offset as it was.
        if (isCalendar)
            rect.size = {visible.size.width * 0.6, visible.size.height * 0.6};
        rect.origin = {visible.origin.x + (visible.size.width - rect.size.width) * 0.5,
                       visible.origin.y + (visible.size.height - rect.size.height) * 0.5};
    }
    return {rect.origin.x / W, rect.origin.y / H, rect.size.width / W, rect.size.height / H};
}

std::shared_ptr<KXShape> addTextBox(KXCanvas& page, kx::Point& offset, const kx::Rect& visible, const QString& string) {
    const kx::Size preview = page.previewSize();
    if (!isUsableSize(preview))
        return nullptr;
    const double W = preview.width;
    const double H = preview.height;
    // Rounded through float; H × k equals 0.15 × W, so the box is 0.4 W by 0.15 W. On a 1000 × 800
    // preview, k = 0.1875 and the box is 400 × 150.
    const double k = double(float(0.15 * W / H));
    const kx::Size size{W * kWideFactor, H * k};
    const kx::Rect relative = placeNewObject(preview, size, offset, visible);

    UndoStep step(page);
    auto shape = KXShape::initTextShapeWithString(string, relative);
    if (KXAdvancedText* text = advancedTextOf(*shape)) {
        // A text with no width or height (nothing to measure) keeps its scale rather than dividing by zero.
        const kx::Size natural = text->naturalSize();
        const kx::Size pixels = page.pixelSize();
        // The box in page pixels divided by the text's natural size, taking the tighter axis, at
        // 0.9. Example: 2000 × 1600 pixels gives an 800 × 300 box; natural size 200 × 50 gives
        // ratios 4 and 6, so 0.9 × 4 = 3.6, which is then floored to a whole inspector size.
        if (isUsableSize(natural) && isUsableSize(pixels))
            text->setFontScale(wholeSizeScale(0.9 * std::min(pixels.width * kWideFactor / natural.width,
                                                             pixels.height * k / natural.height)));
    }
    shape->setPhoto(nullptr);
    shape->setShadow(smallShadow(5));
    shape->setAspectRatio(size.width / size.height);
    page.addGraph(shape);
    return shape;
}

std::shared_ptr<KXCalendar> addCalendar(KXCanvas& page, kx::Point& offset, const kx::Rect& visible) {
    const kx::Size preview = page.previewSize();
    if (!isUsableSize(preview))
        return nullptr;
    // Passes isCalendar, so that when the centred place is out of view the calendar is resized to
    // 0.6 of the visible area.
    const kx::Size size{0.6 * preview.width, 0.6 * preview.height};
    const kx::Rect relative = placeNewObject(preview, size, offset, visible, true);

    UndoStep step(page);
    auto calendar = KXCalendar::calendarWithRelativeRect(relative);
    calendar->setStrokeEnabled(false);
    calendar->setShadow(smallShadow(5));
    calendar->setAspectRatio(size.width / size.height);
    page.addGraph(calendar);
    return calendar;
}

std::shared_ptr<KXShape> addShapeWithType(KXCanvas& page, kx::Point& offset, const kx::Rect& visible,
                                          std::uint32_t shapeType) {
    const kx::Size preview = page.previewSize();
    if (!isUsableSize(preview))
        return nullptr;
    const double W = preview.width;
    const double H = preview.height;
    // The four listed type numbers get the kWideFactor width; all others get 0.25 of the page
    // width.
    const bool wide = shapeType == 4 || shapeType == 8 || shapeType == 13 || shapeType == 15;
    // The height is H × (0.25 W / H), about 0.25 W, so a non-wide shape is about square in preview
    // points: 250 × 250 on a 1000 × 800 preview.
    const kx::Size size{W * (wide ? kWideFactor : 0.25), H * double(float(0.25 * W / H))};
    const kx::Rect relative = placeNewObject(preview, size, offset, visible);
    return createShapeWithType(page, shapeType, relative, double(float(size.width / size.height)));
}

std::shared_ptr<KXShape> createShapeWithType(KXCanvas& page, std::uint32_t shapeType, const kx::Rect& relativeRect,
                                             double aspectRatio) {
    UndoStep step(page);
    // Types from KXShapeTypeLine through KXShapeTypeArrowLine become symbol shapes with a stroke.
    // Every other type becomes a special shape with its stroke off.
    if (shapeType >= KXShapeTypeLine && shapeType <= KXShapeTypeArrowLine) {
        auto line = KXSymbolShape::symbolShapeWithType(shapeType, relativeRect);
        // 0.3 as the archive keeps it (a 4-byte real), so that the arrow's head, which is sized from the
        // width, comes out the same after a save and a reopen.
        line->stroke()->setWidth(double(0.3f));
        line->setPhoto(nullptr);
        line->setText(nullptr);
        // The page gives every graph it opens this ratio; a new line has it from the start, so that it is
        // resized the same before and after a save.
        line->setAspectRatio(aspectRatio);
        page.addGraph(line);
        return line;
    }
    auto shape = KXSpecialShape::shapeWithType(shapeType, relativeRect);
    shape->setPhoto(nullptr);
    shape->setText(nullptr);
    shape->setStrokeEnabled(false);
    shape->setAspectRatio(aspectRatio);
    page.addGraph(shape);
    // Text alignment and shape info are set after the shape has been added to the page.
    shape->initTextAlignment();
    shape->updateShapeInfo();
    return shape;
}

std::shared_ptr<KXShape> photoShapeWithPath(const QString& path) {
    auto shape = std::make_shared<KXShape>();
    shape->setText(nullptr);
    // White, width 3, but disabled, so switching the border on later shows these values.
    shape->stroke()->setColor(kx::Color::srgb(1, 1, 1, 1));
    shape->stroke()->setWidth(3);
    shape->setStrokeEnabled(false);
    // If the shape has no photo, the path is never stored.
    if (KXPhoto* photo = shape->photo()) {
        photo->setFrameEnabled(false);
        photo->setMaskEnabled(false);
        photo->setCropRect({});
        photo->setImagePath(path);
    }
    shape->setSelected(true);
    return shape;
}

// Examples: 3000 × 2000 with m = 360 gives r = 1.5 and 360 × 240; 1000 × 2000 gives 180 × 360; 200
// × 100 is returned as is. An unusable pixel size gives an empty size.
kx::Size insertedPhotoSize(const kx::Size& pixelSize, double m) {
    if (!isUsableSize(pixelSize))
        return {};
    const double r = pixelSize.width / pixelSize.height;
    if (r >= 1 && pixelSize.width > m)
        return {m, m / r};
    if (r < 1 && pixelSize.height > m)
        return {r * m, m};
    return pixelSize;
}

std::shared_ptr<KXShape> addPhotoWithPath(KXCanvas& page, const QString& path, const kx::Point& point,
                                          const kx::Size& maxSize, QString* error) {
    auto shape = photoForPath(path, page.previewSize(), point, maxSize, nullptr, error);
    if (!shape)
        return nullptr;
    // Opened only after photoForPath succeeds, so a failed insertion leaves no empty undo group.
    UndoStep step(page);
    page.addGraph(shape);
    return shape;
}

std::shared_ptr<KXShape> addImageWithPath(KXCanvas& page, const QString& path, const kx::Rect& visible, QString* error) {
    const kx::Size P = page.previewSize();
    // The whole page in view (or no view at all): the page is the area; otherwise the part that is seen.
    const bool pageFits = visible.isEmpty() || (P.width <= visible.size.width && P.height <= visible.size.height);
    const kx::Size area = pageFits ? P : visible.size;
    const kx::Point corner = pageFits ? kx::Point{0, 0} : visible.origin;
    // Only the picture's size is wanted; a file that gives no picture inserts nothing.
    const kx::Image image = path.isEmpty() ? kx::Image() : loadImageFromFile(path);
    if (image.isNull()) {
        setError(error, QStringLiteral("“%1” could not be read as a picture").arg(QFileInfo(path).fileName()));
        return nullptr;
    }
    // Example: a 1000 × 800 area gives m = 360, and a 3000 × 2000 picture becomes 360 × 240,
    // placed at (320, 280) plus the corner. The square bound {m, m} lets photoForPath fit the
    // picture again within it.
    const double m = (area.width + area.height) / 5;
    const kx::Size size = insertedPhotoSize({double(image.width()), double(image.height())}, m);
    const kx::Point point{(area.width - size.width) * 0.5 + corner.x, (area.height - size.height) * 0.5 + corner.y};
    return addPhotoWithPath(page, path, point, {m, m}, error);
}

KXCanvas::GraphList addPhotosWithPaths(KXCanvas& page, const QStringList& paths, const kx::Point& point,
                                       const kx::Size& maxSize, QStringList* unplaced) {
    KXCanvas::GraphList added;
    const kx::Size L = page.previewSize();
    kx::Point corner = point;
    // One undo step covers all the photos. A path that fails does not move the corner, so the next
    // photo takes its place.
    UndoStep step(page);
    for (const QString& path : paths) {
        auto shape = photoForPath(path, L, corner, maxSize, nullptr, nullptr);
        if (!shape) {
            if (unplaced)
                unplaced->append(QFileInfo(path).fileName());
            continue;
        }
        page.addGraph(shape);
        added.push_back(shape);
        // Moves a twentieth of the page right and, since y is up, a twentieth down.
        corner = {corner.x + L.width / 20, corner.y - L.height / 20};
    }
    return added;
}

KXCanvas::GraphList addPhotosFromFiles(KXCanvas& page, const QStringList& paths, QStringList* unplaced) {
    const kx::Size L = page.previewSize();
    // If no path gives a readable picture, the size stays empty and the first photo's corner falls
    // at the page centre. Paths skipped here are still passed on, and photoForPath decides for
    // each.
    const double m = (L.width + L.height) / 5;
    kx::Size size;
    for (const QString& path : paths) {
        if (!isSupportedImageFile(path))
            continue;
        // The first picture that can be read sizes the group; a damaged one before it is left out anyway.
        const kx::Image image = loadImageFromFile(path);
        if (image.isNull())
            continue;
        size = insertedPhotoSize({double(image.width()), double(image.height())}, m);
        break;
    }
    return addPhotosWithPaths(page, paths, {L.width * 0.5 - size.width * 0.5, L.height * 0.5 - size.height * 0.5},
                              {m, m}, unplaced);
}

KXCanvas::GraphList pasteImagesOnPage(KXCanvas& page, kx::Point& offset, const QStringList& paths,
                                      QStringList* unplaced) {
    KXCanvas::GraphList added;
    const kx::Size L = page.previewSize();
    if (!isUsableSize(L))
        return added;
    // The paste cascade advances once before placing, and this one offset is added to every photo
    // of the paste.
    offset = {offset.x + 0.01, offset.y - 0.01};
    const kx::Size step{L.width / 20, L.height / 20};
    const kx::Size bound{0.4 * L.width, 0.4 * L.height};
    kx::Point c{L.width * 0.5, L.height * 0.5};
    UndoStep undo(page);
    for (const QString& path : paths) {
        // Only pictures become photos: a path of anything else is left out rather than made a photo of no size.
        if (!isSupportedImageFile(path))
            continue;
        kx::Size size;
        auto shape = photoForPath(path, L, {0, 0}, bound, &size, nullptr);
        if (!shape) {
            if (unplaced)
                unplaced->append(QFileInfo(path).fileName());
            continue;
        }
        // Each photo is centred on c, in page-relative units, plus the offset; the corner given to
        // photoForPath is replaced here.
        shape->setRelativeRect({(c.x - size.width * 0.5) / L.width + offset.x,
                                (c.y - size.height * 0.5) / L.height + offset.y, size.width / L.width,
                                size.height / L.height});
        page.addGraph(shape);
        added.push_back(shape);
        c = {c.x + step.width, c.y - step.height};
    }
    return added;
}

kx::Size usedSizeOfPlainText(const QString& string, const kx::Size& pixelSize) {
    if (string.isEmpty() || !isUsableSize(pixelSize))
        return {};
    // The text is laid out in a throwaway shape with a unit rectangle, using one container of the
    // page's pixel size. The result is the used rectangle of container 0. Text that is not a
    // KXText gives an empty size.
    auto shape = KXShape::initTextShapeWithString(string, {0, 0, 1, 1});
    auto* text = dynamic_cast<KXText*>(shape->text());
    if (!text)
        return {};
    kx::TextLayoutManager manager(text->textStoragePtr());
    manager.addTextContainer(std::make_shared<kx::TextContainer>(pixelSize));
    return manager.usedRect(0).size;
}

std::shared_ptr<KXShape> pasteTextOnPage(KXCanvas& page, kx::Point& offset, const QString& string,
                                         const kx::Size& viewSize) {
    // The page's pixel size fitted to the view size; the text's used size is divided by it to get
    // the relative width and height.
    const kx::Size F = aspectFitSize(page.pixelSize(), viewSize);
    const kx::Size u = usedSizeOfPlainText(string, page.pixelSize());
    if (!isUsableSize(F) || !isUsableSize(u))
        return nullptr;
    offset = {offset.x + 0.01, offset.y - 0.01};
    kx::Rect r{(F.width * 0.5 - u.width * 0.5) / F.width + offset.x, (F.height * 0.5 - u.height * 0.5) / F.height + offset.y,
               u.width / F.width, u.height / F.height};
    // A short box is raised to 0.3 of the page, and its origin is set to offset.y + 0.35; its
    // width is unchanged.
    if (r.size.height < 0.3) {
        r.size.height = 0.3;
        r.origin.y = offset.y + 0.35;
    }
    UndoStep step(page);
    auto shape = KXShape::initTextShapeWithString(string, r);
    shape->setPhoto(nullptr);
    shape->setShadow(smallShadow(2));
    shape->setAspectRatio(u.width / u.height);
    page.addGraph(shape);
    // The font scale is updated once the shape is on the page.
    if (KXAdvancedText* text = advancedTextOf(*shape))
        text->updateFontScale();
    return shape;
}

bool fillRandomly(KXCanvas& page, const QStringList& images, const std::function<std::uint32_t()>& random) {
    // The frames and pictures are separate lists, and both shrink by one on each round. So no
    // frame or picture is used twice, and the loop stops when either list runs out. The undo group
    // opens only when at least one frame gets a picture.
    std::vector<KXPhoto*> photos = page.emptyPhotos();
    QStringList pictures;
    for (const QString& path : images) {
        if (isSupportedImageFile(path))
            pictures << path;
    }
    if (!photos.empty() && !pictures.isEmpty()) {
        UndoStep step(page);
        while (!photos.empty() && !pictures.isEmpty()) {
            // The modulo maps the random number onto the remaining list; the same is done for the
            // picture index.
            const std::size_t i = random() % photos.size();
            const qsizetype j = qsizetype(random() % std::uint32_t(pictures.size()));
            KXPhoto* photo = photos[i];
            photo->setCropRect({});
            photo->setImagePath(pictures[j]);
            pictures.removeAt(j);
            photos.erase(photos.begin() + std::ptrdiff_t(i));
        }
    }
    // Empty frames are counted again from the page, so frames left over when pictures run out make
    // the result true.
    return !page.emptyPhotos().empty();
}
