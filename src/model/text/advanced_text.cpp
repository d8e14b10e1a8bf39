#include "model/text/advanced_text.h"

#include "images/color_utilities.h"
#include "images/geometry_utilities.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/gfx/filters.h"
#include "platform/gfx/jpng.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kFontScaleKey = QStringLiteral("fontScale");
const QString kBackgroundKey = QStringLiteral("background");
const QString kSampleString = QStringLiteral("gyqpA");
constexpr double kMeasureSide = 10000000;

bool isUsableScale(double scale) {
    return std::isfinite(scale) && scale > 0;
}

// The characters of `before` that differ from `after`: what lies between their common beginning and their
// common end (never splitting a surrogate pair). Its length is 0 when `after` only adds characters.
kx::TextRange differingRange(const QString& before, const QString& after) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    if (head > 0 && head < before.size() && before[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    if (tail > 0 && tail < before.size() - head && before[before.size() - tail].isLowSurrogate())
        --tail;
    return {head, before.size() - head - tail};
}

// The largest font size in the text (text units), or 0 when no run names a font.
double largestFontSize(const kx::AttributedString& text) {
    double largest = 0;
    for (const kx::AttributeRun& run : text.runs())
        if (run.attributes.font)
            largest = std::max(largest, run.attributes.font->pointSize());
    return largest;
}

std::unique_ptr<kx::TextLayoutManager> layOutWords(const kx::AttributedString& text, kx::Size container) {
    auto manager = std::make_unique<kx::TextLayoutManager>(std::make_shared<kx::TextStorage>(text));
    manager->addTextContainer(std::make_shared<kx::TextContainer>(container));
    return manager;
}

bool holdsAll(kx::TextLayoutManager& manager, const kx::AttributedString& text) {
    return manager.firstUnlaidCharacterIndex() >= text.length();
}

// The share of the room a frame grows by that goes to its left: as the first paragraph is aligned.
double horizontalPlacement(const kx::AttributedString& text) {
    if (text.length() == 0)
        return 0;
    switch (text.attributesAt(0).effectiveParagraphStyle().alignment) {
    case kx::TextAlignment::Center:
        return 0.5;
    case kx::TextAlignment::Right:
        return 1;
    default:
        return 0;
    }
}

// The room words need that no longer fit an area (a bolder face or a larger size in a frame sized tightly
// to the text), in text units, in whichever arrangement shows them the larger in the area as it is:
// wrapped at its width, or on their own unwrapped lines. Zero when they fit or cannot be laid out.
kx::Size roomWordsNeed(const kx::AttributedString& text, kx::Size area, kx::TextLayoutManager& inArea) {
    const bool usable = area.width > 0 && area.height > 0 && std::isfinite(area.width) && std::isfinite(area.height);
    if (!usable || holdsAll(inArea, text))
        return {};
    // The unwrapped lines' width, with a 64th of a point to spare so that they break where they did.
    const double naturalWidth = layOutWords(text, {kMeasureSide, kMeasureSide})->usedRect(0).size.width + 1.0 / 64;
    double bestFit = 0;
    kx::Size room;
    for (const double width : {area.width, naturalWidth}) {
        auto manager = layOutWords(text, {width, kMeasureSide});
        const kx::Size used = manager->usedRect(0).size;
        if (!holdsAll(*manager, text) || !(used.height > 0) || !(width > 0))
            continue;
        const double fit = std::min({1.0, area.width / width, area.height / used.height});
        if (fit > bestFit) {
            bestFit = fit;
            room = {width, used.height};
        }
    }
    return room;
}

// Where the glow lies, in the points of the bitmap the text is drawn into. Every length grows with the drawn
// text (the scale k from text units to points), so that the glow keeps its shape at any zoom and font scale.
struct GlowGeometry {
    double strokeWidth = 0;  // of the glyph outlines: a percentage of the font size, drawn at scale k
    double margin = 0;       // around the text in the glow bitmap, enough for half the stroke
    double blur = 0;         // box blur radius
    // How far the blurred glow reaches beyond the text area.
    double reach() const { return margin + blur; }
};

// The glow of `text` drawn at the zoom.
GlowGeometry glowGeometry(KXAdvancedText& text, double zoom) {
    const double width = text.glowRadius() + (text.isOutlineEnabled() ? text.outlineWidth() : 0);
    const double sampleHeight = text.sampleLineHeight();
    const double fontSize = std::max(largestFontSize(text.textStorage().attributedString()), sampleHeight);
    const double k = zoom * text.fontScale();
    const double blur = text.glowBlur() * zoom;
    GlowGeometry glow;
    glow.strokeWidth = std::round(width / 100 * 0.6 * sampleHeight);
    // Half the stroke of the largest glyphs, and a point to spare for antialiasing.
    const double halfStroke = glow.strokeWidth / 100 * fontSize * k / 2;
    glow.margin = std::max(std::round(glow.strokeWidth * k), std::ceil(halfStroke) + 1);
    glow.blur = std::isfinite(blur) ? std::max(blur, 0.0) : 0;
    return glow;
}
}  // namespace

