/*
 * Keeps a shape's words in one text storage laid out by one layout manager across a list of
 * containers (the columns), each container paired with a text view at the same index that holds
 * the typing attributes. Edits to the storage reach textStorageDidProcessEditing through an edit
 * observer; that observer is registered again each time a layout manager is given the storage.
 * Vertical alignment, margins, outline and glow are announced to key observers through a shared
 * property table, and are written to and read from a keyed archive with the containers, column
 * infos and words. Undo steps register their own reverse on the owner canvas's undo manager, so
 * undoing and redoing alternate. Link hit-testing maps a canvas point through the zoom into a
 * column and reads the link attribute of the character under it.
 */
#include "model/text/text.h"

#include "images/color_utilities.h"
#include "images/geometry_utilities.h"
#include "model/canvas.h"
#include "model/column_info.h"
#include "model/graph_render.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/undo_manager.h"
#include "model/text/column_fit.h"

#include <algorithm>
#include <cmath>

namespace {
// These strings name the archive entries as well as the observed properties, so changing one stops
// files already written from being read back under it.
const QString kVerticalAlignmentKey = QStringLiteral("verticalAlignment");
const QString kTextMarginKey = QStringLiteral("textMargin");
const QString kTextMarginEnabledKey = QStringLiteral("textMarginEnabled");
const QString kOutlineEnabledKey = QStringLiteral("outlineEnabled");
const QString kOutlineWidthKey = QStringLiteral("outlineWidth");
const QString kOutlineColorValueKey = QStringLiteral("outlineColorValue");
const QString kGlowEnabledKey = QStringLiteral("glowEnabled");
const QString kGlowBlurKey = QStringLiteral("glowBlur");
const QString kGlowRadiusKey = QStringLiteral("glowRadius");
const QString kGlowColorValueKey = QStringLiteral("glowColorValue");
const QString kTextContainersKey = QStringLiteral("textContainers");
const QString kTextStringKey = QStringLiteral("textString");
const QString kColumnCountKey = QStringLiteral("columnCount");
const QString kColumnInfosKey = QStringLiteral("columnInfos");
const QString kEqualColumnWidthKey = QStringLiteral("equalColumnWidth");
// Written only for an empty text whose typing attributes were chosen; readers that do not know it leave it
// alone, and a text read without it has no typing attributes.
const QString kTypingAttributesKey = QStringLiteral("typingAttributes");

// The new container's size: large enough never to cut a line.
constexpr double kInitialContainerSide = 1000000;
// Columns a stored text may ask for; more are not laid out.
constexpr std::int64_t kMaxColumns = 64;

// A 32-bit packed colour widened with its sign, as the field holds it.
std::int64_t widenedRGBA(int red, int green, int blue, int alpha) {
    return std::int64_t(makeRGBA(red, green, blue, alpha));
}

// Only ASCII letters count, so a link whose first character is any other letter is treated as
// having no scheme.
bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Whether a link starts with a scheme of its own ("mailto:", "https:"). A bare address whose host is
// followed by a port ("localhost:3000/x", "shop.example.com:8080") looks like one to a URL parser, but
// what follows its colon is digits up to the path, the query, the fragment or the end.
bool linkNamesItsScheme(const QString& link) {
    // No colon (-1) or a colon at index 0 means no scheme. For "mailto:a@b", the colon is at 6 and
    // "mailto" passes the character test.
    const qsizetype colon = link.indexOf(u':');
    if (colon <= 0 || !isAsciiLetter(link[0]))
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = link[i];
        // The characters allowed after the first letter are those a URI scheme may use: letters,
        // digits, "+", "-" and ".".
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    qsizetype end = colon + 1;
    while (end < link.size() && isAsciiDigit(link[end]))
        ++end;
    const bool port = end > colon + 1 &&
                      (end == link.size() || link[end] == u'/' || link[end] == u'?' || link[end] == u'#');
    return !port;
}

}  // namespace

// Only the outline and glow colours are given values here, each as an opaque packed colour.
KXText::KXText()
    : m_outlineColorValue(widenedRGBA(113, 185, 255, 255)), m_glowColorValue(widenedRGBA(255, 206, 101, 255)) {}

