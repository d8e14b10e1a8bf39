/*
 * Holds the settings of a calendar graph: the first weekday, the weekday and month names, the
 * year, which months to show and how, gaps, alignments and ten colours. The constructor takes its
 * defaults from the current locale and date. Most settings go through setProperty under keys that
 * announcedKeys and addObserver list. Colours go through replaceColor, which registers an undo
 * step when the calendar sits on a canvas and then asks for a redraw. encodeWithCoder writes every
 * setting under a key after the graph's own values, and initWithCoder reads them back, keeping the
 * defaults where a value is out of range.
 */
#include "model/calendar.h"

#include "images/color_utilities.h"
#include "model/calendar_names.h"
#include "model/canvas.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <QCoreApplication>
#include <QDate>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLocale>

namespace {
// One string names a property in the property table, in observer registration and in the archive,
// so renaming a key changes all three at once.
const QString kFontNameKey = QStringLiteral("fontName");
const QString kHasBackgroundKey = QStringLiteral("hasBackground");
const QString kYearKey = QStringLiteral("year");
const QString kFirstMonthKey = QStringLiteral("firstMonth");
const QString kMonthCountKey = QStringLiteral("monthCount");
const QString kIsShowYearKey = QStringLiteral("isShowYear");
const QString kYearAlignmentKey = QStringLiteral("yearAlignment");
const QString kMonthGapKey = QStringLiteral("monthGap");
const QString kMonthAlignmentKey = QStringLiteral("monthAlignment");
const QString kDayGapKey = QStringLiteral("dayGap");
const QString kHasWeekdayKey = QStringLiteral("hasWeekday");
const QString kHasAdjacentDayKey = QStringLiteral("hasAdjacentDay");
const QString kFirstWeekdayKey = QStringLiteral("firstWeekday");
const QString kWeekdaysKey = QStringLiteral("weekdays");
const QString kMonthsKey = QStringLiteral("months");

// Minimum sizes of the name lists: shorter lists are refused by the setters and by decoding, while
// longer ones are kept whole.
constexpr int kWeekdayCount = 7;
constexpr int kMonthCount = 12;

// The announced calendar keys, in announcing order.
const QStringList& calendarKeys() {
    // Twelve keys: firstWeekday, weekdays and months are left out, so observers registered through
    // addObserver are not subscribed to them. The list is built on the first call, after the key
    // constants above it have been initialised.
    static const QStringList keys{kFontNameKey,      kHasBackgroundKey,  kYearKey,       kFirstMonthKey,
                                  kMonthCountKey,    kIsShowYearKey,     kYearAlignmentKey, kMonthGapKey,
                                  kMonthAlignmentKey, kDayGapKey,        kHasWeekdayKey, kHasAdjacentDayKey};
    return keys;
}

// Weekday indices use the numbering of weekdayOfDay, 0 for Sunday to 6 for Saturday, and index the
// weekday name list.
bool isValidWeekday(std::int64_t weekday) {
    return weekday >= 0 && weekday <= 6;
}

// Checks both a month number and a month count, since each must lie in 1 to 12.
bool isValidMonth(std::int64_t month) {
    return month >= 1 && month <= 12;
}

// The family that the text system gives for a 12-point "Lucida Grande". Fonts can only be resolved in a
// graphical application; elsewhere the requested family is kept.
QString defaultFontFamily() {
    const QString requested = QStringLiteral("Lucida Grande");
    // qobject_cast yields null when there is no application object or it is only a
    // QCoreApplication.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return requested;
    return QFontInfo(QFont(requested, 12)).family();
}

// The strings of an archived name list, or nothing when it is not a list of at least `count` strings.
std::optional<QStringList> nameList(const kx::Value& value, int count) {
    // For example, seven strings followed by a number give nothing, while eight strings are all
    // returned.
    if (value.type() != kx::Value::Type::Array)
        return std::nullopt;
    const kx::ValueArray& items = value.toArray();
    if (items.size() < std::size_t(count))
        return std::nullopt;
    QStringList names;
    for (const kx::Value& item : items) {
        if (item.type() != kx::Value::Type::String)
            return std::nullopt;
        names << item.toString();
    }
    return names;
}

kx::ValueArray valueArray(const QStringList& names) {
    kx::ValueArray items;
    for (const QString& name : names)
        items.push_back(kx::Value(name));
    return items;
}

// Performs no count check itself; setWeekdays and setMonths refuse lists that are too short.
QStringList stringList(const kx::Value& value) {
    QStringList names;
    for (const kx::Value& item : value.toArray())
        names << item.toString();
    return names;
}
}  // namespace