KXAdvancedText::KXAdvancedText() : m_background(defaultBackground()) {}

KXAdvancedText::~KXAdvancedText() {
    m_renderImage = kx::Image();
    m_background.reset();
}

std::shared_ptr<KXAdvancedText> KXAdvancedText::initWithOwner(kx::ShapeFieldOwner* owner, const QString& string) {
    return makeWithOwner<KXAdvancedText>(owner, string);
}

std::shared_ptr<KXBackground> KXAdvancedText::defaultBackground() {
    auto fill = std::make_shared<KXBackground>();
    fill->setFillType(KXFillTypeColor);
    fill->setColorType(KXColorTypeSolid);
    fill->setImageType(0);
    fill->setGradientType(0);
    const kx::Color first = createSRGBColor(0, 0, 0, 1);
    const kx::Color second = createSRGBColor(0, 0.49019607843137253, 0.8, 1);
    fill->setColor1(first);
    fill->setColor2(second);
    fill->setFillAngle(0);
    fill->setAdGradientColorArray({first, second});
    return fill;
}

void KXAdvancedText::setFontScale(double scale) {
    if (!isUsableScale(scale))
        return;
    setProperty(kFontScaleKey, m_fontScale, scale);
}

void KXAdvancedText::setBackground(std::shared_ptr<KXBackground> background) {
    m_background = std::move(background);
}

// ---- measuring ----

kx::Size KXAdvancedText::measuredSize(kx::Size containerSize) {
    if (!(containerSize.width > 0) || !(containerSize.height > 0) || !std::isfinite(containerSize.width) ||
        !std::isfinite(containerSize.height))
        return {};
    kx::TextLayoutManager manager(textStoragePtr());
    manager.addTextContainer(std::make_shared<kx::TextContainer>(containerSize));
    return manager.usedRect(0).size;
}

kx::TextLayoutManager& KXAdvancedText::wordsLayout(kx::Size area) {
    const std::shared_ptr<kx::TextStorage>& storage = textStoragePtr();
    if (!m_wordsLayout || m_wordsLayout->textStorage() != storage) {
        m_wordsLayout = std::make_unique<kx::TextLayoutManager>(storage);
        m_wordsLayout->addTextContainer(std::make_shared<kx::TextContainer>(area));
        observeStorageLast();
    }
    m_wordsLayout->textContainers().front()->setSize(area);
    return *m_wordsLayout;
}

kx::Size KXAdvancedText::naturalSize() {
    return measuredSize({kMeasureSide, kMeasureSide});
}

double KXAdvancedText::halfBorderWidth() const {
    KXShape* shape = ownerShape();
    KXCanvas* canvas = ownerCanvas();
    if (!shape || !canvas || !shape->isStrokeEnabled() || !shape->stroke())
        return 0;
    const kx::Size preview = canvas->previewSize();
    const double width = shape->stroke()->borderWidthWithReference(std::min(preview.width, preview.height), 1);
    return std::isfinite(width) ? std::trunc(width / 2) : 0;
}

