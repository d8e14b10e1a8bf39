// The calendar's settings: locale defaults, observation, the colour setters' undo, the archive as an
// independent reader sees it, and the repair of settings that would index outside the name lists.
#include "model/calendar.h"

#include "archive_probe.h"
#include "images/color_utilities.h"
#include "model/stroke.h"
#include "observer_recorder.h"
#include "page_test_support.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "support/outside_tools.h"

#include <QDate>
#include <QLocale>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fixture for every test here. Calendars take their defaults from the process-wide default locale,
// and several tests change that default, so the fixture saves it before each test and puts it back
// afterwards.
class CalendarTest : public ::testing::Test {
protected:
    // Registers the page classes and records the default locale in effect before the test body
    // runs.
    void SetUp() override {
        kxtest::registerPageClasses();
        // QLocale() with no argument is a copy of the current default, so this keeps whatever
        // default was set before the test changed it.
        m_savedLocale = QLocale();
    }
    // Restoring the saved default stops a locale set by one test from leaking into the next one.
    void TearDown() override { QLocale::setDefault(m_savedLocale); }

    // Decodes an archive and returns its root as a KXCalendar via objectAs. A failed decode
    // records a non-fatal failure that carries the reader's error text and returns null, so every
    // caller ASSERTs on the result before using it.
    static std::shared_ptr<KXCalendar> readBack(const QByteArray& archive) {
        QString error;
        const auto root = kx::KeyedUnarchiver::unarchiveObjectWithData(archive, &error);
        // EXPECT rather than ASSERT because gtest's fatal assertions may only be used in functions
        // returning void, and this one returns a pointer.
        EXPECT_TRUE(root.has_value()) << error.toStdString();
        return root ? root->objectAs<KXCalendar>() : nullptr;
    }

private:
    QLocale m_savedLocale;
};

// Under en_US, checks the defaults of a freshly constructed calendar, then checks that
// calendarWithRelativeRect keeps the rectangle it is given.
TEST_F(CalendarTest, NewCalendarShowsTwelveMonthsOfThisYearWithBorderAndWeekdayRow) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    KXCalendar calendar;
    EXPECT_EQ(calendar.graphType(), KXGraphTypeCalendar);
    EXPECT_EQ(calendar.year(), QDate::currentDate().year());
    EXPECT_EQ(calendar.firstMonth(), 1);
    EXPECT_EQ(calendar.monthCount(), 12);
    EXPECT_TRUE(calendar.isShowYear());
    EXPECT_TRUE(calendar.hasWeekday());
    EXPECT_FALSE(calendar.hasAdjacentDay());
    EXPECT_FALSE(calendar.hasBackground());
    EXPECT_TRUE(calendar.isStrokeEnabled());
    EXPECT_EQ(calendar.yearAlignment(), 2);
    EXPECT_EQ(calendar.monthAlignment(), 2);
    EXPECT_EQ(calendar.monthGap(), 20);
    EXPECT_EQ(calendar.dayGap(), 20);
    // Colours as packed b<<24 | g<<16 | r<<8 | a, each component x 255 truncated.
    EXPECT_EQ(rgbaFromCGColor(calendar.yearColor()), makeRGBA(0, 0, 0, 255));
    // With truncation, an alpha of 0.1 gives 0.1 × 255 = 25.5, which packs to 25. Any alpha from
    // 25/255 up to just under 26/255 gives the same packed value.
    EXPECT_EQ(rgbaFromCGColor(calendar.dayBKColor()), makeRGBA(0, 0, 0, 25));
    EXPECT_EQ(rgbaFromCGColor(calendar.weekendBKColor()), makeRGBA(0, 0, 0, 51));
    EXPECT_EQ(rgbaFromCGColor(calendar.weekdayBKColor()), makeRGBA(0, 0, 0, 5));
    EXPECT_EQ(rgbaFromCGColor(calendar.adjDayColor()), makeRGBA(51, 51, 51, 255));
    EXPECT_EQ(rgbaFromCGColor(calendar.adjDayBKColor()), makeRGBA(0, 0, 0, 12));
    // The colour space is checked on its own because the packed values compared above carry none.
    EXPECT_EQ(calendar.yearColor().colorSpace(), kx::ColorSpace::SRGB);
    EXPECT_FALSE(calendar.fontName().isEmpty());
    const auto made = KXCalendar::calendarWithRelativeRect({0.1, 0.2, 0.5, 0.4});
    EXPECT_EQ(made->relativeRect(), kx::Rect(0.1, 0.2, 0.5, 0.4));
}

