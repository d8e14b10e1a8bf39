#include "platform/foundation/user_defaults.h"
#include "platform/foundation/property_list.h"
#include "support/desktop_double.h"
#include "support/event_wait.h"
#include "support/file_writes.h"
#include "support/full_disk.h"
#include "support/qt_message_check.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kx;

namespace {

class Thing : public Object {
public:
    QString className() const override { return QStringLiteral("Thing"); }
};

}  // namespace

TEST(UserDefaults, StoredValueWinsOverRegisteredDefaultAndRemovalBringsItBack) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("settings.conf"));
    EXPECT_TRUE(defaults.value("KXAutoSnap").isNil());
    defaults.registerDefaults({{"KXAutoSnap", Value(true)}, {"KXShowMarginBox", Value(false)}});
    EXPECT_EQ(defaults.value("KXAutoSnap"), Value(true));
    EXPECT_FALSE(defaults.hasStoredValue("KXAutoSnap"));

    EXPECT_TRUE(defaults.setValue("KXAutoSnap", Value(false)));
    EXPECT_FALSE(defaults.boolValue("KXAutoSnap"));
    EXPECT_TRUE(defaults.hasStoredValue("KXAutoSnap"));

    defaults.removeValue("KXAutoSnap");
    EXPECT_TRUE(defaults.boolValue("KXAutoSnap"));
    defaults.setValue("KXAutoSnap", Value(false));
    defaults.setValue("KXAutoSnap", Value());  // nil removes too
    EXPECT_TRUE(defaults.boolValue("KXAutoSnap"));

    defaults.registerDefaults({{"KXShowMarginBox", Value(true)}});  // registering again replaces
    EXPECT_TRUE(defaults.boolValue("KXShowMarginBox"));
}

TEST(UserDefaults, ValuesKeepTheirTypesThroughTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const ValueDictionary values = {
        {"KXAutoSnap", Value(true)},
        {"KXMarginUnit", Value(2)},
        {"KXZoom", Value(1.25)},
        {"KXLastFolder", Value("/home/someone/Pictures/été")},
        {"KXColorData", Value(QByteArray("\x00\x01\xff", 3))},
        {"KXNextCheckDate", Value(date)},
        {"Favorite", Value(ValueArray{Value("Birthday"), Value("Wedding")})},
        {"KXCustomSize", Value(ValueDictionary{{"width", Value(800)}, {"height", Value(600.5)}})},
        {"1.0.3", Value(false)},  // the per-version key is the bundle version
    };
    {
        UserDefaults defaults(path);
        for (const auto& [key, v] : values)
            ASSERT_TRUE(defaults.setValue(key, v)) << qPrintable(key);
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reopened(path);
    for (const auto& [key, v] : values) {
        SCOPED_TRACE(qPrintable(key));
        const Value read = reopened.value(key);
        EXPECT_EQ(read.type(), v.type());
        EXPECT_EQ(read, v) << qPrintable(describe(read));
    }
    EXPECT_EQ(reopened.integerValue("KXMarginUnit"), 2);
    EXPECT_DOUBLE_EQ(reopened.doubleValue("KXZoom"), 1.25);
    EXPECT_EQ(reopened.stringValue("KXLastFolder"), "/home/someone/Pictures/été");
}

TEST(UserDefaults, RegisteredDefaultsAreNotWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    {
        UserDefaults defaults(path);
        defaults.registerDefaults({{"KXShowWelcome", Value(true)}});
        defaults.setValue("KXAutoSnap", Value(true));
        defaults.synchronize();
    }
    UserDefaults reopened(path);
    EXPECT_TRUE(reopened.value("KXShowWelcome").isNil());
    EXPECT_EQ(reopened.value("KXAutoSnap"), Value(true));
}

TEST(UserDefaults, RefusesWhatAPropertyListCannotHoldAndEmptyKeys) {
    kxtest::ExpectedQtWarning refused(QStringLiteral("^UserDefaults: cannot store KXThing: a property list cannot hold an object of class Thing$"));
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("settings.conf"));
    defaults.setValue("KXAutoSnap", Value(true));
    EXPECT_FALSE(defaults.setValue("KXThing", Value(std::make_shared<Thing>())));
    EXPECT_FALSE(defaults.hasStoredValue("KXThing"));
    EXPECT_FALSE(defaults.setValue("", Value(1)));
    defaults.removeValue("");  // must not wipe the store
    EXPECT_EQ(defaults.value("KXAutoSnap"), Value(true));
}