kx::Size KXAdvancedText::layoutSize() const {
    KXShape* shape = ownerShape();
    KXCanvas* canvas = ownerCanvas();
    if (!shape || !canvas || !isUsableScale(m_fontScale))
        return {};
    // The border on the page: the same share of the page's shorter side as on the preview, in page pixels.
    double border = 0;
    if (shape->isStrokeEnabled() && shape->stroke()) {
        const kx::Size pixels = canvas->pixelSize();
        border = shape->stroke()->borderWidthWithReference(std::min(pixels.width, pixels.height), 1);
        if (!std::isfinite(border) || border < 0)
            border = 0;
    }
    const kx::Size frame = shape->actualRect().size;
    return {std::max(0.0, frame.width - border) / m_fontScale, std::max(0.0, frame.height - border) / m_fontScale};
}

kx::Size KXAdvancedText::textSize() {
    const kx::Size area = layoutSize();
    if (!(area.width > 0) || !(area.height > 0))
        return {};
    return wordsLayout(area).usedRect(0).size;
}

void KXAdvancedText::updateFontScale() {
    KXShape* shape = ownerShape();
    if (!shape)
        return;
    setFontScale(shape->actualRect().size.width / naturalSize().width);
}

void KXAdvancedText::updateRelativeRect() {
    KXShape* shape = ownerShape();
    KXCanvas* canvas = ownerCanvas();
    if (!shape || !canvas)
        return;
    const kx::Size natural = naturalSize();
    const kx::Rect actual = shape->actualRect();
    const kx::Size pixels = canvas->pixelSize();
    if (!(pixels.width > 0) || !(pixels.height > 0))
        return;
    const double width = natural.width * m_fontScale + 1;
    const double height = natural.height * m_fontScale + 1;
    const kx::Rect r{actual.minX(), actual.maxY() - height, width, height};
    shape->setRelativeRect(
        {r.origin.x / pixels.width, r.origin.y / pixels.height, r.size.width / pixels.width, r.size.height / pixels.height});
}

bool KXAdvancedText::fitOwnerToText() {
    KXShape* shape = ownerShape();
    KXCanvas* canvas = ownerCanvas();
    // A locked object keeps its frame; what of its words no longer fits it is not drawn.
    if (!shape || !canvas || shape->isLocked() || isEmpty() || !isUsableScale(m_fontScale))
        return false;
    const kx::AttributedString& text = textStorage().attributedString();
    const kx::Size area = layoutSize();
    const kx::Size room = roomWordsNeed(text, area, wordsLayout(area));
    if (!(room.width > area.width) && !(room.height > area.height))
        return false;
    const kx::Size pixels = canvas->pixelSize();
    const kx::Rect actual = shape->actualRect();
    if (!(pixels.width > 0) || !(pixels.height > 0))
        return false;
    // The frame grows by what the words need beyond the layout size (the border stays as it was), a pixel
    // to spare as when a frame is first sized to its text; it never shrinks.
    const auto grown = [this](double side, double needed, double available) {
        return needed > available ? side + (needed - available) * m_fontScale + 1 : side;
    };
    const double width = grown(actual.size.width, room.width, area.width);
    const double height = grown(actual.size.height, room.height, area.height);
    // The top edge stays; the left edge, the middle or the right edge stays as the words are aligned.
    const double x = actual.minX() - (width - actual.size.width) * horizontalPlacement(text);
    const kx::Rect r{x, actual.maxY() - height, width, height};
    if (!std::isfinite(r.size.width) || !std::isfinite(r.size.height))
        return false;
    shape->setRelativeRect(
        {r.origin.x / pixels.width, r.origin.y / pixels.height, r.size.width / pixels.width, r.size.height / pixels.height});
    return true;
}