// One row per locale: the expected first-weekday index, the weekday names at indices 0 and 1, and
// the month names at indices 0 and 2.
struct LocaleCase {
    const char* locale;
    std::int32_t firstWeekday;
    const char* sunday;
    const char* monday;
    const char* january;
    const char* march;
};

// The C and POSIX locales have no names of their own (Qt gives the digits 1 to 7 as their very short weekday
// names): calendars made there speak English, and start their weeks on the locale's Monday.
TEST_F(CalendarTest, DefaultsFollowTheLocale) {
    const LocaleCase cases[] = {
        {"en_US", 0, "S", "M", "Jan", "Mar"},
        {"de_DE", 1, "S", "M", "Jan.", "März"},
        {"ja_JP", 0, "日", "月", "1月", "3月"},
        {"he_IL", 0, "א׳", "ב׳", "ינו׳", "מרץ"},
        {"C", 1, "S", "M", "Jan", "Mar"},
        {"POSIX", 1, "S", "M", "Jan", "Mar"},
    };
    for (const LocaleCase& c : cases) {
        // Tags every failure inside the loop with the locale name, so a failure shows which row
        // produced it.
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromUtf8(c.locale)));
        KXCalendar calendar;
        // Index 0 of weekdays() is Sunday and index 1 is Monday. An expected 0, as for en_US,
        // means weeks start on Sunday, and 1, as for de_DE, means they start on Monday.
        EXPECT_EQ(calendar.firstWeekday(), c.firstWeekday);
        // ASSERT so that the indexing below never runs past a short list.
        ASSERT_EQ(calendar.weekdays().size(), 7);
        ASSERT_EQ(calendar.months().size(), 12);
        EXPECT_EQ(calendar.weekdays()[0], QString::fromUtf8(c.sunday));
        EXPECT_EQ(calendar.weekdays()[1], QString::fromUtf8(c.monday));
        EXPECT_EQ(calendar.months()[0], QString::fromUtf8(c.january));
        EXPECT_EQ(calendar.months()[2], QString::fromUtf8(c.march));
        // QStringList's operator+ joins both lists. Any name that parses as an integer fails,
        // which catches the digit names Qt gives the C and POSIX locales.
        for (const QString& name : calendar.weekdays() + calendar.months()) {
            bool number = false;
            name.toInt(&number);
            EXPECT_FALSE(number) << "a number for a name: " << name.toStdString();
        }
    }
}

// The announced keys must be the graph's own keys followed by the twelve calendar settings, in
// this order. The recorder then checks that each setter sends its change under its own key, in
// call order.
TEST_F(CalendarTest, AnnouncesTheTwelveSettingsAfterTheGraphKeys) {
    auto calendar = std::make_shared<KXCalendar>();
    const QStringList calendarKeys{"fontName",   "hasBackground",  "year",   "firstMonth",
                                   "monthCount", "isShowYear",     "yearAlignment", "monthGap",
                                   "monthAlignment", "dayGap",     "hasWeekday", "hasAdjacentDay"};
    // Comparing with a fresh KXGraph's list pins down both the contents and the order of the
    // inherited keys.
    EXPECT_EQ(calendar->announcedKeys(), KXGraph().announcedKeys() + calendarKeys);
    kxtest::ObserverRecorder recorder;
    calendar->addObserver(&recorder);
    // The setters are called in the same order as calendarKeys, so the recorded key list can be
    // compared with it directly.
    calendar->setFontName(QStringLiteral("DejaVu Sans"));
    calendar->setHasBackground(true);
    calendar->setYear(2024);
    calendar->setFirstMonth(3);
    calendar->setMonthCount(6);
    calendar->setIsShowYear(false);
    calendar->setYearAlignment(0);
    calendar->setMonthGap(5);
    calendar->setMonthAlignment(1);
    calendar->setDayGap(7);
    calendar->setHasWeekday(false);
    calendar->setHasAdjacentDay(true);
    // Neither the first weekday, the name lists nor the colours are announced.
    calendar->setFirstWeekday(3);
    calendar->setWeekdays({"a", "b", "c", "d", "e", "f", "g"});
    calendar->setDayColor(kx::Color::srgb(1, 0, 0, 1));
    // Only the twelve keys appear: the three calls just above add no entries.
    EXPECT_EQ(recorder.keys(), calendarKeys);
    // Index 2 is the third recorded change, from setYear(2024), matching "year" as the third entry
    // of calendarKeys.
    EXPECT_EQ(recorder.changes[2].newValue, kx::Value(2024));
    calendar->removeObserver(&recorder);
    // Once the recorder is removed, this change never reaches it, so the count below stays at
    // twelve.
    calendar->setYear(2025);
    EXPECT_EQ(recorder.changes.size(), calendarKeys.size());
    // The page's undo puts values back by key.
    EXPECT_TRUE(calendar->setValueForKey("monthCount", kx::Value(12)));
    EXPECT_EQ(calendar->monthCount(), 12);
    // setValueForKey also accepts a graph key such as opacity. valueForKey reads firstWeekday even
    // though it is never announced, and gives back the 3 set earlier.
    EXPECT_TRUE(calendar->setValueForKey("opacity", kx::Value(0.5)));
    EXPECT_EQ(calendar->valueForKey("firstWeekday"), kx::Value(3));
}