KXText::~KXText() {
    // The edit observer's closure captures this, so it is removed before the text goes away while
    // the storage may live on.
    if (m_textStorage && m_storageObserver)
        m_textStorage->removeEditObserver(m_storageObserver);
}

// A rect counts as drawable only when it is at least 1 by 1 and its origin and size are finite. A
// rect 0.5 points wide is refused.
bool isDrawableTextRect(const kx::Rect& r) {
    return !r.isNull() && !r.isEmpty() && r.size.width >= 1 && r.size.height >= 1 && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && std::isfinite(r.origin.x) && std::isfinite(r.origin.y);
}

std::shared_ptr<KXText> KXText::initWithOwner(kx::ShapeFieldOwner* owner, const QString& string) {
    return makeWithOwner<KXText>(owner, string);
}

kx::TextAttributes KXText::defaultAttributes() {
    kx::TextAttributes a;
    // New words are 72-point Lucida Grande in opaque black, aligned left.
    a.font = kx::Font(QStringLiteral("LucidaGrande"), QStringLiteral("Lucida Grande"), QStringLiteral("Regular"), 72);
    a.foregroundColor = kx::Color::srgb(0, 0, 0, 1);
    kx::ParagraphStyle style;
    style.alignment = kx::TextAlignment::Left;
    style.lineBreakMode = 0;
    a.paragraphStyle = style;
    return a;
}

void KXText::initTextStorageWithString(const QString& string) {
    attachStorage(std::make_shared<kx::TextStorage>(kx::AttributedString(string, defaultAttributes())));
}

// The observer on the old storage is removed before the pointer is replaced, so the old storage
// never calls back into this text. observeStorageLast then replaces the observer added just above,
// which leaves one observer on the new storage.
void KXText::attachStorage(std::shared_ptr<kx::TextStorage> storage) {
    if (m_textStorage && m_storageObserver)
        m_textStorage->removeEditObserver(m_storageObserver);
    m_textStorage = std::move(storage);
    m_storageObserver = m_textStorage->addEditObserver([this](const kx::TextEdit&) { textStorageDidProcessEditing(); });
    if (m_layoutManager)
        m_layoutManager->setTextStorage(m_textStorage);
    observeStorageLast();
}

// Removing before adding keeps a single observer per text. It is called after every place that
// hands the storage to a layout manager, so the text's registration is always the newer one.
void KXText::observeStorageLast() {
    if (!m_textStorage)
        return;
    if (m_storageObserver)
        m_textStorage->removeEditObserver(m_storageObserver);
    m_storageObserver = m_textStorage->addEditObserver([this](const kx::TextEdit&) { textStorageDidProcessEditing(); });
}

// The new view's typing attributes come from the first character when there are words, else from
// the first existing view. With neither, the view keeps its own.
std::unique_ptr<KXTextView> KXText::makeView(const kx::Rect& frame, std::shared_ptr<KXTextContainer> container) {
    auto view = std::make_unique<KXTextView>(frame, std::move(container));
    view->setOwner(this);
    // A new column of an empty text takes the typing attributes of the others.
    if (m_textStorage && m_textStorage->length() > 0)
        view->setTypingAttributes(m_textStorage->attributedString().attributesAt(0));
    else if (!m_textViews.empty())
        view->setTypingAttributes(typingAttributes());
    return view;
}

// Rebuilds a single column from scratch: one container 1,000,000 points on each side, and a view
// framed as the owner's rounded frame moved to the origin (an empty rect when there is no owner
// shape).
void KXText::initTextContainers() {
    m_textContainers.clear();
    m_textViews.clear();
    auto container = KXTextContainer::initWithContainerSize({kInitialContainerSide, kInitialContainerSide});
    m_layoutManager = std::make_unique<kx::TextLayoutManager>();
    m_layoutManager->addTextContainer(container);
    m_layoutManager->setTextStorage(m_textStorage);
    observeStorageLast();
    m_textContainers.push_back(container);
    kx::Rect frame;
    if (KXShape* shape = ownerShape())
        frame = roundRectComponents(shape->frameRect());
    frame.origin = {0, 0};
    m_textViews.push_back(makeView(frame, container));
}