KXAdvancedText::Replacement KXAdvancedText::setString(const QString& string) {
    kx::TextStorage& storage = textStorage();
    const kx::TextAttributes attributes =
        storage.length() > 0 ? storage.attributedString().attributesAt(0)
                             : (textViews().empty() ? defaultAttributes() : textViews().front()->typingAttributes());
    const kx::AttributedString& current = storage.attributedString();
    if (current.runs().size() == 1 && current.runs().front().attributes == attributes) {
        // The text keeps one run of those attributes: only the characters that differ are replaced, so that
        // a keystroke reaches the layout as a one-character edit and its unchanged paragraphs are kept.
        const kx::TextRange changed = differingRange(current.string(), string);
        if (changed.length == 0 && current.length() == string.size())
            return {};
        const qsizetype inserted = string.size() - (current.length() - changed.length);
        Replacement replacement{{changed.location, inserted}, current.substring(changed)};
        storage.replaceCharacters(changed, kx::AttributedString(string.mid(changed.location, inserted), attributes));
        return replacement;
    }
    const kx::AttributedString words(string, attributes);
    if (words == current)
        return {};
    Replacement replacement{{0, words.length()}, current};
    storage.setAttributedString(words);
    return replacement;
}

double KXAdvancedText::sampleLineHeight() const {
    kx::TextAttributes attributes = currentAttributes();
    if (!m_sampleLineHeight || !(m_sampleLineHeight->first == attributes))
        m_sampleLineHeight.emplace(attributes, kx::measureString(kSampleString, attributes).height);
    return m_sampleLineHeight->second;
}

// ---- drawing ----

void KXAdvancedText::drawTextInContext(kx::BitmapContext& context, const kx::Rect& rect) {
    if (!isDrawableTextRect(rect) || isEmpty())
        return;
    context.saveGState();
    const double s = kx::mainScreenBackingScale();
    if (m_renderImage.isNull()) {
        // Only the part of the picture inside the clip is rendered: a long text shown in part, or a line
        // redrawn after a keystroke, costs what is drawn. The part keeps the whole picture's pixel grid.
        if (const std::optional<kx::Size> whole = imageSize()) {
            const kx::Rect target = roundRectComponents({rect.midX() - whole->width / 2,
                                                         rect.midY() - whole->height / 2, whole->width, whole->height});
            std::optional<kx::Rect> part;
            const kx::Rect clip = context.clipBoundingBox();
            if (!clip.isNull() && std::isfinite(clip.origin.x) && std::isfinite(clip.origin.y) &&
                std::isfinite(clip.size.width) && std::isfinite(clip.size.height)) {
                const kx::Rect inside = clip.intersected(target);
                if (inside.isNull() || inside.isEmpty()) {
                    context.restoreGState();
                    return;
                }
                const double x0 = std::floor(inside.minX() - target.minX()), y0 = std::floor(inside.minY() - target.minY());
                const double x1 = std::ceil(inside.maxX() - target.minX()), y1 = std::ceil(inside.maxY() - target.minY());
                part = kx::Rect(x0, y0, x1 - x0, y1 - y0);
            }
            kx::Rect drawn;
            const kx::Image picture = renderedImage(part, &drawn);
            if (!picture.isNull()) {
                const kx::Rect place = drawn.offsetBy(target.minX(), target.minY());
                context.drawImage(place, picture);
                // The lines' space, through the picture's pixels into this context's pixels.
                m_lineSpaceToDevice = kx::AffineTransform::concat(
                    kx::AffineTransform::concat(m_pictureLineSpace,
                                                kx::AffineTransform::makeTranslation(place.minX(), place.minY())
                                                    .scaled(1 / s, 1 / s)),
                    context.ctm());
            }
        }
    } else {
        const kx::Size size{m_renderImage.width() / s, m_renderImage.height() / s};
        const kx::Rect target = roundRectComponents(
            {rect.midX() - size.width / 2, rect.midY() - size.height / 2, size.width, size.height});
        context.drawImage(target, m_renderImage);
    }
    m_renderImage = kx::Image();
    context.restoreGState();
}