TEST_F(CalendarTest, SettingsOutsideTheirRangesAreRefused) {
    KXCalendar calendar;
    // Values inside the ranges are set first, so a refused value can be told apart from a reset to
    // the default.
    calendar.setFirstWeekday(2);
    calendar.setFirstMonth(5);
    calendar.setMonthCount(4);
    const QStringList weekdays = calendar.weekdays();
    const QStringList months = calendar.months();
    // -1 and 7 lie just outside the weekday indices 0 to 6; 100 lies far outside them.
    for (std::int32_t bad : {-1, 7, 100})
        calendar.setFirstWeekday(bad);
    // Each bad value is offered to both setters. 0 and 13 sit one past each edge of 1 to 12, and
    // -5 is negative.
    for (std::int32_t bad : {0, 13, -5}) {
        calendar.setFirstMonth(bad);
        calendar.setMonthCount(bad);
    }
    // Lists shorter than seven weekday names or twelve month names are refused, as the comparisons
    // below show.
    calendar.setWeekdays({"a", "b", "c"});
    calendar.setMonths({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
    EXPECT_EQ(calendar.firstWeekday(), 2);
    EXPECT_EQ(calendar.firstMonth(), 5);
    EXPECT_EQ(calendar.monthCount(), 4);
    EXPECT_EQ(calendar.weekdays(), weekdays);
    EXPECT_EQ(calendar.months(), months);
    // The edges of the ranges are accepted.
    calendar.setFirstWeekday(6);
    calendar.setFirstMonth(12);
    calendar.setMonthCount(1);
    EXPECT_EQ(calendar.firstWeekday(), 6);
    EXPECT_EQ(calendar.firstMonth(), 12);
    EXPECT_EQ(calendar.monthCount(), 1);
}

// For each of the ten colour pairs on a calendar placed on a page, one setter call must leave one
// undo step that restores the earlier colour; redo must then reapply the new one.
TEST_F(CalendarTest, EachColourSetterRecordsItsOwnUndoStep) {
    using Getter = const kx::Color& (KXCalendar::*)() const;
    using Setter = void (KXCalendar::*)(const kx::Color&);
    // A table of member-function pointers lets a single loop body drive all ten pairs. Each getter
    // must return const kx::Color& and each setter must take one for the pointer types to match.
    const std::pair<Getter, Setter> colours[] = {
        {&KXCalendar::yearColor, &KXCalendar::setYearColor},
        {&KXCalendar::monthColor, &KXCalendar::setMonthColor},
        {&KXCalendar::dayColor, &KXCalendar::setDayColor},
        {&KXCalendar::dayBKColor, &KXCalendar::setDayBKColor},
        {&KXCalendar::weekendColor, &KXCalendar::setWeekendColor},
        {&KXCalendar::weekendBKColor, &KXCalendar::setWeekendBKColor},
        {&KXCalendar::weekdayColor, &KXCalendar::setWeekdayColor},
        {&KXCalendar::weekdayBKColor, &KXCalendar::setWeekdayBKColor},
        {&KXCalendar::adjDayColor, &KXCalendar::setAdjDayColor},
        {&KXCalendar::adjDayBKColor, &KXCalendar::setAdjDayBKColor},
    };
    auto page = kxtest::fittedPage();
    auto calendar = std::make_shared<KXCalendar>();
    page->addGraph(calendar);
    // Ending the event after the graph is added keeps the addition apart from the colour changes
    // recorded below.
    kxtest::endEvent();
    const kx::Color red = kx::Color::srgb(1, 0, 0, 0.5);
    for (const auto& [get, set] : colours) {
        // A copy is needed: the getter returns a reference to the stored colour, which the setter
        // is about to change.
        const kx::Color before = (calendar.get()->*get)();
        (calendar.get()->*set)(red);
        // Each change is closed with endEvent before undo, so a single undo must reverse exactly
        // that one colour.
        kxtest::endEvent();
        EXPECT_EQ((calendar.get()->*get)(), red);
        // ASSERT ends the test if no step was recorded, since undo on an empty stack would check
        // nothing.
        ASSERT_TRUE(page->undoManager().canUndo());
        page->undoManager().undo();
        EXPECT_EQ((calendar.get()->*get)(), before);
        page->undoManager().redo();
        EXPECT_EQ((calendar.get()->*get)(), red);
    }
}

// Needs python3. The archive is read by plistlib, and the test checks the class chain of the root
// object, the stored kind of each key and several stored values.
TEST_F(CalendarTest, ArchiveHoldsEveryKeyAsPlistlibReadsIt) {
    KX_REQUIRE_TOOLS("/usr/bin/python3");
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    KXCalendar calendar;
    calendar.setYear(2024);
    calendar.setFirstWeekday(1);
    calendar.setFirstMonth(11);
    calendar.setMonthCount(4);
    calendar.setDayColor(kx::Color::srgb(1, 0.5, 0.25, 1));
    calendar.setYearColor(kx::Color::srgb(1, 1, 1, 1));
    calendar.setHasAdjacentDay(true);
    calendar.setYearAlignment(1);
    const QJsonObject keys = kxtest::rootKeysSeenByPlistlib(kxtest::archiveOf(calendar));
    // The chain runs from the most derived class down to NSObject.
    EXPECT_EQ(kxtest::classChainOf(keys), (QStringList{"KXCalendar", "KXGraph", "NSObject"}));
    // Twenty-seven keys: colours are stored as integers, the name lists and the stroke as objects,
    // and outputRect as a string.
    const char* const kinds[][2] = {
        {"firstWeekday", "int"},   {"weekdays", "object"},     {"months", "object"},
        {"fontName", "string"},    {"hasBackground", "bool"},  {"year", "int"},
        {"firstMonth", "int"},     {"monthCount", "int"},      {"isShowYear", "bool"},
        {"yearColor", "int"},      {"yearAlignment", "int"},   {"monthGap", "int"},
        {"monthAlignment", "int"}, {"monthColor", "int"},      {"dayGap", "int"},
        {"dayColor", "int"},       {"dayBKColor", "int"},      {"weekendColor", "int"},
        {"weekendBKColor", "int"}, {"hasWeekday", "bool"},     {"weekdayColor", "int"},
        {"weekdayBKColor", "int"}, {"hasAdjacentDay", "bool"}, {"adjDayColor", "int"},
        {"adjDayBKColor", "int"},  {"outputRect", "string"},   {"stroke", "object"},
    };
    for (const auto& [key, kind] : kinds)
        EXPECT_EQ(kxtest::kindOf(keys, key), kind) << key;
    EXPECT_EQ(kxtest::valueOf(keys, "$class").toString(), "KXCalendar");
    EXPECT_EQ(kxtest::valueOf(keys, "firstWeekday").toInt(), 1);
    EXPECT_EQ(kxtest::valueOf(keys, "year").toInt(), 2024);
    EXPECT_EQ(kxtest::valueOf(keys, "firstMonth").toInt(), 11);
    EXPECT_EQ(kxtest::valueOf(keys, "monthCount").toInt(), 4);
    EXPECT_EQ(kxtest::valueOf(keys, "yearAlignment").toInt(), 1);
    EXPECT_EQ(kxtest::valueOf(keys, "hasAdjacentDay").toBool(), true);
    // Packed as blue << 24 | green << 16 | red << 8 | alpha, stored as a signed 64-bit integer.
    EXPECT_EQ(kxtest::valueOf(keys, "dayColor").toDouble(), double((63u << 24) | (127u << 16) | (255u << 8) | 255u));
    // White has all four components at 255, so every bit of the 32-bit pack is set and the stored
    // integer reads back as -1.
    EXPECT_EQ(kxtest::valueOf(keys, "yearColor").toInt(), -1);
    // Default black with alpha 25 packs to 0<<24 | 0<<16 | 0<<8 | 25, which is 25.
    EXPECT_EQ(kxtest::valueOf(keys, "dayBKColor").toInt(), 25);
}

// Needs python3. Checks that the graph's key shadow is written before weekdays, months and
// fontName, and that the file holds twelve month names and seven weekday names, with the first
// month name matching.
TEST_F(CalendarTest, ArchiveWritesTheCalendarAfterTheGraphInTheListedOrder) {
    KX_REQUIRE_TOOLS("/usr/bin/python3");
    KXCalendar calendar;
    // Objects are numbered in the order the archive meets them, so their numbers show the writing order of
    // the keys that refer to them; the names are checked from the file as well.
    static const char* const script = R"(
import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
objs = d['$objects']
root = objs[d['$top']['root'].data]
order = [root[k].data for k in ('shadow', 'weekdays', 'months', 'fontName')]
assert order == sorted(order), order
names = [objs[u.data] for u in objs[root['months'].data]['NS.objects']]
print(len(names), len(objs[root['weekdays'].data]['NS.objects']), names[0])
)";
    // QTemporaryDir removes its directory when it goes out of scope, so the plist file does not
    // outlive the test.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("calendar.plist"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kxtest::archiveOf(calendar));
    // Closing flushes the archive to disk before python opens the file.
    file.close();
    QProcess python;
    // "-c" runs the script text, and path becomes sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    ASSERT_TRUE(python.waitForFinished(30000));
    // A failed assert in the script makes python exit with a nonzero code. Its traceback on stderr
    // is shown with the failure.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // print separates its three values with spaces; trimmed() drops the trailing newline before
    // the comparison.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("12 7 ") + calendar.months()[0]);
}

// Every setting must survive an archive round trip. The copy is read under de_DE, yet it must keep
// the en_US names it was written with.
TEST_F(CalendarTest, ArchiveRoundTripKeepsEverySettingAndTheNamesOfItsLocale) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    KXCalendar calendar;
    calendar.setRelativeRect({0.1, 0.2, 0.6, 0.5});
    calendar.setFlipX(-1);
    calendar.setOpacity(0.75);
    calendar.setFirstWeekday(4);
    calendar.setFontName(QStringLiteral("DejaVu Serif"));
    calendar.setHasBackground(true);
    calendar.setYear(1999);
    calendar.setFirstMonth(7);
    calendar.setMonthCount(6);
    calendar.setIsShowYear(false);
    calendar.setYearAlignment(0);
    calendar.setMonthGap(33);
    calendar.setMonthAlignment(1);
    calendar.setDayGap(0);
    calendar.setHasWeekday(false);
    calendar.setHasAdjacentDay(true);
    const kx::Color colours[10] = {kx::Color::srgb(1, 0, 0, 1),       kx::Color::srgb(0, 1, 0, 1),
                                   kx::Color::srgb(0, 0, 1, 1),       kx::Color::srgb(1, 1, 0, 0.5),
                                   kx::Color::srgb(0, 1, 1, 1),       kx::Color::srgb(1, 0, 1, 0.2),
                                   kx::Color::srgb(0.4, 0.4, 0.4, 1), kx::Color::srgb(0.6, 0.2, 0, 1),
                                   kx::Color::srgb(0, 0.2, 0.6, 1),   kx::Color::srgb(0.2, 0.6, 0, 0.4)};
    calendar.setYearColor(colours[0]);
    calendar.setMonthColor(colours[1]);
    calendar.setDayColor(colours[2]);
    calendar.setDayBKColor(colours[3]);
    calendar.setWeekendColor(colours[4]);
    calendar.setWeekendBKColor(colours[5]);
    calendar.setWeekdayColor(colours[6]);
    calendar.setWeekdayBKColor(colours[7]);
    calendar.setAdjDayColor(colours[8]);
    calendar.setAdjDayBKColor(colours[9]);
    const QByteArray archive = kxtest::archiveOf(calendar);

    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // The locale is switched before reading, so a reader that rebuilt the names from the current
    // locale would produce German names, which the last checks catch.
    const auto copy = readBack(archive);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->relativeRect(), calendar.relativeRect());
    EXPECT_EQ(copy->flipX(), -1);
    EXPECT_FLOAT_EQ(float(copy->opacity()), 0.75f);
    // The stroke is never touched here, so it stays enabled through writing and reading.
    EXPECT_TRUE(copy->isStrokeEnabled());
    EXPECT_EQ(copy->firstWeekday(), 4);
    EXPECT_EQ(copy->fontName(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(copy->hasBackground());
    EXPECT_EQ(copy->year(), 1999);
    EXPECT_EQ(copy->firstMonth(), 7);
    EXPECT_EQ(copy->monthCount(), 6);
    EXPECT_FALSE(copy->isShowYear());
    EXPECT_EQ(copy->yearAlignment(), 0);
    EXPECT_EQ(copy->monthGap(), 33);
    EXPECT_EQ(copy->monthAlignment(), 1);
    EXPECT_EQ(copy->dayGap(), 0);
    EXPECT_FALSE(copy->hasWeekday());
    EXPECT_TRUE(copy->hasAdjacentDay());
    const kx::Color read[10] = {copy->yearColor(),    copy->monthColor(),     copy->dayColor(),
                                copy->dayBKColor(),   copy->weekendColor(),   copy->weekendBKColor(),
                                copy->weekdayColor(), copy->weekdayBKColor(), copy->adjDayColor(),
                                copy->adjDayBKColor()};
    // Colours are compared in packed form, so differences smaller than one 255th of a component
    // are ignored. For example, 0.4 packs to 102 on both sides.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rgbaFromCGColor(read[i]), rgbaFromCGColor(colours[i])) << i;
    // The names are those the calendar was made with, not those of the locale it is read in.
    EXPECT_EQ(copy->months(), calendar.months());
    EXPECT_EQ(copy->weekdays(), calendar.weekdays());
    EXPECT_EQ(copy->months()[2], QStringLiteral("Mar"));
    // A fresh calendar under de_DE gives "März". This shows the locale does change the defaults,
    // so the "Mar" in the copy above came from the archive.
    EXPECT_EQ(KXCalendar().months()[2], QStringLiteral("März"));
}

// Writes a calendar archive with chosen calendar values, as a damaged or foreign file could hold them.
class ForeignCalendar : public kx::Object, public kx::Coding {
public:
    // Reporting the class name KXCalendar makes the reader build a KXCalendar from whatever the
    // write function put in.
    QString className() const override { return QStringLiteral("KXCalendar"); }
    // Encoding is handed to write, so each case chooses exactly which keys are present; keys it
    // does not write are absent from the archive.
    void encodeWithCoder(kx::KeyedArchiver& coder) const override { write(coder); }
    // Nothing is ever decoded into this class; its archives are read back only as KXCalendar.
    void initWithCoder(kx::KeyedUnarchiver&) override {}
    // Must be set before archiving, since calling an empty std::function throws
    // std::bad_function_call.
    std::function<void(kx::KeyedArchiver&)> write;
};

TEST_F(CalendarTest, ArchivedValuesThatWouldIndexOutsideTheNamesAreRepairedOnRead) {
    // Under de_DE, the defaults used as expected values are German names, which cannot be mistaken
    // for the n0, n1 and so on written below.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const KXCalendar defaults;
    struct Case {
        const char* what;
        std::function<void(kx::KeyedArchiver&)> write;
    };
    // names(k) builds k strings, n0 through n(k-1); for example, names(3) gives n0, n1 and n2.
    const auto names = [](int count) {
        kx::ValueArray list;
        for (int i = 0; i < count; ++i)
            list.push_back(kx::Value(QStringLiteral("n%1").arg(i)));
        return kx::Value(list);
    };
    // The first case puts each value one past its edge and makes each list one name short. The
    // second uses negative values and values of the wrong kind. The third keeps the lists at the
    // right length but with one entry that is not a string.
    const Case cases[] = {
        {"first weekday 7, month 13, count 0, short lists",
         [&](kx::KeyedArchiver& c) {
             c.encodeInt32(7, "firstWeekday");
             c.encodeInt32(13, "firstMonth");
             c.encodeInt32(0, "monthCount");
             c.encodeObject(names(6), "weekdays");
             c.encodeObject(names(11), "months");
         }},
        {"negative weekday and month, count 13, lists of another kind",
         [&](kx::KeyedArchiver& c) {
             c.encodeInt32(-1, "firstWeekday");
             c.encodeInt32(-3, "firstMonth");
             c.encodeInt32(13, "monthCount");
             c.encodeObject(kx::Value(QStringLiteral("Mo")), "weekdays");
             c.encodeObject(kx::Value(42), "months");
             // A fontName of the wrong kind must also fall back to the default font name.
             c.encodeObject(kx::Value(7), "fontName");
         }},
        {"lists holding a number",
         [&](kx::KeyedArchiver& c) {
             // firstMonth and monthCount are not written in this case, and the read still yields 1
             // and 12.
             c.encodeInt32(100, "firstWeekday");
             kx::ValueArray weekdays = names(7).toArray();
             // The list keeps seven entries, but the fourth is a number instead of a name.
             weekdays[3] = kx::Value(3);
             c.encodeObject(kx::Value(weekdays), "weekdays");
             kx::ValueArray months = names(12).toArray();
             // The last month becomes an empty value, so the list still has twelve entries.
             months[11] = kx::Value();
             c.encodeObject(kx::Value(months), "months");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForeignCalendar foreign;
        foreign.write = c.write;
        const auto calendar = readBack(kxtest::archiveOf(foreign));
        ASSERT_TRUE(calendar);
        // The weekday falls back to the locale's default, which is 1 for de_DE in the locale table
        // above, not to zero.
        EXPECT_EQ(calendar->firstWeekday(), defaults.firstWeekday());
        EXPECT_EQ(calendar->firstMonth(), 1);
        EXPECT_EQ(calendar->monthCount(), 12);
        EXPECT_EQ(calendar->weekdays(), defaults.weekdays());
        EXPECT_EQ(calendar->months(), defaults.months());
        EXPECT_EQ(calendar->fontName(), defaults.fontName());
    }
    // Longer lists are kept whole; only their first seven and twelve names are shown.
    ForeignCalendar longer;
    // Eight weekday names and thirteen month names, one more of each than needed.
    longer.write = [&](kx::KeyedArchiver& c) {
        c.encodeObject(names(8), "weekdays");
        c.encodeObject(names(13), "months");
    };
    const auto calendar = readBack(kxtest::archiveOf(longer));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->weekdays().size(), 8);
    // The thirteenth name, n12, survives the read unchanged.
    EXPECT_EQ(calendar->months()[12], QStringLiteral("n12"));
}

// Two settings changed within one event must undo and redo together, and a copy of the page must
// carry the calendar with its changed values.
TEST_F(CalendarTest, OnAPageSettingsUndoByKeyAndThePageCopiesItsCalendars) {
    auto page = kxtest::fittedPage();
    auto calendar = KXCalendar::calendarWithRelativeRect({0.1, 0.1, 0.8, 0.6});
    page->addGraph(calendar);
    kxtest::endEvent();
    // Clearing the stack means the undo below can only reverse the setting changes, never the
    // addition of the graph.
    page->undoManager().removeAllActions();
    const std::int32_t year = calendar->year();
    calendar->setYear(year + 5);
    calendar->setMonthCount(3);
    // Both setters run before a single endEvent, so one undo reverts the year and the month count
    // together.
    kxtest::endEvent();
    page->undoManager().undo();
    EXPECT_EQ(calendar->year(), year);
    // 12 is the default month count checked in the first test.
    EXPECT_EQ(calendar->monthCount(), 12);
    page->undoManager().redo();
    EXPECT_EQ(calendar->monthCount(), 3);

    // The copy is taken after redo, so it must hold year + 5 and a month count of 3.
    const auto copy = page->copy();
    ASSERT_TRUE(copy);
    const KXCanvas::GraphList calendars = copy->graphsWithType(KXGraphTypeCalendar);
    ASSERT_EQ(calendars.size(), 1u);
    // dynamic_pointer_cast gives null if the graph is not a KXCalendar, and the ASSERT stops the
    // test in that case.
    const auto copied = std::dynamic_pointer_cast<KXCalendar>(calendars[0]);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->year(), year + 5);
    EXPECT_EQ(copied->monthCount(), 3);
    EXPECT_EQ(copied->relativeRect(), calendar->relativeRect());
}

}  // namespace