// One column spanning the whole text area, with no gutter.
void KXText::initColumnInfo() {
    m_columnCount = 1;
    m_columnInfos = {KXColumnInfo::columnInfoWithWidth(1, 0)};
}

// Null infos are dropped and an empty list becomes one full-width column. The column count follows
// the list's size; ensureColumns only adds containers, so containers beyond the new count stay.
void KXText::setColumnInfos(std::vector<std::shared_ptr<KXColumnInfo>> infos) {
    std::erase(infos, nullptr);
    if (infos.empty())
        infos.push_back(KXColumnInfo::columnInfoWithWidth(1, 0));
    m_columnInfos = std::move(infos);
    m_columnCount = std::int64_t(m_columnInfos.size());
    ensureColumns();
}

// The layout manager is made on demand. The count is clamped to 0…64: a stored count of 100 gives
// 64 containers, and a negative one adds none. Views are then added until there is one per
// container, each with an empty frame.
void KXText::ensureColumns() {
    if (!m_layoutManager) {
        m_layoutManager = std::make_unique<kx::TextLayoutManager>();
        m_layoutManager->setTextStorage(m_textStorage);
        observeStorageLast();
    }
    const std::size_t wanted = std::size_t(std::clamp<std::int64_t>(m_columnCount, 0, kMaxColumns));
    while (m_textContainers.size() < wanted) {
        auto container = KXTextContainer::initWithContainerSize({kInitialContainerSide, kInitialContainerSide});
        m_layoutManager->addTextContainer(container);
        m_textContainers.push_back(container);
    }
    while (m_textViews.size() < m_textContainers.size())
        m_textViews.push_back(makeView({}, m_textContainers[m_textViews.size()]));
}

// The column must be a valid index into m_textContainers, because it is not checked. The answer is
// -1 without a layout manager.
int KXText::containerIndex(int column) const {
    return m_layoutManager ? m_layoutManager->indexOfTextContainer(m_textContainers[std::size_t(column)].get()) : -1;
}

// A missing storage is made here, empty, so callers always get a storage to work on.
kx::TextStorage& KXText::textStorage() {
    if (!m_textStorage)
        attachStorage(std::make_shared<kx::TextStorage>());
    return *m_textStorage;
}

bool KXText::isEmpty() const {
    return !m_textStorage || m_textStorage->string().isEmpty();
}

// The selection is always the whole text, or {KXTextNotFound, 0} when the text is empty.
kx::TextRange KXText::selectedRange() const {
    if (isEmpty())
        return {KXTextNotFound, 0};
    return {0, m_textStorage->length()};
}

// The first character's attributes stand for the whole text; an empty text answers its typing
// attributes.
kx::TextAttributes KXText::currentAttributes() const {
    if (isEmpty())
        return typingAttributes();
    return m_textStorage->attributedString().attributesAt(0);
}

// The first view speaks for all views; with no views the answer is default-constructed attributes.
kx::TextAttributes KXText::typingAttributes() const {
    return m_textViews.empty() ? kx::TextAttributes() : m_textViews.front()->typingAttributes();
}

// Only views whose attributes differ are set again.
void KXText::setTypingAttributes(const kx::TextAttributes& attributes) {
    for (const auto& view : m_textViews)
        if (!(view->typingAttributes() == attributes))
            view->setTypingAttributes(attributes);
}

// The undo step registers the reverse change with the attributes that were in force before. The
// weak pointer keeps the closure from holding the text alive, and the closure does nothing once
// the text is gone. Without a canvas the change is applied with no undo step.
void KXText::undoTypingAttributes(const kx::TextAttributes& attributes) {
    const kx::TextAttributes before = typingAttributes();
    setTypingAttributes(attributes);
    KXCanvas* canvas = ownerCanvas();
    if (!canvas)
        return;
    std::weak_ptr<kx::Object> weak = weak_from_this();
    canvas->undoManager().registerUndo(this, [weak, before] {
        if (auto self = std::dynamic_pointer_cast<KXText>(weak.lock()))
            self->undoTypingAttributes(before);
    });
}