std::optional<std::vector<KXText::PlacedLine>> KXAdvancedText::placedLines() {
    if (isOutlineEnabled() || isGlowEnabled() || !isUsableScale(zoom() * m_fontScale))
        return std::nullopt;
    // Laid out by the layout the drawing sets the words with.
    kx::TextLayoutManager& manager = wordsLayout(layoutSize());
    const kx::AttributedString& text = textStorage().attributedString();
    std::vector<PlacedLine> lines;
    for (const kx::LineFragment& fragment : manager.lineFragments())
        lines.push_back({fragment.rect.united(fragment.usedRect), text.substring(fragment.characters)});
    return lines;
}

void KXAdvancedText::updateRenderImage(bool) {
    m_renderImage = image();
}

std::unique_ptr<kx::BitmapContext> KXAdvancedText::contextWithSize(kx::Size size) const {
    const double s = kx::mainScreenBackingScale();
    const double w = std::trunc(s * size.width), h = std::trunc(s * size.height);
    if (!(w >= 1) || !(h >= 1) || !(w * h <= double(kx::Image::maximumPixelCount)))
        return nullptr;
    auto context = std::make_unique<kx::BitmapContext>(int(w), int(h));
    if (!context->isValid())
        return nullptr;
    context->scale(s, s);
    return context;
}

kx::Image KXAdvancedText::image() {
    return renderedImage(std::nullopt, nullptr);
}

std::optional<kx::Size> KXAdvancedText::imageSize() {
    const std::optional<PictureGeometry> geometry = pictureGeometry();
    if (!geometry)
        return std::nullopt;
    return kx::Size(geometry->frame.size.width + 2 * geometry->room, geometry->frame.size.height + 2 * geometry->room);
}

std::optional<KXAdvancedText::PictureGeometry> KXAdvancedText::pictureGeometry() {
    KXShape* shape = ownerShape();
    if (!shape || isEmpty())
        return std::nullopt;
    kx::Rect F = shape->frameRect();
    if (F.isEmpty())
        return std::nullopt;
    F = roundRectComponents(F);
    F.origin = {0, 0};
    const double h = std::trunc(sampleLineHeight());
    const double o = isOutlineEnabled() ? h * (outlineWidth() / 100 * 0.6) : 0;
    double p = std::round(o);
    if (isGlowEnabled()) {
        // The glow's room grows with the drawn text, and always holds the blurred glow whole.
        const double k = zoom() * m_fontScale;
        const double drawnHeight = isUsableScale(k) ? h * k : h;
        p = std::round(std::max(drawnHeight * (glowRadius() / 100 * 0.6) + drawnHeight, o));
        if (isUsableScale(k))
            p = std::max(p, std::ceil(glowGeometry(*this, zoom()).reach()) + 1);
    }
    if (!std::isfinite(p) || p < 0)
        return std::nullopt;
    return PictureGeometry{F, h, p};
}

kx::Image KXAdvancedText::renderedImage(const std::optional<kx::Rect>& part, kx::Rect* drawn) {
    const std::optional<PictureGeometry> geometry = pictureGeometry();
    if (!geometry)
        return {};
    const kx::Rect& F = geometry->frame;
    const double h = geometry->lineHeight, p = geometry->room;
    const double d = halfBorderWidth();
    kx::Rect T = F.insetBy(d, d);
    kx::Rect area(0, 0, F.size.width + 2 * p, F.size.height + 2 * p);
    // A glow is blurred over the whole picture: a part of it would blur differently at its edges.
    if (part && !isGlowEnabled()) {
        area = part->intersected(area);
        if (area.isNull() || area.isEmpty())
            return {};
    }
    std::unique_ptr<kx::BitmapContext> bitmap = contextWithSize(area.size);
    if (!bitmap)
        return {};
    if (drawn)
        *drawn = area;
    bitmap->translate(-area.origin.x, -area.origin.y);
    bitmap->translate(p, p);
    bitmap->translate(T.origin.x, T.origin.y);
    T.origin = {0, 0};
    // Where drawTextStorage sets the lines, in the picture's pixels.
    const double k = zoom() * m_fontScale;
    m_pictureLineSpace = bitmap->ctm().translated(0, T.size.height).scaled(k, -k);
    bitmap->setAllowsAntialiasing(true);
    bitmap->setShouldAntialias(true);
    m_textDrawing = true;
    if (isGlowEnabled())
        drawGlowInContext(*bitmap, T.size);
    if (isOutlineEnabled())
        drawTextInContext(*bitmap, T, outlineWidth() / 100 * 0.6 * h,
                          nsColorFromRGBA(KXPackedRGBA(outlineColorValue())));
    if (!m_background || (m_background->fillType() == KXFillTypeColor && m_background->colorType() == KXColorTypeSolid))
        drawTextStorage(textStorage().attributedString(), *bitmap, T);
    else
        fillTextInContext(*bitmap, T);
    m_textDrawing = false;
    return bitmap->makeImage();
}

