/*
 * Turns old-format XML projects and templates into pages of the current model. The two loaders
 * check the path, then convertFile reads it as a KXProjectInfo and has a fresh KXXMLConverter
 * build one page per scene graph in applySceneGraphInfo. Each page gets its size, background and
 * objects (photos, texts, clip-art, calendars) in file order, then snaps its size to a catalogue
 * entry. Resources are found through the lookup function or the picture places set per page, so
 * m_places must be set before any object of that page is converted. Each resource not found is
 * noted once, and that list is returned with the pages.
 */
#include "document/xml_conversion.h"

#include "document/calendar_language.h"
#include "document/project.h"
#include "document/package_paths.h"
#include "document/project_files.h"
#include "document/project_image_paths.h"
#include "document/project_info.h"
#include "document/xml_project_paths.h"
#include "images/color_utilities.h"
#include "images/image_effect_manager.h"
#include "model/background.h"
#include "model/calendar.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/page_size_manager.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "platform/text/font.h"
#include "platform/text/text_layout_manager.h"
#include "model/text/advanced_text.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/error_out.h"
#include "platform/foundation/file_entries.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

using kx::setError;

namespace {

// A resource name as the file gives it, with backslashes as separators, made a path.
QString withSlashes(const QString& name) {
    // Example: "Frame\Gold.png" becomes "Frame/Gold.png".
    QString path = name;
    path.replace(u'\\', u'/');
    return path;
}

// The last component of a (backslash or slash separated) name with its extension replaced.
QString lastComponentWithExtension(const QString& name, const QString& extension) {
    // Slashes first, so QFileInfo can split off the last component whichever separator the file
    // used.
    const QString file = QFileInfo(withSlashes(name)).fileName();
    if (file.isEmpty())
        return {};
    // A dot at position 0 is no extension: "masks\Heart.bmp" gives "Heart.jpg", ".star" gives
    // ".star.jpg", and "Star" gives "Star.jpg".
    const int dot = int(file.lastIndexOf(u'.'));
    return (dot > 0 ? file.left(dot) : file) + u'.' + extension;
}

kx::Color withAlpha(const kx::Color& color, double alpha) {
    // A null colour counts as black, so only its alpha is taken from the argument.
    const kx::Color c = color.isNull() ? kx::Color::srgb(0, 0, 0, 1) : color;
    return kx::Color::srgb(c.red(), c.green(), c.blue(), alpha);
}

// Opacity and shadow alpha from the file: a fraction 0 to 1 (an unusable value counts as opaque for objects, as
// transparent for shadows).
double fraction(double value, double fallback) {
    // NaN and infinities take the fallback; other values are clamped, so 1.4 gives 1 and -0.2
    // gives 0.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : fallback;
}

// The box of an object in page pixels (top-left origin, y down) as a rectangle relative to the page
// (bottom-left origin, y up).
kx::Rect relativeRectOfBox(const VRTSceneObject& object, const kx::Size& page) {
    // Example: on a 1000×800 page, a box with left 100, top 200, right 400 and bottom 600 has w
    // 300 and h 400. Its y is (800 - 200 - 400) / 800 = 0.25, so the rectangle is {0.1, 0.25, 0.3,
    // 0.5}.
    const float w = object.boundingBoxRight - object.boundingBoxLeft;
    const float h = object.boundingBoxBottom - object.boundingBoxTop;
    return {object.boundingBoxLeft / page.width, (page.height - object.boundingBoxTop - h) / page.height,
            w / page.width, h / page.height};
}

// Geometry and opacity common to every object; the graph is already on its page.
void applyGeometry(KXGraph& graph, const VRTSceneObject& object, const kx::Size& page, bool rotate = true) {
    const kx::Rect relative = relativeRectOfBox(object, page);
    // A zero page size or a damaged box gives non-finite values; the graph then keeps the
    // rectangle it had.
    if (kx::isFiniteGeometry(relative))
        graph.setRelativeRect(relative);
    if (rotate) {
        // The file's degrees become radians turning the other way, offset by one full turn: 90
        // gives 3π/2, and 0 gives 2π.
        const double angle = 2 * std::numbers::pi - double(object.angle) * std::numbers::pi / 180;
        if (std::isfinite(angle))
            graph.setAngle(angle);
    }
    graph.setOpacity(fraction(object.transparent, 1.0));
}

template <typename Record>
void applyShadow(KXGraph& graph, const Record& object) {
    graph.setShadowEnabled(object.enableShadow);
    const auto finite = [](float v) { return std::isfinite(v) ? double(v) : 0.0; };
    // The file stores the shadow alpha as a percentage: 50 gives 0.5, and NaN gives 0. Non-finite
    // blur, angle and offset become 0.
    graph.setShadow(KXShadow::shadowWithColor(withAlpha(object.shadowColor, fraction(object.shadowAlpha / 100.0, 0)),
                                              finite(object.shadowBlur), finite(object.shadowAngle),
                                              finite(object.shadowOffsetX)));
}

// The font of a text object at 72 points: the named family (the text system's default when no such font is
// installed) with the bold and italic traits the object asks for.
kx::Font fontOfText(const VRTTextObject& text) {
    kx::Font font = kx::Font::named(text.fontName, 72).value_or(kx::Font::defaultFont(72));
    font = font.withTraits(text.isBold, text.isItalic);
    // Trait changes can leave a font with no name; such a font is replaced by the default again,
    // dropping bold and italic.
    if (font.postScriptName().isEmpty() && font.family().isEmpty())
        font = kx::Font::defaultFont(72);
    return font;
}

// The scale at which the 72-point text covers its box: the height fills the box when the text is wider in
// proportion than the box, else the width does. 1 when the text or the box has no size, so an empty measurement
// never divides by zero.
double coverScale(const kx::Size& measured, double boxWidth, double boxHeight) {
    // The ratios are compared in float. Example: measured 100×100 in a 300×150 box gives ratios 1
    // < 2, so the scale is 300 / 100 = 3, and the 300×300 text covers the box.
    const float mw = float(measured.width), mh = float(measured.height);
    const float bw = float(boxWidth), bh = float(boxHeight);
    // Written as !(x > 0) so that NaN is rejected along with zero and negative sizes.
    if (!(mw > 0) || !(mh > 0) || !(bw > 0) || !(bh > 0) || !std::isfinite(mw) || !std::isfinite(mh) ||
        !std::isfinite(bw) || !std::isfinite(bh))
        return 1;
    const double scale = mw / mh > bw / bh ? double(bh) / mh : double(bw) / mw;
    // A huge or tiny ratio could still overflow or underflow the scale, so it is checked again.
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

// `fillImage` gives the resource image a text's image fill stands for (empty when found nowhere).
std::shared_ptr<KXShape> textGraph(const VRTTextObject& t, KXCanvas& page,
                                   const std::function<QString(const QString&)>& fillImage) {
    // A string absent from the file (null) gives no graph, while an empty string still makes an
    // empty text. Callers get the graph already on the page.
    if (t.textString.isNull() || t.fontName.isNull())
        return nullptr;
    auto shape = std::make_shared<KXShape>();
    shape->setPhoto(nullptr);
    // A text field that is not the advanced kind is replaced, so the static_cast below is sound.
    if (!dynamic_cast<KXAdvancedText*>(shape->text()))
        shape->setText(KXAdvancedText::initWithOwner(shape.get()));
    auto* field = static_cast<KXAdvancedText*>(shape->text());
    // Added before applyGeometry runs, which expects the graph to be on its page already.
    page.addGraph(shape);

    kx::TextAttributes attributes = KXText::defaultAttributes();
    attributes.font = fontOfText(t);
    attributes.underline = t.isUnderline ? 1 : 0;
    attributes.foregroundColor = t.fontColor.isNull() ? kx::Color::srgb(0, 0, 0, 1) : t.fontColor;
    kx::ParagraphStyle paragraph = attributes.effectiveParagraphStyle();
    // 1 is centred, 2 is right; 0 and any other value give left.
    paragraph.alignment = t.textAlign == 1   ? kx::TextAlignment::Center
                          : t.textAlign == 2 ? kx::TextAlignment::Right
                                             : kx::TextAlignment::Left;
    attributes.paragraphStyle = paragraph;
    if (t.isOutline)
        attributes.strokeWidth = -3;

    // The text measured on one line in the 72-point font it is set in.
    const QString sample = t.textString.isEmpty() ? QStringLiteral("A") : t.textString;
    kx::TextAttributes measuring = attributes;
    // The outline stroke and ligatures are left out, so only the plain glyphs are measured.
    measuring.strokeWidth.reset();
    measuring.ligature = 0;
    const kx::Size measured = kx::measureString(sample, measuring);
    field->textStorage().setAttributedString(kx::AttributedString(t.textString, attributes));
    // An empty text keeps its style for the words typed into it.
    field->setTypingAttributes(attributes);
    // The box sides are taken in double before subtracting; a box with no size gives scale 1 (see
    // coverScale).
    field->setFontScale(coverScale(measured, double(t.boundingBoxRight) - t.boundingBoxLeft,
                                   double(t.boundingBoxBottom) - t.boundingBoxTop));

    KXBackground* glyphs = field->background();
    const kx::Color c1 = attributes.foregroundColor.value();
    const kx::Color c2 = t.textColor2.isNull() ? kx::Color::srgb(0, 0, 0, 1) : t.textColor2;
    // A gradient takes precedence over an image fill. Direction 2 is a three-stop colour1,
    // colour2, colour1 gradient at angle 0. Direction 0 is a two-colour gradient at angle 0, and
    // any other value is one at 90.
    if (t.isGradient) {
        if (t.gradientDirection == 2) {
            glyphs->setColorType(KXColorTypeAdvancedGradient);
            glyphs->setFillAngle(0);
            glyphs->setAdGradientColorArray({c1, c2, c1});
        } else {
            glyphs->setColorType(KXColorTypeGradient);
            glyphs->setColor1(c1);
            glyphs->setColor2(c2);
            glyphs->setFillAngle(t.gradientDirection == 0 ? 0 : 90);
        }
    } else if (t.isImageFill) {
        glyphs->setFillType(KXFillTypeImage);
        // An image that is not found leaves the fill with an empty path; textFillImage has already
        // noted it.
        glyphs->setImagePath(fillImage(t.textImagePath));
    }

    field->setOutlineEnabled(t.isStrokeEnable);
    field->setOutlineWidth(t.strokeWidth);
    field->setOutlineColorValue(rgbaFromCGColor(t.strokeColor));
    field->setGlowEnabled(t.isGlowEnable);
    field->setGlowColorValue(rgbaFromCGColor(t.glowColor));
    field->setGlowRadius(t.glowRadius);
    field->setGlowBlur(t.glowPower);

    // The box behind the text shows only when the file enables it; its colour defaults to a light
    // blue when the file has none.
    shape->setFillEnabled(t.isBkEnable);
    if (shape->background())
        shape->background()->setColor1(t.effectBkColor.isNull() ? kx::Color::srgb(0.6, 0.8, 1, 1) : t.effectBkColor);

    // The shape's geometry comes last, and then the field recomputes its rectangle from it.
    applyGeometry(*shape, t, page.pixelSize());
    applyShadow(*shape, t);
    field->updateRelativeRect();
    return shape;
}

std::shared_ptr<KXCalendar> calendarGraph(const VRTCalendarObject& k, KXCanvas& page, bool fromTemplate) {
    // Made full-page so it has a rectangle at all; applyGeometry then replaces it with the
    // object's box.
    auto calendar = KXCalendar::calendarWithRelativeRect({0, 0, 1, 1});
    calendar->setStrokeEnabled(false);
    page.addGraph(calendar);
    applyGeometry(*calendar, k, page.pixelSize());
    // A template's calendars speak the person's language unless the template chose one; an older project
    // keeps the names it was made with.
    KXCalendarNames names{k.firstWeekday, k.weekdays, k.months};
    if (fromTemplate)
        names = calendarNamesInLocale(names, QLocale());
    calendar->setFirstWeekday(names.firstWeekday);
    calendar->setWeekdays(names.weekdays);
    calendar->setMonths(names.months);
    // An empty font name keeps the calendar's own font.
    if (!k.fontName.isEmpty())
        calendar->setFontName(k.fontName);
    calendar->setHasBackground(k.hasBackground);
    calendar->setYear(k.year);
    calendar->setFirstMonth(k.firstMonth);
    calendar->setMonthCount(k.monthCount);
    calendar->setIsShowYear(k.isShowYear);
    calendar->setYearColor(k.yearColor);
    calendar->setYearAlignment(k.yearAlignment);
    calendar->setMonthGap(k.monthGap);
    calendar->setMonthAlignment(k.monthAlignment);
    calendar->setMonthColor(k.monthColor);
    calendar->setDayGap(k.dayGap);
    calendar->setDayColor(k.dayColor);
    calendar->setDayBKColor(k.dayBKColor);
    calendar->setWeekendColor(k.weekendColor);
    calendar->setWeekendBKColor(k.weekendBKColor);
    calendar->setHasWeekday(k.hasWeekday);
    // Weekday and adjacent-day colours are set only when those rows are shown; otherwise the
    // calendar keeps its own.
    if (k.hasWeekday) {
        calendar->setWeekdayColor(k.weekdayColor);
        calendar->setWeekdayBKColor(k.weekdayBKColor);
    }
    calendar->setHasAdjacentDay(k.hasAdjacentDay);
    if (k.hasAdjacentDay) {
        calendar->setAdjDayColor(k.adjDayColor);
        calendar->setAdjDayBKColor(k.adjDayBKColor);
    }
    if (calendar->background())
        calendar->background()->setColor1(k.backgroundColor);
    return calendar;
}

// A photo shape without text field, its fill, mask, frame and border off.
std::shared_ptr<KXShape> emptyPhotoShape() {
    // Used for both photos and clip-art. Everything is off, so photoGraph enables only what the
    // file asks for.
    auto shape = std::make_shared<KXShape>();
    shape->setText(nullptr);
    shape->setFillEnabled(false);
    shape->photo()->setMaskEnabled(false);
    shape->photo()->setFrameEnabled(false);
    shape->setStrokeEnabled(false);
    return shape;
}

bool isFile(const QString& path) {
    // An empty path is rejected without asking the file system.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The largest page side in pixels that a converted page may have; larger sizes in a file are damaged values,
// not pages.
constexpr double kMaxPagePixels = 1 << 16;

}  // namespace

KXXMLConverter::KXXMLConverter(KXResourceLookup lookup) : m_lookup(std::move(lookup)) {
    // Model classes are registered before any graph is made.
    registerModelClasses();
    if (!m_lookup) {
        // With no lookup given, names are resolved through an empty project of its own, which the
        // lambda keeps alive as long as the converter.
        auto project = std::make_shared<KXProject>();
        m_lookup = [project](const QString& name, const QString& category) {
            return project->imagePathWithName(name, category);
        };
    }
}

QString KXXMLConverter::lookup(const QString& name, const QString& category) {
    // An empty name resolves to nothing and is not noted as missing.
    if (name.isEmpty())
        return {};
    const QString found = m_lookup(name, category);
    if (found.isEmpty())
        noteMissing(category + u'/' + QFileInfo(withSlashes(name)).fileName());
    return found;
}

QString KXXMLConverter::confinedPicture(const QString& stored) {
    if (stored.isEmpty())
        return {};
    // A relative stored path is taken inside the last root of this page's places; with no root it
    // gives an empty path, which none of the first two searches can match.
    const QString root = m_places.roots.isEmpty() ? QString() : m_places.roots.back();
    const QString path = QDir::isRelativePath(stored) ? (root.isEmpty() ? QString() : root + u'/' + stored) : stored;
    // The search runs in a fixed order, and the first match wins: the page's picture places, then
    // the application's resources, then the file name alone among the pictures. Only when all
    // three fail is the picture noted as missing.
    if (QString found = xmlPictureFile(m_places, path); !found.isEmpty())
        return found;
    const QString resources = kx::Bundle::main().resourcePath();
    if (QString found = resources.isEmpty() ? QString() : referenceIn(path, {resources}).file; !found.isEmpty())
        return found;
    // Written on another machine, a picture shipped with the template or project lies among its pictures.
    const QString name = safeFileName(withSlashes(stored));
    if (QString found = xmlPictureByName(m_places, name); !found.isEmpty())
        return found;
    noteMissing(QStringLiteral("Photo/") + (name.isEmpty() ? stored : name));
    return {};
}

QString KXXMLConverter::textFillImage(const QString& stored) {
    if (stored.isEmpty())
        return {};
    const QString path = withSlashes(stored);
    // m_lookup is called directly rather than lookup(), so a miss across several categories is
    // noted once, under the first category, instead of once per category.
    const QString found = resolveFillResourceImage(
        path,
        [this](const QString& category) -> const QStringList& { return m_referenceFolders.of(category); },
        [this](const QString& name, const QString& category) { return m_lookup(name, category); });
    if (found.isEmpty())
        noteMissing(fillImageCategories(path).front() + u'/' + QFileInfo(path).fileName());
    return found;
}

void KXXMLConverter::noteMissing(const QString& entry) {
    // Compared case-insensitively, so "Frame/Gold.png" and "frame/gold.PNG" make one entry;
    // entries keep the order they were first noted.
    if (!m_missing.contains(entry, Qt::CaseInsensitive))
        m_missing.append(entry);
}

std::vector<std::shared_ptr<KXCanvas>> KXXMLConverter::applyCollageInfo(const KXProjectInfo& info, std::int32_t type,
                                                                        const QString& dataPath) {
    std::vector<std::shared_ptr<KXCanvas>> pages;
    const std::int32_t version = info.info()->version;
    // Null scene graphs are skipped, so there can be fewer pages than graphs, and none at all for
    // a file whose graphs are all null.
    for (const auto& graph : info.graphInfosToConvert())
        if (graph)
            pages.push_back(applySceneGraphInfo(*graph, type, dataPath, version));
    return pages;
}

std::shared_ptr<KXCanvas> KXXMLConverter::applySceneGraphInfo(const VRTSceneGraph& s, std::int32_t type,
                                                              const QString& dataPath, std::int32_t version) {
    // Set per page before any object is converted; photoGraph and confinedPicture read it. The
    // flag is true for every source but a project.
    m_places = xmlPicturePlaces(dataPath, type != KXXMLSourceProject, version);

    auto page = std::make_shared<KXCanvas>();
    page->setLayoutType(KXLayoutTypeProportional);
    {
        // No undo actions are recorded while the page is built, and the history is cleared after
        // this scope as well, so the new page starts with nothing to undo.
        kx::UndoDisabler noUndo(page->undoManager());
        const auto size = KXSize::sizeWithWith(s.imageSizeX, s.imageSizeY, s.backUnitType, s.backDPI);
        size->setLandscape(s.isLandscape);
        const kx::Size pixels = size->sizeWithUnit(KXSizeUnitPixel);
        // A size that is no page (zero, negative, not finite, absurdly large) leaves the page its own size.
        if (pixels.width >= 1 && pixels.height >= 1 && pixels.width <= kMaxPagePixels &&
            pixels.height <= kMaxPagePixels)
            page->setPageSize(size.get());
        // Read back after the size may have changed, so the margins and every object's box use the
        // size the page really has.
        const kx::Size pagePixels = page->pixelSize();
        page->setMarginRect({0, 0, pagePixels.width, pagePixels.height});
        page->zoomToFitSize(pagePixels);

        auto fill = std::make_shared<KXBackground>();
        fill->setFillType(s.type);
        // A custom image that is not found leaves the path unset, but its image type is still
        // taken from the file.
        if (s.type == KXFillTypeCustomImage) {
            if (const QString own = confinedPicture(s.customImagePath); !own.isEmpty())
                fill->setCustomImagePath(own);
            fill->setImageType(s.imageFillType);
        } else if (s.type == KXFillTypeImage) {
            fill->setImageType(s.imageType);
            fill->setImagePath(lookup(withSlashes(s.imageName), QStringLiteral("Background")));
            // A stretch-crop image whose file lies in a folder named "tile" or "stretch" (any
            // case) takes that type instead; for example, ".../Tile/x.jpg" becomes tiled.
            if (s.imageType == KXImageTypeStretchCrop && !fill->imagePath().isEmpty()) {
                const QString folder = QFileInfo(QFileInfo(fill->imagePath()).absolutePath()).fileName().toLower();
                if (folder == QLatin1String("tile"))
                    fill->setImageType(KXImageTypeTile);
                else if (folder == QLatin1String("stretch"))
                    fill->setImageType(KXImageTypeStretch);
            }
        } else if (s.type == KXFillTypeColor) {
            fill->setColor1(s.fillColor);
            fill->setColor2(s.fillColor2);
            // 0 is solid, 1 is a linear gradient at angle 0 and 2 one at 90; other values leave
            // the colour type the background had.
            if (s.colorFillType == 0) {
                fill->setColorType(KXColorTypeSolid);
            } else if (s.colorFillType == 1 || s.colorFillType == 2) {
                fill->setColorType(KXColorTypeGradient);
                fill->setGradientType(KXGradientTypeLinear);
                fill->setFillAngle(s.colorFillType == 1 ? 0 : 90);
            }
        }
        page->setBackground(fill);

        // Objects are added in file order. The type field picks the case, and each dynamic_cast
        // skips a record whose class does not match it.
        for (const auto& object : s.objectList) {
            if (!object)
                continue;
            switch (object->type) {
            case VRTObjectTypePhoto:
                if (const auto* photo = dynamic_cast<const VRTPhotoObject*>(object.get())) {
                    auto graph = photoGraph(*photo, type, version);
                    page->addGraph(graph);
                    applyGeometry(*graph, *photo, pagePixels);
                    applyShadow(*graph, *photo);
                }
                break;
            case VRTObjectTypeText:
                if (const auto* text = dynamic_cast<const VRTTextObject*>(object.get()))
                    textGraph(*text, *page, [this](const QString& stored) { return textFillImage(stored); });
                break;
            case VRTObjectTypeClipart:
                // Clip-art is converted only from version 7 on, and it is never rotated.
                if (const auto* clipart = dynamic_cast<const VRTClipartObject*>(object.get()); clipart && version > 6)
                    if (auto graph = clipartGraph(*clipart)) {
                        page->addGraph(graph);
                        applyGeometry(*graph, *clipart, pagePixels, false);
                    }
                break;
            case VRTObjectTypeCalendar:
                if (const auto* calendar = dynamic_cast<const VRTCalendarObject*>(object.get()))
                    calendarGraph(*calendar, *page, type == KXXMLSourceTemplate);
                break;
            default: break;  // drawn shapes of the old format are not converted
            }
        }

        // Sizes near a catalogue entry take it, as pages read from packages do; the margins keep their
        // distances to every edge, so they still cover the whole page.
        if (KXSize* own = page->pageSize()) {
            const KXPageSizeManager& catalogue = KXPageSizeManager::pageSizeManager();
            const std::int64_t index = catalogue.indexOfsize(own, true);
            if (const auto entry = index == KXSizeNotFound ? nullptr : catalogue.sizeAtIndex(index)) {
                const kx::Size before = own->sizeWithUnit(KXSizeUnitPixel);
                own->setSize(entry.get());
                const kx::Size after = own->sizeWithUnit(KXSizeUnitPixel);
                // Each margin keeps its distance to every edge. Example: margin x 10 and width 970
                // on a 1000-pixel page leaves 20 on the right; at 1010 pixels the width becomes
                // 1010 - 20 - 10 = 980.
                if (after != before) {
                    const kx::Rect m = page->marginRect();
                    page->setMarginRect({m.origin,
                                         {after.width - (before.width - (m.origin.x + m.size.width)) - m.origin.x,
                                          after.height - (before.height - (m.origin.y + m.size.height)) - m.origin.y}});
                    page->zoomToFitSize(after);
                }
            }
        }
        // The page starts with nothing selected.
        page->setAllGrpahsSelection(false);
    }
    page->undoManager().removeAllActions();
    return page;
}

std::shared_ptr<KXGraph> KXXMLConverter::photoGraph(const VRTPhotoObject& p, std::int32_t type, std::int32_t version) {
    auto shape = emptyPhotoShape();
    KXPhoto* photo = shape->photo();
    // The rotation is truncated toward zero, so -37.8 gives -37. Non-finite values, and values of
    // magnitude 1e9 or more that would overflow the integer, give 0.
    photo->setPhotoRotation(std::isfinite(p.photoRotation) && std::fabs(p.photoRotation) < 1e9
                                ? std::int64_t(std::trunc(p.photoRotation))
                                : 0);
    // The radius is 5 per unit of the file's round width: 3 gives 15.
    photo->setRoundCornerRadius(5 * std::int64_t(p.roundWidth));

    // Only project files carry the person's own images; photos from a template get no image.
    const bool hasImage = type == KXXMLSourceProject && !p.imageName.isEmpty();
    QString imagePath;
    if (hasImage) {
        // A path that names no file is noted as missing but kept.
        imagePath = xmlImagePath(m_places.imageFolder, p.imageName);
        if (!imagePath.isEmpty() && !isFile(imagePath))
            noteMissing(QStringLiteral("Photo/") + QFileInfo(imagePath).fileName());
        // An image inside the image folder is read only when it is the folder's own file, not a link.
        if (!imagePath.isEmpty() && isFile(imagePath) && xmlPictureFile(m_places, imagePath).isEmpty()) {
            noteMissing(QStringLiteral("Photo/") + QFileInfo(imagePath).fileName());
            imagePath.clear();
        }
    }
    QString effect = p.effectName;
    if (hasImage) {
        const KXImageEffectManager& effects = KXImageEffectManager::imageEffectManager();
        // With effects loaded, an unknown effect name falls back to "Original"; with none loaded,
        // the stored name is kept.
        if (effects.effectCount() > 0)
            effect = effects.effectDataWithName(p.effectName) ? p.effectName : QStringLiteral("Original");
    }
    // Files up to version 6 keep a disabled effect only as "Original".
    if (version <= 6 && !p.enableEffect)
        effect = QStringLiteral("Original");
    photo->setEffectName(effect);
    photo->setImagePath(imagePath);

    // A mask takes precedence over a frame or border. Mask names are looked up only from version 7
    // on, always as a .jpg, so a mask may be enabled with no name.
    if (p.enableMask) {
        photo->setMaskEnabled(true);
        if (version >= 7 && !p.maskName.isEmpty())
            photo->setMaskName(
                lookup(lastComponentWithExtension(p.maskName, QStringLiteral("jpg")), QStringLiteral("Mask")));
    } else if (p.enableFrame && version >= 7) {
        // Border type 1 is an image frame, looked up as a .png and enabled only when both found
        // and made; any other type is a colour border drawn as the stroke.
        if (p.borderType == 1) {
            const QString frame =
                p.frameName.isEmpty()
                    ? QString()
                    : lookup(lastComponentWithExtension(p.frameName, QStringLiteral("png")), QStringLiteral("Frame"));
            if (!frame.isEmpty())
                if (auto made = KXFrame::frameWithName(frame)) {
                    photo->setFrame(std::move(made));
                    photo->setFrameEnabled(true);
                }
        } else {
            shape->stroke()->setColor(p.ColorBorderColor.isNull() ? kx::Color::srgb(0, 0, 0, 1) : p.ColorBorderColor);
            shape->stroke()->setWidth(std::isfinite(p.ColorBorderWidth) ? p.ColorBorderWidth : 0);
            shape->setStrokeEnabled(true);
        }
    }

    // The crop is given by its edges with y up. Example: left 0.1, right 0.9, bottom 0.2, top 0.8
    // gives {0.1, 0.2, 0.8, 0.6}.
    const kx::Rect crop{p.cropLeft, p.cropBottom, double(p.cropRight) - p.cropLeft, double(p.cropTop) - p.cropBottom};
    if (kx::isFiniteGeometry(crop))
        photo->setCropRect(crop);

    // A photo without a colour border keeps its stroke disabled, but with a white colour of width
    // 3.
    if (!shape->isStrokeEnabled()) {
        shape->stroke()->setT_color(rgbaFromNSColor(kx::Color::srgb(1, 1, 1, 1)));
        shape->stroke()->setWidth(3);
    }
    return shape;
}

std::shared_ptr<KXGraph> KXXMLConverter::clipartGraph(const VRTClipartObject& c) {
    // A null name gives no graph. An empty name gives a clip-art with no image, without a note,
    // since lookup ignores empty names.
    if (c.imageName.isNull())
        return nullptr;
    auto shape = emptyPhotoShape();
    shape->photo()->setImagePath(lookup(withSlashes(c.imageName), QStringLiteral("Clipart")));
    return shape;
}

// ---- files ----

namespace {

bool convertFile(const QString& file, std::int32_t type, const QString& dataPath, KXXMLConversion* result,
                 QString* error, const KXResourceLookup& lookup) {
    const auto info = KXProjectInfo::initWithFile(file);
    if (!info) {
        setError(error, QStringLiteral("\"%1\" cannot be read as a project or template").arg(file));
        return false;
    }
    // A fresh converter per file, so the missing list covers this file only.
    KXXMLConverter converter(lookup);
    auto pages = converter.applyCollageInfo(*info, type, dataPath);
    if (pages.empty()) {
        setError(error, QStringLiteral("\"%1\" holds no pages").arg(file));
        return false;
    }
    // The result is optional; success is reported the same either way.
    if (result) {
        result->pages = std::move(pages);
        result->missingResources = converter.missingResources();
    }
    return true;
}

}  // namespace

bool loadXMLTemplateWithPath(const QString& path, KXXMLConversion* result, QString* error,
                             const KXResourceLookup& lookup) {
    // isFile follows links, so a link to a file passes here and is refused by the next check.
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("The template \"%1\" does not exist").arg(path));
        return false;
    }
    // A template file lives in its template folder; a link there (to a file anywhere) is not followed.
    if (QFileInfo(path).isSymLink()) {
        setError(error, QStringLiteral("The template \"%1\" is a symbolic link").arg(path));
        return false;
    }
    // The template's folder serves as the data path for its pictures.
    return convertFile(path, KXXMLSourceTemplate, QFileInfo(path).absolutePath(), result, error, lookup);
}