// The width of one "M" in the current attributes.
double KXText::singleFontWidth() const {
    return kx::measureString(QStringLiteral("M"), currentAttributes()).width;
}

// ---- owner ----

KXShape* KXText::ownerShape() const {
    // An owner that is not a shape gives null, and then the canvas, the zoom (0), the wrap and the
    // link lookup all come out empty.
    return dynamic_cast<KXShape*>(owner());
}

KXCanvas* KXText::ownerCanvas() const {
    KXShape* shape = ownerShape();
    return shape ? shape->canvas() : nullptr;
}

double KXText::zoom() const {
    KXCanvas* canvas = ownerCanvas();
    return canvas ? canvas->zoomValue() : 0;
}

// ---- settings ----

void KXText::setVerticalAlignment(std::uint64_t alignment) {
    // Setting the same value sends no change notice and lays nothing out again.
    if (alignment == m_verticalAlignment)
        return;
    const std::uint64_t old = m_verticalAlignment;
    m_verticalAlignment = alignment;
    didChangeValue(kVerticalAlignmentKey, kx::Value(std::int64_t(old)), kx::Value(std::int64_t(alignment)));
    relayoutText();
    setNeedsDisplay();
}

// Codes 0 to 4 are taken and anything else is ignored. The alignment is written into every
// character and every view's typing attributes, so words typed later align the same way; the other
// paragraph-style fields are kept.
void KXText::setParagraphAlignment(std::int32_t alignment) {
    if (alignment < 0 || alignment > 4)
        return;  // not an alignment code
    const auto code = kx::TextAlignment(alignment);
    const auto align = [code](kx::TextAttributes& attributes) {
        kx::ParagraphStyle style = attributes.paragraphStyle.value_or(kx::ParagraphStyle());
        style.alignment = code;
        attributes.paragraphStyle = style;
    };
    kx::TextStorage& storage = textStorage();
    if (storage.length() > 0)
        storage.modifyAttributes(kx::TextRange{0, storage.length()}, align);
    for (const auto& view : m_textViews) {
        kx::TextAttributes typing = view->typingAttributes();
        align(typing);
        view->setTypingAttributes(typing);
    }
    relayoutText();
    setNeedsDisplay();
}

void KXText::setTextMarginEnabled(bool enabled) { setProperty(kTextMarginEnabledKey, m_textMarginEnabled, enabled); }
void KXText::setTextMargin(double margin) { setProperty(kTextMarginKey, m_textMargin, margin); }
void KXText::setOutlineEnabled(bool enabled) { setProperty(kOutlineEnabledKey, m_outlineEnabled, enabled); }
void KXText::setOutlineWidth(double width) { setProperty(kOutlineWidthKey, m_outlineWidth, width); }
void KXText::setOutlineColorValue(std::int64_t value) { setProperty(kOutlineColorValueKey, m_outlineColorValue, value); }
void KXText::setGlowEnabled(bool enabled) { setProperty(kGlowEnabledKey, m_glowEnabled, enabled); }
void KXText::setGlowBlur(double blur) { setProperty(kGlowBlurKey, m_glowBlur, blur); }
void KXText::setGlowRadius(double radius) { setProperty(kGlowRadiusKey, m_glowRadius, radius); }
void KXText::setGlowColorValue(std::int64_t value) { setProperty(kGlowColorValueKey, m_glowColorValue, value); }

// Display requests made while the text is drawing itself are dropped.
void KXText::setNeedsDisplay() {
    if (!m_textDrawing)
        KXShapeField::setNeedsDisplay();
}