void KXAdvancedText::drawGlowInContext(kx::BitmapContext& context, kx::Size size) {
    if (!isUsableScale(zoom() * m_fontScale))
        return;
    const GlowGeometry glowShape = glowGeometry(*this, zoom());
    const kx::Color color = nsColorFromRGBA(KXPackedRGBA(glowColorValue()));
    const double g = glowShape.margin;
    if (!std::isfinite(g) || g < 0 || !std::isfinite(glowShape.strokeWidth))
        return;
    std::unique_ptr<kx::BitmapContext> glow = contextWithSize({size.width + 2 * g, size.height + 2 * g});
    if (!glow)
        return;
    glow->saveGState();
    glow->translate(g, g);
    drawTextInContext(*glow, {0, 0, size.width, size.height}, glowShape.strokeWidth, color);
    const kx::Image plain = glow->makeImage();
    glow->restoreGState();
    // The blur is measured in points; the glow bitmap has the backing scale's pixels to the point.
    const double s = kx::mainScreenBackingScale();
    const kx::Image blurred = kx::applyFilter(QStringLiteral("CIBoxBlur"), plain,
                                              {{QStringLiteral("inputRadius"), kx::Value(double(float(glowShape.blur * s)))}});
    if (blurred.isNull())
        return;
    const kx::Size extent{float(blurred.width() / s), float(blurred.height() / s)};
    context.drawImage({size.width / 2 - extent.width / 2, size.height / 2 - extent.height / 2, extent.width,
                       extent.height},
                      blurred);
}

void KXAdvancedText::drawTextInContext(kx::BitmapContext& context, const kx::Rect& rect, double strokeWidth,
                                       const kx::Color& strokeColor) {
    if (rect.isEmpty())
        return;
    kx::AttributedString text = textStorage().attributedString();
    kx::TextAttributes stroke;
    stroke.strokeWidth = double(float(strokeWidth));
    stroke.strokeColor = strokeColor;
    text.addAttributes({0, text.length()}, stroke);
    drawTextStorage(text, context, rect);
}

void KXAdvancedText::drawTextStorage(const kx::AttributedString& text, kx::BitmapContext& context,
                                     const kx::Rect& rect) {
    if (rect.isEmpty())
        return;
    const double k = zoom() * m_fontScale;
    if (!isUsableScale(k))
        return;
    context.saveGState();
    context.translate(0, rect.size.height);
    context.scale(k, -k);
    context.setLineJoin(kx::LineJoin::Round);
    // The lines are set in the page's geometry and only drawn at the zoom: `rect` places them, it does not
    // size them (its whole pixels would move line breaks from one zoom to the next).
    // The words are set in one container of that size: lines that do not fit it are not drawn, and the
    // words stay whole in the text.
    const kx::Size area = layoutSize();
    // The storage's own words are set by the kept layout; restyled words (an outline pass) by one of their own.
    std::unique_ptr<kx::TextLayoutManager> restyled;
    if (&text != &textStorage().attributedString())
        restyled = layOutWords(text, area);
    kx::TextLayoutManager& manager = restyled ? *restyled : wordsLayout(area);
    manager.drawBackground(context, 0, {0, 0});
    manager.drawGlyphs(context, 0, {0, 0});
    context.restoreGState();
    m_drawnLines.clear();
    for (const kx::LineFragment& fragment : manager.lineFragments())
        m_drawnLines.push_back({0, fragment.characters});
}

