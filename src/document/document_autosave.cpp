#include "document/document_autosave.h"

#include "document/package_file_calls.h"
#include "document/package_leftovers.h"
#include "document/package_entry.h"
#include "document/project_image_paths.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_entries.h"
#include "platform/foundation/property_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

const QString kRecordName = QStringLiteral("Autosave.plist");
const QString kFileKey = QStringLiteral("FileURL");
const QString kPackageKey = QStringLiteral("Package");
const QString kProcessKey = QStringLiteral("Process");
// The stamp of the document's file: "Package" and "Info", each [device, inode, seconds, nanoseconds].
const QString kStampKey = QStringLiteral("FileStamp");
const QString kStampPackageKey = QStringLiteral("Package");
const QString kStampInfoKey = QStringLiteral("Info");
// The hidden name a slot has while it is made: ".new-PID-UUID".
const QString kStagingPrefix = QStringLiteral(".new-");

struct Record {
    QString package;  // a name inside the slot
    QString fileURL;
    qint64 process = 0;
    std::optional<PackageStamp> fileStamp;
};

Value stampValue(const FileStamp& stamp) {
    if (!stamp.exists)
        return Value();
    // The numbers are kept bit for bit in the list's signed integers.
    return Value(ValueArray{Value(qint64(stamp.device)), Value(qint64(stamp.inode)), Value(qint64(stamp.modified.tv_sec)),
                            Value(qint64(stamp.modified.tv_nsec))});
}

// A stamp read back; a missing entry is a file that was not there, anything malformed no stamp at all.
std::optional<FileStamp> stampOfValue(const ValueDictionary& dictionary, const QString& key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end())
        return FileStamp{};
    if (it->second.type() != Value::Type::Array)
        return std::nullopt;
    const ValueArray& numbers = it->second.toArray();
    if (numbers.size() != 4 ||
        std::any_of(numbers.begin(), numbers.end(), [](const Value& v) { return v.type() != Value::Type::Integer; }))
        return std::nullopt;
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = dev_t(numbers[0].toInteger());
    stamp.inode = ino_t(numbers[1].toInteger());
    stamp.modified.tv_sec = time_t(numbers[2].toInteger());
    stamp.modified.tv_nsec = long(numbers[3].toInteger());
    return stamp;
}

std::optional<PackageStamp> packageStampOfValue(const ValueDictionary& record) {
    const auto it = record.find(kStampKey);
    if (it == record.end() || it->second.type() != Value::Type::Dictionary)
        return std::nullopt;
    const std::optional<FileStamp> package = stampOfValue(it->second.toDictionary(), kStampPackageKey);
    const std::optional<FileStamp> info = stampOfValue(it->second.toDictionary(), kStampInfoKey);
    if (!package || !info)
        return std::nullopt;
    return PackageStamp{*package, *info};
}