TEST(UserDefaults, DamagedStoredValueFallsBackToTheDefault) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    {
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue("KXAutoSnap", QByteArray("not a property list"));
        raw.setValue("KXMarginUnit", QStringLiteral("bplist00"));
    }
    UserDefaults defaults(path);
    defaults.registerDefaults({{"KXAutoSnap", Value(true)}, {"KXMarginUnit", Value(1)}});
    EXPECT_EQ(defaults.value("KXAutoSnap"), Value(true));
    EXPECT_EQ(defaults.value("KXMarginUnit"), Value(1));
}

TEST(UserDefaults, StandardStoreCanBePointedAtAFileOfItsOwn) {
    QTemporaryDir first, second;
    UserDefaults::setStandardFilePath(first.filePath("a.conf"));
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.filePath(), first.filePath("a.conf"));
    defaults.registerDefaults({{"KXShowWelcome", Value(true)}});
    defaults.setValue("KXAutoSnap", Value(true));
    EXPECT_TRUE(defaults.boolValue("KXShowWelcome"));

    UserDefaults::setStandardFilePath(second.filePath("b.conf"));
    EXPECT_EQ(&UserDefaults::standard(), &defaults);  // the same object, now on a clean store
    EXPECT_TRUE(defaults.value("KXAutoSnap").isNil());
    EXPECT_TRUE(defaults.value("KXShowWelcome").isNil());

    UserDefaults::setStandardFilePath(first.filePath("a.conf"));
    EXPECT_EQ(defaults.value("KXAutoSnap"), Value(true));  // the first file kept what was written
    UserDefaults::setStandardFilePath(QString());
    EXPECT_EQ(defaults.filePath(), UserDefaults::defaultFilePath());
}

// A settings file that cannot be written whole is never put in place of the one there: the change waits, the
// file keeps what it had, and the next write that finds room takes it along.
TEST(UserDefaults, AChangeThatFindsTheDiskFullLeavesTheFileAsItWasAndIsWrittenLater) {
    kxtest::DesktopDouble desktop;
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setValue("KXAutoSnap", Value(true)));
    ASSERT_TRUE(defaults.synchronize());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    for (const kxtest::FullDisk::Failure failure :
         {kxtest::FullDisk::Failure::AtTheWrite, kxtest::FullDisk::Failure::AtTheFlush, kxtest::FullDisk::Failure::Silently}) {
        SCOPED_TRACE(kxtest::FullDisk::name(failure));
        {
            const kxtest::FullDisk disk(16, failure);
            EXPECT_TRUE(defaults.setValue("KXLastFolder", Value("/home/someone/Pictures")));
            EXPECT_EQ(defaults.stringValue("KXLastFolder"), "/home/someone/Pictures");  // kept in memory
            EXPECT_FALSE(defaults.synchronize());
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), written);
        file.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.conf"});
        EXPECT_TRUE(UserDefaults(path).value("KXLastFolder").isNil());
        EXPECT_EQ(UserDefaults(path).value("KXAutoSnap"), Value(true));
    }
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).stringValue("KXLastFolder"), "/home/someone/Pictures");
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop.alerts.size(), 1u);  // three failed writes in a row, said once
    defaults.removeValue("KXLastFolder");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_TRUE(UserDefaults(path).value("KXLastFolder").isNil());
}

// The settings file of earlier versions, an INI file, is read, and written anew as a property list at the
// first change with every value it held.
TEST(UserDefaults, AnINIFileOfEarlierVersionsIsReadAndWrittenAnewAsAPropertyList) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    {
        QSettings legacy(path, QSettings::IniFormat);
        legacy.setValue("KXMarginUnit", writePropertyList(Value(2), PropertyListFormat::Binary));
        legacy.setValue("Favorite", writePropertyList(Value(ValueArray{Value("Birthday")}), PropertyListFormat::Binary));
    }
    UserDefaults defaults(path);
    EXPECT_EQ(defaults.integerValue("KXMarginUnit"), 2);
    ASSERT_TRUE(defaults.setValue("KXAutoSnap", Value(true)));
    ASSERT_TRUE(defaults.synchronize());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<Value> stored = readPropertyList(file.readAll());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, Value(ValueDictionary{{"KXMarginUnit", Value(2)},
                                             {"Favorite", Value(ValueArray{Value("Birthday")})},
                                             {"KXAutoSnap", Value(true)}}));
}