void KXText::textStorageDidProcessEditing() {
    // The typing attributes follow the words, so that what is typed after every word was deleted takes
    // the style the words had.
    if (m_textStorage && m_textStorage->length() > 0)
        setTypingAttributes(m_textStorage->attributedString().attributesAt(0));
    // Edits made during drawing only update the typing attributes; they neither ask for display
    // nor post the notification.
    if (m_textDrawing)
        return;
    // The owner's drawing may redraw only the lines the edit changed.
    m_reportingWordsEdit = true;
    setNeedsDisplay();
    m_reportingWordsEdit = false;
    // The notification is posted after the flag is cleared, so observers of it see an ordinary
    // state.
    kx::NotificationCenter::defaultCenter().post(kx::kTextStorageDidProcessEditingNotification, this);
}

// ---- wrap ----

std::vector<KXGraph*> KXText::wrapGraphs() const {
    // Only the first column's wrap objects are reported.
    std::vector<KXGraph*> graphs;
    if (!m_textContainers.empty())
        for (const std::shared_ptr<KXGraph>& g : m_textContainers.front()->wrapObjects())
            graphs.push_back(g.get());
    return graphs;
}

// A wrap object is removed when it is the graph or lies inside it through its chain of groups.
// Containers holding no such object are not touched at all.
void KXText::forgetWrapGraph(const KXGraph* graph) {
    const auto inside = [graph](const KXGraph* wrapped) {
        for (; wrapped; wrapped = wrapped->group())
            if (wrapped == graph)
                return true;
        return false;
    };
    for (const auto& container : m_textContainers) {
        const auto& objects = container->wrapObjects();
        if (std::none_of(objects.begin(), objects.end(), [&](const auto& object) { return inside(object.get()); }))
            continue;
        std::vector<std::shared_ptr<KXGraph>> kept;
        for (const auto& object : objects)
            if (!inside(object.get()))
                kept.push_back(object);
        container->setWrapObjects(std::move(kept));
    }
}

// The canvas comes from the owner shape, so a non-null canvas means shape is non-null too. When
// nothing intersects and nothing was wrapped, there is neither a change nor a redraw.
void KXText::updateWrapRect() {
    KXShape* shape = ownerShape();
    KXCanvas* canvas = ownerCanvas();
    if (!canvas || m_textContainers.empty())
        return;
    KXCanvas::GraphList found = canvas->graphsIntersectWithGraph(shape);
    if (found.empty() && m_textContainers.front()->wrapObjects().empty())
        return;
    m_textContainers.front()->setWrapObjects(std::move(found));
    if (KXGraphRender* render = shape->render())
        render->setNeedsDisplayGraph(shape);
}

// ---- links ----

std::optional<QUrl> KXText::linkStringAtPoint(const kx::Point& point) {
    KXShape* shape = ownerShape();
    KXCanvas* canvas = ownerCanvas();
    const double z = zoom();
    if (!shape || !canvas || !(z > 0) || !std::isfinite(z) || m_textContainers.empty() || !m_layoutManager)
        return std::nullopt;
    kx::Point p = point;
    // The point is moved up and left by half the border. A typed stroke measures its width against
    // the smaller side of the preview; a plain stroke scales its width by the zoom.
    if (shape->isStrokeEnabled() && shape->stroke()) {
        const KXStroke& stroke = *shape->stroke();
        const kx::Size preview = canvas->previewSize();
        const double width = stroke.type() != 0
                                 ? stroke.borderWidthWithReference(std::min(preview.width, preview.height), 1)
                                 : stroke.width() * z;
        if (std::isfinite(width)) {
            p.x -= width / 2;
            p.y -= width / 2;
        }
    }
    // Canvas points become text units by dividing by the zoom, and y is measured from the point
    // the text is drawn at.
    double y = p.y / z - m_textDrawPoint.y;
    double x = p.x / z;
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    // Columns sit side by side, so x is made relative to each column by subtracting the widths
    // before it. With columns 200 and 300 wide and x = 250, column 0 misses, and column 1 is
    // tested at x = 50. Each width is capped at its container's width.
    double previousWidth = 0;
    const kx::AttributedString& text = textStorage().attributedString();
    for (std::size_t i = 0; i < m_textContainers.size(); ++i) {
        const int index = containerIndex(int(i));
        if (index < 0)
            continue;
        kx::Rect b = m_layoutManager->boundingRect({0, text.length()}, index);
        b.size.width = std::min(b.size.width, m_textContainers[i]->size().width);
        x -= previousWidth;
        previousWidth = b.size.width;
        if (!b.contains(kx::Point(x, y)))
            continue;
        // Points inside the bounding rect but over no character, such as the end of a short line,
        // are skipped.
        if (m_layoutManager->characterRangeInRect({x, y, 1, 1}, index).length == 0)
            continue;
        const qsizetype c = m_layoutManager->characterIndexAt({x, y}, index);
        if (c < 0 || c >= text.length())
            continue;
        const std::optional<QString>& link = text.attributesAt(c).link;
        if (!link || link->isEmpty())
            continue;
        // A link is either a web address without a scheme, which gets one, or an address with its own
        // scheme, which is kept (putting the plain web scheme in front of it would break it).
        QString address = *link;
        static const QString kScheme = QStringLiteral("http://");
        if (!address.contains(kScheme) && !linkNamesItsScheme(address))
            address.prepend(kScheme);
        const QUrl url(address, QUrl::StrictMode);
        // Strict parsing refuses malformed addresses, and a URL with neither host nor path is not
        // treated as a link.
        if (!url.isValid() || (url.host().isEmpty() && url.path().isEmpty()))
            continue;
        return url;
    }
    return std::nullopt;
}