std::optional<Record> readRecord(const QString& slot) {
    const QString path = slot + QLatin1Char('/') + kRecordName;
    if (!isPlainFile(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const std::optional<Value> value = readPropertyList(file.readAll());
    if (!value || value->type() != Value::Type::Dictionary)
        return std::nullopt;
    const ValueDictionary& dictionary = value->toDictionary();
    const auto text = [&](const QString& key) {
        const auto it = dictionary.find(key);
        return it != dictionary.end() && it->second.type() == Value::Type::String ? it->second.toString() : QString();
    };
    Record record{text(kPackageKey), text(kFileKey), 0, packageStampOfValue(dictionary)};
    if (const auto it = dictionary.find(kProcessKey); it != dictionary.end() && it->second.type() == Value::Type::Integer)
        record.process = it->second.toInteger();
    // The package is a plain name inside the slot (none before the first autosave); the document's file,
    // when there is one, an absolute path.
    if (record.package.contains(QLatin1Char('/')) || record.package.startsWith(QLatin1Char('.')) ||
        record.package.contains(QChar(0)) || (!record.fileURL.isEmpty() && !QDir::isAbsolutePath(record.fileURL)))
        return std::nullopt;
    return record;
}

// Whether a process of the application still uses the slot: it holds the lock or, where the filesystem has
// no locks, the process that wrote its record still runs.
bool isInUse(const QString& slot, const FolderLock& lock) {
    if (lock.state() == FolderLock::State::Busy)
        return true;
    if (lock.state() == FolderLock::State::Held)
        return false;
    const std::optional<Record> record = readRecord(slot);
    return record && record->process != ::getpid() && processIsAlive(record->process);
}

bool isWholePackage(const QString& package) {
    return isPlainFolder(package) && isPlainFile(package + QStringLiteral("/info.xml"));
}

// The whole package a slot left behind holds, or empty when it holds none. An autosave killed half-way
// through putting its new copy in place (where the filesystem cannot exchange two folders in one step) may
// have left the last copy only under its set-aside name: it is moved back first. A slot whose record is
// missing or names nothing whole still offers a whole package it holds under another name.
QString autosavedPackage(const QString& slot, const std::optional<Record>& record) {
    if (record && !record->package.isEmpty()) {
        const QString named = slot + QLatin1Char('/') + record->package;
        tidyPackageLeftovers(named);
        if (isWholePackage(named))
            return named;
    }
    const QDir folder(slot);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (isWholePackage(folder.filePath(name)))
            return folder.filePath(name);
    return {};
}

}  // namespace

AutosaveSlot::AutosaveSlot(QString folder, std::unique_ptr<FolderLock> lock)
    : m_folder(std::move(folder)), m_lock(std::move(lock)) {}

AutosaveSlot::~AutosaveSlot() = default;

std::unique_ptr<AutosaveSlot> AutosaveSlot::create(const QString& autosaveFolder, QString* error) {
    const QString root = QDir::cleanPath(QFileInfo(autosaveFolder).absoluteFilePath());
    // The autosaves hold copies of the person's photos: the folder is theirs alone.
    if (!isPlainFolder(root)) {
        std::error_code made;
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(root).toStdString()), made);
        if (made || !QFileInfo(root).isDir()) {
            if (error)
                *error = fileErrorText(QStringLiteral("Cannot create the folder"), root, made ? made.value() : ENOTDIR);
            return nullptr;
        }
        ::chmod(QFile::encodeName(root).constData(), 0700);
    }
    // The slot is made under a hidden name that no start-up scan takes for a slot, locked and given its
    // record there, and only then moved to its own name: a scan of another process never finds it unlocked
    // and without a record, and so never removes it while it is being made.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString staging = root + QLatin1Char('/') + kStagingPrefix + QString::number(::getpid()) + QLatin1Char('-') + uuid;
    const QString folder = root + QLatin1Char('/') + uuid;
    if (::mkdir(QFile::encodeName(staging).constData(), 0700) != 0) {
        if (error)
            *error = fileErrorText(QStringLiteral("Cannot create the folder"), staging, errno);
        return nullptr;
    }
    std::unique_ptr<AutosaveSlot> slot(new AutosaveSlot(staging, std::make_unique<FolderLock>(staging)));
    // Where the filesystem has no locks, the record's process id tells other processes that the slot is live.
    if (!slot->record(QString(), QString(), std::nullopt, error)) {
        slot->remove();
        return nullptr;
    }
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(folder).constData()) != 0) {
        const int reason = errno;
        slot->remove();
        if (error)
            *error = fileErrorText(QStringLiteral("Cannot create the folder"), folder, reason);
        return nullptr;
    }
    slot->m_folder = folder;
    return slot;
}

std::unique_ptr<AutosaveSlot> AutosaveSlot::adopt(const RecoveredAutosave& recovered) {
    if (!isPlainFolder(recovered.slot))
        return nullptr;
    auto lock = std::make_unique<FolderLock>(recovered.slot);
    if (isInUse(recovered.slot, *lock))
        return nullptr;
    return std::unique_ptr<AutosaveSlot>(
        new AutosaveSlot(QDir::cleanPath(QFileInfo(recovered.slot).absoluteFilePath()), std::move(lock)));
}

QString AutosaveSlot::packagePath(const QString& name, const QString& extension) const {
    QString file = name.isEmpty() ? QStringLiteral("Untitled") : name;
    file.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (file.startsWith(QLatin1Char('.')))
        file.replace(0, 1, QLatin1Char('-'));
    return m_folder + QLatin1Char('/') + file + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
}