// A slider moved step by step changes a setting a hundred times a second: every read sees the newest value at
// once, the file is written when the changes pause, and never on the thread that made them.
TEST(UserDefaults, ChangesInARowAreReadAtOnceAndWrittenTogetherOffTheCallingThread) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    UserDefaults defaults(path);
    const kxtest::FileWrites writes(path);
    for (int step = 1; step <= 100; ++step) {
        ASSERT_TRUE(defaults.setValue("KXZoom", Value(step / 100.0)));
        ASSERT_DOUBLE_EQ(defaults.doubleValue("KXZoom"), step / 100.0);
    }
    defaults.removeValue("KXAutoSnap");  // never stored: nothing to write for it
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return UserDefaults(path).doubleValue("KXZoom") == 1.0; }));
    EXPECT_GE(writes.count(), 1);
    EXPECT_LE(writes.count(), 2);
    EXPECT_TRUE(writes.allOffThisThread());
}

// What a store changed reaches the file when the store ends, however short its life, and stores on the same
// file (as of two running copies of the program) each keep what the other wrote.
TEST(UserDefaults, StoresThatEndWriteEveryChangeAndKeepEachOthers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    {
        UserDefaults seed(path);
        seed.setValue("KXShowWelcome", Value(true));
        seed.setValue("KXLastFolder", Value("/home/someone"));
    }
    {
        const kxtest::FileWrites writes(path);
        {
            UserDefaults first(path);
            UserDefaults second(path);
            first.setValue("KXAutoSnap", Value(true));
            second.setValue("KXZoom", Value(1.5));
            first.setValue("KXMarginUnit", Value(2));
            second.removeValue("KXLastFolder");
        }
        EXPECT_EQ(writes.count(), 2);  // one for each store
    }
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.value("KXShowWelcome"), Value(true));
    EXPECT_EQ(reopened.value("KXAutoSnap"), Value(true));
    EXPECT_EQ(reopened.value("KXZoom"), Value(1.5));
    EXPECT_EQ(reopened.value("KXMarginUnit"), Value(2));
    EXPECT_TRUE(reopened.value("KXLastFolder").isNil());
}

// A write that fails keeps its changes for the next one and is said once, by an alert on the active window;
// synchronize() answers whether the changes reached the disk. Once a write succeeds, a new failure is said
// again.
TEST(UserDefaults, AFailedWriteIsSaidOnceAndKeptUntilTheDiskTakesIt) {
    kxtest::DesktopDouble desktop;
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    UserDefaults defaults(path);
    {
        const kxtest::FullDisk disk(0);
        EXPECT_TRUE(defaults.setValue("KXLastFolder", Value("/home/someone/Pictures")));  // taken, not yet written
        ASSERT_TRUE(kxtest::processEventsUntil([&] { return !desktop.alerts.empty(); }));  // the writer's try
        ASSERT_EQ(desktop.alerts.size(), 1u);
        EXPECT_EQ(desktop.alertWindows[0], nullptr);  // the active window
        EXPECT_EQ(desktop.alerts[0].style, kx::Alert::Style::Warning);
        EXPECT_FALSE(desktop.alerts[0].message.isEmpty());
        EXPECT_TRUE(desktop.alerts[0].details.contains(path)) << qPrintable(desktop.alerts[0].details);  // the reason

        EXPECT_TRUE(defaults.setValue("KXAutoSnap", Value(true)));
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_FALSE(defaults.synchronize());
        QCoreApplication::processEvents();
        EXPECT_EQ(desktop.alerts.size(), 1u);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(defaults.stringValue("KXLastFolder"), "/home/someone/Pictures");
    }
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).stringValue("KXLastFolder"), "/home/someone/Pictures");
    EXPECT_EQ(UserDefaults(path).value("KXAutoSnap"), Value(true));

    {
        const kxtest::FullDisk disk(0);
        defaults.setValue("KXZoom", Value(2.0));
        EXPECT_FALSE(defaults.synchronize());
        ASSERT_TRUE(kxtest::processEventsUntil([&] { return desktop.alerts.size() == 2; }));
    }
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).doubleValue("KXZoom"), 2.0);
}
