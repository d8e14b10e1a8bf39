#include "platform/foundation/user_defaults.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/bounded_read.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/property_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace kx {

namespace {

// A settings file larger than this is not the application's own.
constexpr qint64 kMaxSettingsBytes = 16 * 1024 * 1024;

// The writer writes once changes have paused this long, and never lets a change wait longer than the
// longest wait, however steadily more come.
constexpr std::chrono::milliseconds kSettingsQuietPeriod{500};
constexpr std::chrono::milliseconds kSettingsLongestWait{5000};

// The values a settings file holds: a property list dictionary, or the INI form of earlier versions (a
// stored value that no longer reads, as after a hand edit, counts as missing). Empty when there is no file.
ValueDictionary readSettingsFile(const QString& path) {
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxSettingsBytes);
    if (!bytes || bytes->isEmpty())
        return {};
    if (const std::optional<Value> list = readPropertyList(*bytes); list && list->type() == Value::Type::Dictionary)
        return list->toDictionary();
    ValueDictionary values;
    const QSettings legacy(path, QSettings::IniFormat);
    for (const QString& key : legacy.allKeys())
        if (std::optional<Value> v = readPropertyList(legacy.value(key).toByteArray()))
            values[key] = std::move(*v);
    return values;
}

void applySettingsChanges(ValueDictionary& values, const std::map<QString, std::optional<Value>>& changes) {
    for (const auto& [key, change] : changes) {
        if (change)
            values[key] = *change;
        else
            values.erase(key);
    }
}

// Tells the person, on the main thread and without holding up the one that found it, that the settings
// could not be written. A process without an application object (one that is ending) has no one to tell.
void saySettingsNotWritten(const QString& reason) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [reason] {
            const Bundle& bundle = Bundle::main();
            Alert alert;
            alert.style = Alert::Style::Warning;
            alert.message = bundle.localizedString(QStringLiteral("SettingsNotSaved"), QStringLiteral("Localizable"),
                                                   QStringLiteral("Your settings could not be saved."));
            alert.informative = bundle.localizedString(QStringLiteral("SettingsNotSavedTip"), QStringLiteral("Localizable"),
                                                       QStringLiteral("The changes are kept, and saved with the next change."));
            alert.details = reason;
            desktop().alert(nullptr, alert);
        },
        Qt::QueuedConnection);
}

}  // namespace

UserDefaults::UserDefaults(const QString& filePath) {
    const std::lock_guard writing(m_writeMutex);
    openFile(filePath);
}

UserDefaults::~UserDefaults() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    const std::lock_guard writing(m_writeMutex);
    writeWaitingChanges();
}

void UserDefaults::openFile(const QString& filePath) {
    if (!m_filePath.isEmpty())
        writeWaitingChanges();  // what the current file is owed, before the store leaves it
    ValueDictionary stored = readSettingsFile(filePath);
    const std::lock_guard lock(m_mutex);
    m_filePath = filePath;
    m_stored = std::move(stored);
    m_changes.clear();
    m_firstWaiting.reset();
    m_writeAt.reset();
    m_failureSaid = false;
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(defaultFilePath());
    return defaults;
}

QString UserDefaults::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kollage/Kollage.conf");
}

void UserDefaults::setStandardFilePath(const QString& filePath) {
    UserDefaults& defaults = standard();
    const std::lock_guard writing(defaults.m_writeMutex);
    defaults.openFile(filePath.isEmpty() ? defaultFilePath() : filePath);
    const std::lock_guard lock(defaults.m_mutex);
    defaults.m_registered.clear();
}

QString UserDefaults::filePath() const {
    const std::lock_guard lock(m_mutex);
    return m_filePath;
}

void UserDefaults::registerDefaults(const ValueDictionary& defaults) {
    const std::lock_guard lock(m_mutex);
    for (const auto& [key, v] : defaults)
        m_registered[key] = v;
}

Value UserDefaults::value(const QString& key) const {
    if (key.isEmpty())
        return {};
    const std::lock_guard lock(m_mutex);
    if (auto it = m_stored.find(key); it != m_stored.end())
        return it->second;
    auto it = m_registered.find(key);
    return it == m_registered.end() ? Value() : it->second;
}