bool AutosaveSlot::record(const QString& package, const QString& fileURL, const std::optional<PackageStamp>& fileStamp,
                          QString* error) {
    ValueDictionary dictionary;
    dictionary[kPackageKey] = Value(package.isEmpty() ? QString() : QFileInfo(package).fileName());
    dictionary[kFileKey] = Value(fileURL);
    if (fileStamp && !fileURL.isEmpty()) {
        ValueDictionary stamp;
        if (fileStamp->package.exists)
            stamp[kStampPackageKey] = stampValue(fileStamp->package);
        if (fileStamp->info.exists)
            stamp[kStampInfoKey] = stampValue(fileStamp->info);
        dictionary[kStampKey] = Value(std::move(stamp));
    }
    dictionary[kProcessKey] = Value(qint64(::getpid()));
    const QByteArray bytes = writePropertyList(Value(std::move(dictionary)), PropertyListFormat::Xml, error);
    if (bytes.isEmpty())
        return false;
    const QString path = m_folder + QLatin1Char('/') + kRecordName;
    if (bytes == m_recorded && ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW) == 0 &&
        isPlainFile(path))
        return true;
    m_recorded.clear();
    if (!writeFileAtomically(path, bytes, error))
        return false;
    m_recorded = bytes;
    return true;
}

void AutosaveSlot::remove() {
    removeTree(m_folder);
    m_lock.reset();
}

std::vector<RecoveredAutosave> recoveredAutosaves(const QString& autosaveFolder) {
    struct Found {
        RecoveredAutosave autosave;
        QDateTime written;
    };
    std::vector<Found> found;
    const QDir root(autosaveFolder);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        const QString slot = root.filePath(name);
        if (name.startsWith(kStagingPrefix)) {
            // A slot whose making was cut short holds no autosave yet; one still being made is left alone.
            const qint64 maker = name.mid(kStagingPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong();
            if (isPlainFolder(slot) && maker != ::getpid() && !processIsAlive(maker) &&
                FolderLock(slot).state() != FolderLock::State::Busy)
                removeTree(slot);
            continue;
        }
        if (QUuid::fromString(name).isNull() || !isPlainFolder(slot))
            continue;
        const FolderLock lock(slot);
        if (isInUse(slot, lock))
            continue;
        const std::optional<Record> record = readRecord(slot);
        const QString package = autosavedPackage(slot, record);
        if (package.isEmpty()) {
            removeTree(slot);  // nothing was ever autosaved whole here
            continue;
        }
        found.push_back({{slot, package, record ? record->fileURL : QString(), record ? record->fileStamp : std::nullopt},
                         QFileInfo(isPlainFile(slot + QLatin1Char('/') + kRecordName) ? slot + QLatin1Char('/') + kRecordName : package)
                             .lastModified()});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.written < b.written; });
    std::vector<RecoveredAutosave> autosaves;
    for (Found& f : found)
        autosaves.push_back(std::move(f.autosave));
    return autosaves;
}

void discardRecoveredAutosave(const RecoveredAutosave& recovered) {
    if (const std::unique_ptr<AutosaveSlot> slot = AutosaveSlot::adopt(recovered))
        slot->remove();
}

QString autosaveReferencedPackage(const QString& autosavedPackage, const std::function<QString()>& autosaveFolder) {
    const QFileInfo copy(autosavedPackage);
    const QString slot = copy.absolutePath();
    const std::optional<Record> record = readRecord(slot);
    if (!record || record->fileURL.isEmpty() || record->package != copy.fileName())
        return {};
    // The slot is one of the autosave folder's own.
    const QString folder = autosaveFolder ? autosaveFolder() : QString();
    const QString root = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || QFileInfo(QFileInfo(slot).canonicalFilePath()).absolutePath() != root)
        return {};
    // The named package exactly as written: its canonical form, so no link and no "." or ".." step leads
    // elsewhere, and a whole package, so no folder that merely holds one is taken for it.
    const QString package = record->fileURL;
    if (QFileInfo(package).canonicalFilePath() != package || !isWholePackage(package) ||
        enclosingPackage(package + QLatin1Char('/') + kPackageInfoName) != package)
        return {};
    return package;
}

QString defaultAutosaveFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG rules ignore a relative path.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty() || application.contains(QLatin1Char('/')))
        application = QStringLiteral("Kollage");
    return QDir::cleanPath(state + QLatin1Char('/') + application + QStringLiteral("/Autosave"));
}

}  // namespace kx