KXCalendar::KXCalendar() {
    // One locale supplies both the first weekday and the names, so the column order and the labels
    // agree.
    const QLocale locale;
    m_firstWeekday = calendarFirstWeekday(locale);
    m_year = QDate::currentDate().year();
    m_yearColor = createSRGBColor(0, 0, 0, 1);
    m_monthColor = createSRGBColor(0, 0, 0, 1);
    m_dayColor = createSRGBColor(0, 0, 0, 1);
    m_dayBKColor = createSRGBColor(0, 0, 0, 0.1);
    m_weekendColor = createSRGBColor(0, 0, 0, 1);
    m_weekendBKColor = createSRGBColor(0, 0, 0, 0.2);
    m_weekdayColor = createSRGBColor(0, 0, 0, 1);
    m_weekdayBKColor = createSRGBColor(0, 0, 0, 0.02);
    m_adjDayColor = createSRGBColor(0.2, 0.2, 0.2, 1);
    m_adjDayBKColor = createSRGBColor(0, 0, 0, 0.05);
    m_weekdays = calendarWeekdayNames(locale);
    m_months = calendarMonthNames(locale);
    m_fontName = defaultFontFamily();
    // New calendars start with their border drawn.
    setStrokeEnabled(true);
}

KXCalendar::~KXCalendar() = default;

std::shared_ptr<KXCalendar> KXCalendar::calendarWithRelativeRect(const kx::Rect& rect) {
    // make_shared gives the calendar the shared ownership that replaceColor's
    // weak_from_this().lock() needs to keep it alive for undo.
    auto calendar = std::make_shared<KXCalendar>();
    calendar->setRelativeRect(rect);
    return calendar;
}

// ---- observation ----

QStringList KXCalendar::announcedKeys() const {
    // The graph's keys come first, followed by the calendar keys in the order calendarKeys lists
    // them.
    return KXGraph::announcedKeys() + calendarKeys();
}

void KXCalendar::addObserver(kx::KeyObserver* observer) {
    // The base call covers the graph's keys; each calendar key is then registered one by one on
    // the same observer.
    KXGraph::addObserver(observer);
    for (const QString& key : calendarKeys())
        kx::Observable::addObserver(observer, key);
}

void KXCalendar::removeObserver(kx::KeyObserver* observer) {
    KXGraph::removeObserver(observer);
    for (const QString& key : calendarKeys())
        kx::Observable::removeObserver(observer, key);
}