bool UserDefaults::setValue(const QString& key, const Value& value) {
    if (key.isEmpty())
        return false;
    if (value.isNil()) {
        removeValue(key);
        return true;
    }
    // Only what a property list can hold is stored.
    QString error;
    if (writePropertyList(value, PropertyListFormat::Binary, &error).isEmpty()) {
        qWarning("UserDefaults: cannot store %s: %s", qPrintable(key), qPrintable(error));
        return false;
    }
    const std::lock_guard lock(m_mutex);
    m_stored[key] = value;
    m_changes[key] = value;
    scheduleWrite();
    return true;
}

void UserDefaults::removeValue(const QString& key) {
    if (key.isEmpty())
        return;
    const std::lock_guard lock(m_mutex);
    if (m_stored.erase(key) == 0 && !m_changes.count(key))
        return;
    m_changes[key] = std::nullopt;
    scheduleWrite();
}

bool UserDefaults::hasStoredValue(const QString& key) const {
    if (key.isEmpty())
        return false;
    const std::lock_guard lock(m_mutex);
    return m_stored.count(key) != 0;
}

void UserDefaults::scheduleWrite() {
    const Clock::time_point now = Clock::now();
    if (!m_firstWaiting)
        m_firstWaiting = now;
    m_writeAt = std::min(now + kSettingsQuietPeriod, *m_firstWaiting + kSettingsLongestWait);
    if (!m_writer.joinable() && !m_stopping)
        m_writer = std::thread([this] { writerLoop(); });
    m_wake.notify_one();
}

void UserDefaults::writerLoop() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_writeAt) {
            m_wake.wait(lock);
            continue;
        }
        if (Clock::now() < *m_writeAt) {
            m_wake.wait_until(lock, *m_writeAt);
            continue;  // a later change may have moved the time, or the store may be ending
        }
        m_writeAt.reset();
        lock.unlock();
        {
            const std::lock_guard writing(m_writeMutex);
            writeWaitingChanges();
        }
        lock.lock();
    }
}

bool UserDefaults::writeWaitingChanges() {
    Changes changes;
    QString path;
    {
        const std::lock_guard lock(m_mutex);
        if (m_changes.empty())
            return true;  // a failed write puts its changes back, so nothing waiting means all are written
        changes.swap(m_changes);
        path = m_filePath;
        m_firstWaiting.reset();
        m_writeAt.reset();
    }
    // What other processes wrote since this store last read the file stays, unless this store changed it.
    ValueDictionary merged = readSettingsFile(path);
    applySettingsChanges(merged, changes);
    QString error;
    const QByteArray bytes = writePropertyList(Value(merged), PropertyListFormat::Xml, &error);
    bool written = false;
    if (!bytes.isEmpty()) {
        const QString folder = QFileInfo(path).absolutePath();
        if (QDir().mkpath(folder))
            written = writeFileAtomically(path, bytes, &error);
        else
            error = QStringLiteral("The folder \"%1\" could not be made.").arg(folder);
    }
    bool say = false;
    {
        const std::lock_guard lock(m_mutex);
        if (written) {
            applySettingsChanges(merged, m_changes);  // made while the file was written: they stay in front
            m_stored = std::move(merged);
            m_failureSaid = false;
        } else {
            // Kept for the next write; a change made meanwhile is newer and wins.
            for (auto& [key, change] : changes)
                m_changes.try_emplace(key, std::move(change));
            say = !std::exchange(m_failureSaid, true);
        }
    }
    if (say)
        saySettingsNotWritten(error);
    return written;
}

bool UserDefaults::synchronize() {
    const std::lock_guard writing(m_writeMutex);
    if (!writeWaitingChanges())
        return false;
    ValueDictionary fresh = readSettingsFile(filePath());
    const std::lock_guard lock(m_mutex);
    applySettingsChanges(fresh, m_changes);  // made since the write: not in the file yet
    m_stored = std::move(fresh);
    return true;
}

}  // namespace kx