kx::Image KXAdvancedText::maskTextImageWithSize(kx::Size size) {
    const double s = kx::mainScreenBackingScale();
    const double w = std::trunc(s * size.width), h = std::trunc(s * size.height);
    if (!(w >= 1) || !(h >= 1) || !(w * h <= double(kx::Image::maximumPixelCount)))
        return {};
    // Coverage only: the mask lets paint through where the glyphs are, whatever their colour.
    kx::BitmapContext mask(int(w), int(h), kx::BitmapContext::Kind::AlphaOnly);
    if (!mask.isValid())
        return {};
    mask.scale(s, s);
    drawTextInContext(mask, {0, 0, size.width, size.height}, 0, kx::Color::srgb(0, 0, 0, 1));
    return mask.makeImage();
}

void KXAdvancedText::fillTextInContext(kx::BitmapContext& context, const kx::Rect& rect) {
    KXCanvas* canvas = ownerCanvas();
    if (!canvas || !m_background)
        return;
    context.saveGState();
    const kx::Image mask = maskTextImageWithSize(rect.size);
    if (mask.isNull()) {
        context.restoreGState();
        return;
    }
    context.clipToMask({0, 0, rect.size.width, rect.size.height}, mask);
    const double k = zoom() * m_fontScale;
    const double d = halfBorderWidth();
    const kx::Rect Q = kx::Rect(0, 0, rect.size.width, rect.size.height).insetBy(d, d);
    const kx::Size size = textSize();
    const double tw = size.width * k, th = size.height * k;
    double z = zoom();
    if (KXSize* pageSize = canvas->pageSize(); pageSize && pageSize->unit() != KXSizeUnitPixel)
        z = z * double(pageSize->dpi()) / 72;
    m_background->drawInContext(context, {Q.origin.x, rect.size.height - (th + Q.origin.y), tw, th}, z);
    context.restoreGState();
}

// ---- observation ----

void KXAdvancedText::addObserver(kx::KeyObserver* observer) {
    if (!observer)
        return;
    KXText::addObserver(observer);
    kx::Observable::addObserver(observer, kFontScaleKey);
    if (m_background)
        m_background->addObserver(observer);
}

void KXAdvancedText::removeObserver(kx::KeyObserver* observer) {
    if (!observer)
        return;
    KXText::removeObserver(observer);
    kx::Observable::removeObserver(observer, kFontScaleKey);
    if (m_background)
        m_background->removeObserver(observer);
}

const kx::PropertyTable& KXAdvancedText::propertyTable() const {
    using T = KXAdvancedText;
    const kx::PropertyTable& base = KXText::propertyTable();
    static const kx::PropertyTable table = [&base] {
        kx::PropertyTable t(&base);
        t.add(kFontScaleKey, &T::fontScale, &T::setFontScale);
        return t;
    }();
    return table;
}

// ---- archive ----

void KXAdvancedText::encodeWithCoder(kx::KeyedArchiver& coder) const {
    KXText::encodeWithCoder(coder);
    coder.encodeFloat(float(m_fontScale), kFontScaleKey);
    coder.encodeObject(m_background ? kx::Value(std::static_pointer_cast<kx::Object>(m_background)) : kx::Value(),
                       kBackgroundKey);
}

void KXAdvancedText::initWithCoder(kx::KeyedUnarchiver& coder) {
    KXText::initWithCoder(coder);
    setFontScale(coder.decodeFloat(kFontScaleKey));
    setBackground(coder.decodeObjectOfClass<KXBackground>(kBackgroundKey));
}