const kx::PropertyTable& KXCalendar::propertyTable() const {
    // Built once, on the first call, and shared by every calendar; the graph's table is passed
    // when it is constructed.
    static const kx::PropertyTable table = [this] {
        kx::PropertyTable t(&KXGraph::propertyTable());
        t.add(kFontNameKey, &KXCalendar::fontName, &KXCalendar::setFontName);
        t.add(kHasBackgroundKey, &KXCalendar::hasBackground, &KXCalendar::setHasBackground);
        t.add(kYearKey, &KXCalendar::year, &KXCalendar::setYear);
        t.add(kFirstMonthKey, &KXCalendar::firstMonth, &KXCalendar::setFirstMonth);
        t.add(kMonthCountKey, &KXCalendar::monthCount, &KXCalendar::setMonthCount);
        t.add(kIsShowYearKey, &KXCalendar::isShowYear, &KXCalendar::setIsShowYear);
        t.add(kYearAlignmentKey, &KXCalendar::yearAlignment, &KXCalendar::setYearAlignment);
        t.add(kMonthGapKey, &KXCalendar::monthGap, &KXCalendar::setMonthGap);
        t.add(kMonthAlignmentKey, &KXCalendar::monthAlignment, &KXCalendar::setMonthAlignment);
        t.add(kDayGapKey, &KXCalendar::dayGap, &KXCalendar::setDayGap);
        t.add(kHasWeekdayKey, &KXCalendar::hasWeekday, &KXCalendar::setHasWeekday);
        t.add(kHasAdjacentDayKey, &KXCalendar::hasAdjacentDay, &KXCalendar::setHasAdjacentDay);
        t.add(kFirstWeekdayKey, &KXCalendar::firstWeekday, &KXCalendar::setFirstWeekday);
        // Name lists are carried as arrays of string values; on the way in, setWeekdays and
        // setMonths drop lists shorter than 7 or 12.
        t.add<KXCalendar>(
            kWeekdaysKey, [](const KXCalendar& c) { return kx::Value(valueArray(c.weekdays())); },
            [](KXCalendar& c, const kx::Value& v) { c.setWeekdays(stringList(v)); });
        t.add<KXCalendar>(
            kMonthsKey, [](const KXCalendar& c) { return kx::Value(valueArray(c.months())); },
            [](KXCalendar& c, const kx::Value& v) { c.setMonths(stringList(v)); });
        return t;
    }();
    return table;
}

// ---- settings ----

void KXCalendar::setFirstWeekday(std::int32_t weekday) {
    // An out-of-range weekday is ignored, and a valid one is assigned directly rather than through
    // setProperty.
    if (isValidWeekday(weekday))
        m_firstWeekday = weekday;
}

void KXCalendar::setWeekdays(const QStringList& weekdays) {
    if (weekdays.size() >= kWeekdayCount)
        m_weekdays = weekdays;
}

void KXCalendar::setMonths(const QStringList& months) {
    if (months.size() >= kMonthCount)
        m_months = months;
}

// Plain settings hand setProperty their key, field and new value, so the change is made under the
// same key that addObserver subscribed.
void KXCalendar::setFontName(const QString& name) {
    setProperty(kFontNameKey, m_fontName, name);
}

void KXCalendar::setHasBackground(bool has) {
    setProperty(kHasBackgroundKey, m_hasBackground, has);
}

void KXCalendar::setYear(std::int32_t year) {
    setProperty(kYearKey, m_year, year);
}

void KXCalendar::setFirstMonth(std::int32_t month) {
    // A rejected month leaves the current one untouched. With a count of up to 12, the last month
    // shown can reach 23, which drawMonth treats as a month of the next year.
    if (isValidMonth(month))
        setProperty(kFirstMonthKey, m_firstMonth, month);
}

void KXCalendar::setMonthCount(std::int32_t count) {
    // A count of 0 or above 12 is ignored.
    if (isValidMonth(count))
        setProperty(kMonthCountKey, m_monthCount, count);
}

void KXCalendar::setIsShowYear(bool show) {
    setProperty(kIsShowYearKey, m_showYear, show);
}

void KXCalendar::setYearAlignment(std::int32_t alignment) {
    setProperty(kYearAlignmentKey, m_yearAlignment, alignment);
}

void KXCalendar::setMonthGap(std::int32_t gap) {
    setProperty(kMonthGapKey, m_monthGap, gap);
}

void KXCalendar::setMonthAlignment(std::int32_t alignment) {
    setProperty(kMonthAlignmentKey, m_monthAlignment, alignment);
}

void KXCalendar::setDayGap(std::int32_t gap) {
    setProperty(kDayGapKey, m_dayGap, gap);
}

void KXCalendar::setHasWeekday(bool has) {
    setProperty(kHasWeekdayKey, m_hasWeekday, has);
}

void KXCalendar::setHasAdjacentDay(bool has) {
    setProperty(kHasAdjacentDayKey, m_hasAdjacentDay, has);
}

// ---- colours ----