// ---- undo ----

void KXText::undoString(const kx::AttributedString& text, const kx::AttributedString& redo) {
    // The undo step swaps the two texts, so undoing restores `redo` and registers a step that
    // brings `text` back.
    textStorage().setAttributedString(text);
    KXCanvas* canvas = ownerCanvas();
    if (!canvas)
        return;
    std::weak_ptr<kx::Object> weak = weak_from_this();
    canvas->undoManager().registerUndo(this, [weak, redo, text] {
        if (auto self = std::dynamic_pointer_cast<KXText>(weak.lock()))
            self->undoString(redo, text);
    });
}

// Replacing range {2, 3} with "ab" keeps the 3 old characters and registers {2, 2}, so undo puts
// those 3 back where the 2 new ones stand.
void KXText::undoReplacement(kx::TextRange range, const kx::AttributedString& text) {
    kx::TextStorage& storage = textStorage();
    const kx::AttributedString replaced = storage.attributedString().substring(range);
    storage.replaceCharacters(range, text);
    KXCanvas* canvas = ownerCanvas();
    if (!canvas)
        return;
    std::weak_ptr<kx::Object> weak = weak_from_this();
    const kx::TextRange back{range.location, text.length()};
    canvas->undoManager().registerUndo(this, [weak, back, replaced] {
        if (auto self = std::dynamic_pointer_cast<KXText>(weak.lock()))
            self->undoReplacement(back, replaced);
    });
}

// ---- observation ----

QStringList KXText::announcedKeys() const {
    // Only these settings are announced to key observers; the words, the columns and the
    // containers are not.
    return {kVerticalAlignmentKey, kTextMarginKey,    kTextMarginEnabledKey, kOutlineEnabledKey,
            kOutlineWidthKey,      kOutlineColorValueKey, kGlowEnabledKey,   kGlowBlurKey,
            kGlowRadiusKey,        kGlowColorValueKey};
}

void KXText::addObserver(kx::KeyObserver* observer) {
    if (!observer)
        return;
    // The qualified call uses this class's list of keys even when it runs for a subclass.
    for (const QString& key : KXText::announcedKeys())
        kx::Observable::addObserver(observer, key);
}

void KXText::removeObserver(kx::KeyObserver* observer) {
    if (!observer)
        return;
    for (const QString& key : KXText::announcedKeys())
        kx::Observable::removeObserver(observer, key);
}

