#include "platform/foundation/user_defaults.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/bounded_read.h"
#include "platform/foundation/property_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

namespace kx {

namespace {

// A settings file larger than this is not the application's own.
constexpr qint64 kMaxSettingsBytes = 16 * 1024 * 1024;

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

}  // namespace

UserDefaults::UserDefaults(const QString& filePath) {
    openFile(filePath);
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::openFile(const QString& filePath) {
    if (!m_filePath.isEmpty())
        writeChanges();  // a last try for changes an earlier write left waiting
    m_filePath = filePath;
    m_stored = readSettingsFile(filePath);
    m_changes.clear();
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
    QMutexLocker lock(&defaults.m_mutex);
    defaults.openFile(filePath.isEmpty() ? defaultFilePath() : filePath);
    defaults.m_registered.clear();
}

QString UserDefaults::filePath() const {
    QMutexLocker lock(&m_mutex);
    return m_filePath;
}

void UserDefaults::registerDefaults(const ValueDictionary& defaults) {
    QMutexLocker lock(&m_mutex);
    for (const auto& [key, v] : defaults)
        m_registered[key] = v;
}

Value UserDefaults::value(const QString& key) const {
    if (key.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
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
    QMutexLocker lock(&m_mutex);
    m_stored[key] = value;
    m_changes[key] = value;
    writeChanges();
    return true;
}

void UserDefaults::removeValue(const QString& key) {
    if (key.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    if (m_stored.erase(key) == 0 && !m_changes.count(key))
        return;
    m_changes[key] = std::nullopt;
    writeChanges();
}

bool UserDefaults::hasStoredValue(const QString& key) const {
    if (key.isEmpty())
        return false;
    QMutexLocker lock(&m_mutex);
    return m_stored.count(key) != 0;
}

bool UserDefaults::writeChanges() {
    if (m_changes.empty())
        return true;
    // What other processes wrote since this store last read the file stays, unless this store changed it.
    ValueDictionary merged = readSettingsFile(m_filePath);
    for (const auto& [key, change] : m_changes) {
        if (change)
            merged[key] = *change;
        else
            merged.erase(key);
    }
    QString error;
    const QByteArray bytes = writePropertyList(Value(merged), PropertyListFormat::Xml, &error);
    if (bytes.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    if (!writeFileAtomically(m_filePath, bytes, &error))
        return false;  // the changes wait for the next write
    m_stored = std::move(merged);
    m_changes.clear();
    return true;
}

bool UserDefaults::synchronize() {
    QMutexLocker lock(&m_mutex);
    if (!writeChanges())
        return false;
    m_stored = readSettingsFile(m_filePath);
    return true;
}

}  // namespace kx