void KXCalendar::replaceColor(kx::Color& field, const kx::Color& color,
                              void (KXCalendar::*setter)(const kx::Color&)) {
    // No canvas means no undo manager, so the colour is changed without an undo step.
    if (KXCanvas* page = canvas()) {
        // The step keeps the calendar alive for as long as it may be undone.
        auto keep = std::dynamic_pointer_cast<KXCalendar>(weak_from_this().lock());
        // The old colour is captured before the field is overwritten below. Undoing calls the same
        // setter with it, so the restore also passes through replaceColor. keep is empty when the
        // calendar is not owned by a shared_ptr.
        page->undoManager().registerUndo(this, [self = this, keep, old = field, setter] { (self->*setter)(old); });
    }
    field = color;
    // Colours have no announced keys, so the only effect here is a redraw.
    colorChanged();
}

void KXCalendar::colorChanged() {
    setNeedsDisplay();
}

void KXCalendar::setYearColor(const kx::Color& color) {
    replaceColor(m_yearColor, color, &KXCalendar::setYearColor);
}

void KXCalendar::setMonthColor(const kx::Color& color) {
    replaceColor(m_monthColor, color, &KXCalendar::setMonthColor);
}

void KXCalendar::setDayColor(const kx::Color& color) {
    replaceColor(m_dayColor, color, &KXCalendar::setDayColor);
}

void KXCalendar::setDayBKColor(const kx::Color& color) {
    replaceColor(m_dayBKColor, color, &KXCalendar::setDayBKColor);
}

void KXCalendar::setWeekendColor(const kx::Color& color) {
    replaceColor(m_weekendColor, color, &KXCalendar::setWeekendColor);
}

void KXCalendar::setWeekendBKColor(const kx::Color& color) {
    replaceColor(m_weekendBKColor, color, &KXCalendar::setWeekendBKColor);
}

void KXCalendar::setWeekdayColor(const kx::Color& color) {
    replaceColor(m_weekdayColor, color, &KXCalendar::setWeekdayColor);
}

void KXCalendar::setWeekdayBKColor(const kx::Color& color) {
    replaceColor(m_weekdayBKColor, color, &KXCalendar::setWeekdayBKColor);
}

void KXCalendar::setAdjDayColor(const kx::Color& color) {
    replaceColor(m_adjDayColor, color, &KXCalendar::setAdjDayColor);
}

void KXCalendar::setAdjDayBKColor(const kx::Color& color) {
    replaceColor(m_adjDayBKColor, color, &KXCalendar::setAdjDayBKColor);
}

// ---- archive ----

void KXCalendar::encodeWithCoder(kx::KeyedArchiver& coder) const {
    // The graph's values are written first. Every value is stored under a key, and colours are
    // packed into integers by rgbaFromCGColor and stored as 64-bit values.
    KXGraph::encodeWithCoder(coder);
    coder.encodeInt32(m_firstWeekday, kFirstWeekdayKey);
    coder.encodeObject(kx::Value(valueArray(m_weekdays)), kWeekdaysKey);
    coder.encodeObject(kx::Value(valueArray(m_months)), kMonthsKey);
    coder.encodeObject(kx::Value(m_fontName), kFontNameKey);
    coder.encodeBool(m_hasBackground, kHasBackgroundKey);
    coder.encodeInt32(m_year, kYearKey);
    coder.encodeInt32(m_firstMonth, kFirstMonthKey);
    coder.encodeInt32(m_monthCount, kMonthCountKey);
    coder.encodeBool(m_showYear, kIsShowYearKey);
    coder.encodeInt64(rgbaFromCGColor(m_yearColor), QStringLiteral("yearColor"));
    coder.encodeInteger(m_yearAlignment, kYearAlignmentKey);
    coder.encodeInt32(m_monthGap, kMonthGapKey);
    coder.encodeInteger(m_monthAlignment, kMonthAlignmentKey);
    coder.encodeInt64(rgbaFromCGColor(m_monthColor), QStringLiteral("monthColor"));
    coder.encodeInt32(m_dayGap, kDayGapKey);
    coder.encodeInt64(rgbaFromCGColor(m_dayColor), QStringLiteral("dayColor"));
    coder.encodeInt64(rgbaFromCGColor(m_dayBKColor), QStringLiteral("dayBKColor"));
    coder.encodeInt64(rgbaFromCGColor(m_weekendColor), QStringLiteral("weekendColor"));
    coder.encodeInt64(rgbaFromCGColor(m_weekendBKColor), QStringLiteral("weekendBKColor"));
    coder.encodeBool(m_hasWeekday, kHasWeekdayKey);
    coder.encodeInt64(rgbaFromCGColor(m_weekdayColor), QStringLiteral("weekdayColor"));
    coder.encodeInt64(rgbaFromCGColor(m_weekdayBKColor), QStringLiteral("weekdayBKColor"));
    coder.encodeBool(m_hasAdjacentDay, kHasAdjacentDayKey);
    coder.encodeInt64(rgbaFromCGColor(m_adjDayColor), QStringLiteral("adjDayColor"));
    coder.encodeInt64(rgbaFromCGColor(m_adjDayBKColor), QStringLiteral("adjDayBKColor"));
}