const kx::PropertyTable& KXText::propertyTable() const {
    using T = KXText;
    // Built once, on the first call, and shared by every text. The vertical alignment is stored
    // unsigned but exposed as a signed integer value.
    static const kx::PropertyTable table = [] {
        kx::PropertyTable t;
        t.add<T>(
            kVerticalAlignmentKey, [](const T& text) { return kx::Value(std::int64_t(text.verticalAlignment())); },
            [](T& text, const kx::Value& v) { text.setVerticalAlignment(std::uint64_t(v.toInteger())); });
        t.add(kTextMarginKey, &T::textMargin, &T::setTextMargin);
        t.add(kTextMarginEnabledKey, &T::isTextMarginEnabled, &T::setTextMarginEnabled);
        t.add(kOutlineEnabledKey, &T::isOutlineEnabled, &T::setOutlineEnabled);
        t.add(kOutlineWidthKey, &T::outlineWidth, &T::setOutlineWidth);
        t.add(kOutlineColorValueKey, &T::outlineColorValue, &T::setOutlineColorValue);
        t.add(kGlowEnabledKey, &T::isGlowEnabled, &T::setGlowEnabled);
        t.add(kGlowBlurKey, &T::glowBlur, &T::setGlowBlur);
        t.add(kGlowRadiusKey, &T::glowRadius, &T::setGlowRadius);
        t.add(kGlowColorValueKey, &T::glowColorValue, &T::setGlowColorValue);
        return t;
    }();
    return table;
}

// ---- archive ----

void KXText::encodeWithCoder(kx::KeyedArchiver& coder) const {
    // A text without storage still writes an empty storage, so the key is always present when the
    // archive is read back.
    kx::ValueArray containers;
    for (const std::shared_ptr<KXTextContainer>& c : m_textContainers)
        containers.push_back(kx::Value(std::static_pointer_cast<kx::Object>(c)));
    coder.encodeObject(kx::Value(containers), kTextContainersKey);
    if (m_textStorage)
        coder.encodeObject(*m_textStorage, kTextStringKey);
    else
        coder.encodeObject(kx::TextStorage(), kTextStringKey);
    coder.encodeInteger(m_columnCount, kColumnCountKey);
    kx::ValueArray infos;
    for (const std::shared_ptr<KXColumnInfo>& info : m_columnInfos)
        infos.push_back(kx::Value(std::static_pointer_cast<kx::Object>(info)));
    coder.encodeObject(kx::Value(infos), kColumnInfosKey);
    coder.encodeInteger(std::int64_t(m_verticalAlignment), kVerticalAlignmentKey);
    coder.encodeBool(m_equalColumnWidth, kEqualColumnWidthKey);
    coder.encodeBool(m_outlineEnabled, kOutlineEnabledKey);
    // Outline width and margin are written in single precision, so a reread value may differ
    // slightly from what was set.
    coder.encodeFloat(float(m_outlineWidth), kOutlineWidthKey);
    coder.encodeInt64(m_outlineColorValue, kOutlineColorValueKey);
    coder.encodeBool(m_glowEnabled, kGlowEnabledKey);
    // Blur and radius are written as whole numbers, truncated toward zero after clamping to ±1e15;
    // a value that is not finite is written as 0. For example, 3.7 is written as 3 and -2.5 as -2.
    coder.encodeInteger(std::isfinite(m_glowBlur) ? std::int64_t(std::trunc(std::clamp(m_glowBlur, -1e15, 1e15))) : 0,
                        kGlowBlurKey);
    coder.encodeInteger(
        std::isfinite(m_glowRadius) ? std::int64_t(std::trunc(std::clamp(m_glowRadius, -1e15, 1e15))) : 0,
        kGlowRadiusKey);
    coder.encodeInt64(m_glowColorValue, kGlowColorValueKey);
    coder.encodeBool(m_textMarginEnabled, kTextMarginEnabledKey);
    coder.encodeFloat(float(m_textMargin), kTextMarginKey);
    // An empty text keeps the style chosen for the words typed into it.
    if (isEmpty()) {
        const kx::TextAttributes typing = typingAttributes();
        // Default typing attributes are not written, because reading an archive without the key
        // gives the same result.
        if (!(typing == kx::TextAttributes()))
            kx::encodeTextAttributes(coder, typing, kTypingAttributesKey);
    }
}