bool loadOldProjectWithPath(const QString& package, KXXMLConversion* result, QString* error,
                            const KXResourceLookup& lookup) {
    const QFileInfo info(package);
    QString file = package;
    // A non-empty directory is a package, and its project file is found under Contents. Anything
    // else, an empty directory included, is taken as the project file itself and must pass the
    // isFile check below.
    if (info.isDir() && !QDir(package).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString contents = QDir::cleanPath(package) + QStringLiteral("/Contents");
        const QString relative = xmlFilePathFromPath(contents);
        if (relative.isEmpty()) {
            setError(error, QStringLiteral("\"%1\" holds no project file").arg(package));
            return false;
        }
        file = contents + u'/' + relative;
        // The package's own file only: no link to another file, nor through a linked folder.
        if (!isLinkFreeInside(package, file)) {
            setError(error, QStringLiteral("\"%1\" holds no project file of its own").arg(package));
            return false;
        }
    }
    if (!QFileInfo(file).isFile()) {
        setError(error, QStringLiteral("\"%1\" holds no project file").arg(package));
        return false;
    }
    // The package, not the file's folder, is the data path.
    return convertFile(file, KXXMLSourceProject, package, result, error, lookup);
}

QString xmlTemplateFileInFolder(const QString& folder) {
    // Links are skipped, and entries come in name order, so the first ".tpl" file by name (suffix
    // in any case) is returned; the result is empty when there is none.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.suffix().compare(QLatin1String("tpl"), Qt::CaseInsensitive) == 0)
            return entry.absoluteFilePath();
    return {};
}