void KXCalendar::initWithCoder(kx::KeyedUnarchiver& coder) {
    // The graph's state is restored before the calendar's own values.
    KXGraph::initWithCoder(coder);
    // Stored directly: nothing observes a calendar while it is read. Values that would index outside the
    // name lists or choose months that do not exist leave the defaults in place.
    const std::int32_t firstWeekday = coder.decodeInt32(kFirstWeekdayKey);
    if (isValidWeekday(firstWeekday))
        m_firstWeekday = firstWeekday;
    if (auto weekdays = nameList(coder.decodeObject(kWeekdaysKey), kWeekdayCount))
        m_weekdays = *weekdays;
    if (auto months = nameList(coder.decodeObject(kMonthsKey), kMonthCount))
        m_months = *months;
    if (const kx::Value font = coder.decodeObject(kFontNameKey); font.type() == kx::Value::Type::String)
        m_fontName = font.toString();
    // Booleans, year, gaps, alignments and colours are taken as decoded, without range checks.
    m_hasBackground = coder.decodeBool(kHasBackgroundKey);
    m_year = coder.decodeInt32(kYearKey);
    if (const std::int32_t month = coder.decodeInt32(kFirstMonthKey); isValidMonth(month))
        m_firstMonth = month;
    if (const std::int32_t count = coder.decodeInt32(kMonthCountKey); isValidMonth(count))
        m_monthCount = count;
    m_showYear = coder.decodeBool(kIsShowYearKey);
    const auto color = [&coder](const char* key) {
        // The 64-bit value is cut to its low 32 bits before it is unpacked as RGBA, which undoes
        // the widening in encodeWithCoder.
        return cgColorFromRGBA(KXPackedRGBA(std::uint32_t(coder.decodeInt64(QString::fromLatin1(key)))));
    };
    m_yearColor = color("yearColor");
    // decodeInteger's result is narrowed to 32 bits to fit the field.
    m_yearAlignment = std::int32_t(coder.decodeInteger(kYearAlignmentKey));
    m_monthGap = coder.decodeInt32(kMonthGapKey);
    m_monthAlignment = std::int32_t(coder.decodeInteger(kMonthAlignmentKey));
    m_monthColor = color("monthColor");
    m_dayGap = coder.decodeInt32(kDayGapKey);
    m_dayColor = color("dayColor");
    m_dayBKColor = color("dayBKColor");
    m_weekendColor = color("weekendColor");
    m_weekendBKColor = color("weekendBKColor");
    m_hasWeekday = coder.decodeBool(kHasWeekdayKey);
    m_weekdayColor = color("weekdayColor");
    m_weekdayBKColor = color("weekdayBKColor");
    m_hasAdjacentDay = coder.decodeBool(kHasAdjacentDayKey);
    m_adjDayColor = color("adjDayColor");
    m_adjDayBKColor = color("adjDayBKColor");
}