void KXText::initWithCoder(kx::KeyedUnarchiver& coder) {
    // The column info is reset first, so an empty stored list leaves one full-width column.
    initColumnInfo();
    m_naturalSize = kx::Size();
    std::vector<std::shared_ptr<KXTextContainer>> containers;
    const kx::Value storedContainers = coder.decodeObjectOfType(kTextContainersKey, kx::Value::Type::Array);
    for (const kx::Value& item : storedContainers.toArray()) {
        auto container = item.objectAs<KXTextContainer>();
        // A single wrong element fails the whole read and returns before the storage, the
        // containers or the settings change.
        if (!container) {
            coder.failWithError(QStringLiteral("a text field's containers must be text containers"));
            return;
        }
        containers.push_back(std::move(container));
    }
    auto storage = coder.decodeObjectOfClass<kx::TextStorage>(kTextStringKey);
    // The count is taken as stored; ensureColumns later clamps it to 64 and adds any missing
    // containers.
    m_columnCount = coder.decodeInteger(kColumnCountKey);
    std::vector<std::shared_ptr<KXColumnInfo>> infos;
    const kx::Value storedInfos = coder.decodeObjectOfType(kColumnInfosKey, kx::Value::Type::Array);
    for (const kx::Value& item : storedInfos.toArray()) {
        auto info = item.objectAs<KXColumnInfo>();
        if (!info) {
            coder.failWithError(QStringLiteral("a text field's column infos must be column infos"));
            return;
        }
        infos.push_back(std::move(info));
    }
    // Stored widths and gutters that add up to more than the text area would draw text outside the field.
    if (!infos.empty())
        m_columnInfos = columnInfosFittingTheArea(infos);
    m_verticalAlignment = std::uint64_t(coder.decodeInt32(kVerticalAlignmentKey));
    m_equalColumnWidth = coder.decodeBool(kEqualColumnWidthKey);
    m_outlineEnabled = coder.decodeBool(kOutlineEnabledKey);
    // Outline width and margin fall back to 30 and 5 when the stored value is not finite.
    m_outlineWidth = kx::finiteOr(coder.decodeFloat(kOutlineWidthKey), 30.0);
    m_outlineColorValue = coder.decodeInt64(kOutlineColorValueKey);
    m_glowEnabled = coder.decodeBool(kGlowEnabledKey);
    m_glowBlur = double(coder.decodeInteger(kGlowBlurKey));
    m_glowRadius = double(coder.decodeInteger(kGlowRadiusKey));
    m_glowColorValue = coder.decodeInt64(kGlowColorValueKey);
    m_textMarginEnabled = coder.decodeBool(kTextMarginEnabledKey);
    m_textMargin = kx::finiteOr(coder.decodeFloat(kTextMarginKey), 5.0);
    const std::optional<kx::TextAttributes> typing = kx::decodeTextAttributes(coder, kTypingAttributesKey);
    // Any failure during the reads above leaves the existing storage, layout and containers as
    // they were.
    if (coder.failed())
        return;

    // The text gets a new storage built from the decoded words, not the decoded storage object
    // itself.
    attachStorage(std::make_shared<kx::TextStorage>(storage ? storage->attributedString() : kx::AttributedString()));
    // A new layout manager takes the containers in their stored order; each gets a view at the
    // same index.
    m_layoutManager = std::make_unique<kx::TextLayoutManager>();
    m_textContainers.clear();
    m_textViews.clear();
    for (std::shared_ptr<KXTextContainer>& container : containers) {
        // A container listed twice would be laid out twice over; the second listing gets its own copy.
        if (m_layoutManager->indexOfTextContainer(container.get()) >= 0)
            container = std::make_shared<KXTextContainer>(container->size());
        m_layoutManager->addTextContainer(container);
        m_textContainers.push_back(container);
        m_textViews.push_back(makeView({}, container));
    }
    // The storage is given to the layout manager only after every container is added, then the
    // edit observer is registered again after it.
    m_layoutManager->setTextStorage(m_textStorage);
    observeStorageLast();
    ensureColumns();
    // A text that has words types in the style of its first character, whatever was stored.
    if (typing && isEmpty())
        setTypingAttributes(*typing);
}
