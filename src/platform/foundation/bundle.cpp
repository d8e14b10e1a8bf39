/*
 * Finds and serves the program's resources folder. Bundle::main is one process-wide instance built
 * from findResourcePath, and every member reads or changes its path and its caches under one
 * mutex. Info.plist and each string table are read at most once per resource path and kept even
 * when empty, until setResourcePath drops both caches.
 */
#include "platform/foundation/bundle.h"

#include "platform/foundation/property_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace kx {

namespace {

// Larger files are refused before reading. This holds for Info.plist as well as for string tables.
constexpr qint64 kMaxResourceFileSize = 16 * 1024 * 1024;

// Without a QCoreApplication, the folder comes from resolving the /proc/self/exe link to the
// executable and taking the folder that holds it.
QString runningExecutableDir() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

bool holdsInfoPlist(const QString& dir) {
    return QFileInfo(dir + QStringLiteral("/Info.plist")).isFile();
}

// A relative path that stays inside the folder it is joined to.
bool staysInside(const QString& relative) {
    if (relative.startsWith(u'/'))
        return false;
    // Empty parts are skipped, so "a//b" passes. Only a part that is exactly ".." refuses the
    // path; "..x" is kept.
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    return !parts.contains(QStringLiteral(".."));
}

// Whether the folder is the other one or lies beneath it, both taken with links resolved.
bool isInside(const QString& dir, const QString& root) {
    const QString canonicalDir = QDir(dir).canonicalPath();
    const QString canonicalRoot = QDir(root).canonicalPath();
    // A folder that does not exist has no canonical path, so it is never inside anything.
    if (canonicalDir.isEmpty() || canonicalRoot.isEmpty())
        return false;
    // The '/' added before the prefix test keeps siblings out: "/src/build2" is not inside
    // "/src/build".
    return canonicalDir == canonicalRoot || canonicalDir.startsWith(canonicalRoot + u'/');
}

std::optional<QByteArray> readSmallFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives nullopt without a warning, so a missing Info.plist or
    // table stays quiet.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > kMaxResourceFileSize) {
        qWarning("Bundle: %s is too large to be a resource table", qPrintable(path));
        return std::nullopt;
    }
    return file.readAll();
}

}  // namespace

Bundle::Bundle(const QString& resourcePath) : m_resourcePath(resourcePath) {}

Bundle& Bundle::main() {
    // Built on first use; a function-local static is initialised once even across threads. Its
    // path changes later only through setMainResourcePath.
    static Bundle bundle(findResourcePath());
    return bundle;
}

void Bundle::setMainResourcePath(const QString& path) {
    main().setResourcePath(path.isEmpty() ? findResourcePath() : path);
}

void Bundle::setResourcePath(const QString& path) {
    QMutexLocker lock(&m_mutex);
    m_resourcePath = path;
    // Clearing both caches makes the next infoDictionary or localizedString read from the new
    // folder.
    m_info.reset();
    m_tables.clear();
}

QString Bundle::findResourcePath(const QString& executableDir) {
    const QString fromEnvironment = qEnvironmentVariable("KX_RESOURCES_DIR");
    // The environment variable wins without any check for an Info.plist. A relative value is made
    // absolute against the current folder.
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    const QString exeDir = executableDir.isEmpty() ? runningExecutableDir() : executableDir;
    QStringList candidates = {exeDir + QStringLiteral("/resources"),
                              exeDir + QStringLiteral("/" KX_RESOURCES_INSTALLED)};
#if defined(KX_SOURCE_RESOURCES_DIR) && defined(KX_BUILD_DIR)
    // The source tree serves only executables that still run inside the build tree they were built in: an
    // installed or moved program never reaches into a source folder that happens to exist.
    if (isInside(exeDir, QStringLiteral(KX_BUILD_DIR)))
        candidates << QStringLiteral(KX_SOURCE_RESOURCES_DIR);
#endif
    for (const QString& dir : candidates) {
        if (holdsInfoPlist(dir))
            return QDir(dir).canonicalPath();
    }
    qWarning("Bundle: no resources folder found beside %s", qPrintable(exeDir));
    // When no candidate holds an Info.plist, the "resources" folder beside the executable is still
    // returned, so later lookups find nothing.
    return QDir(candidates.first()).absolutePath();
}

QString Bundle::resourcePath() const {
    QMutexLocker lock(&m_mutex);
    return m_resourcePath;
}

QString Bundle::pathForResource(const QString& name, const QString& type, const QString& subfolder) const {
    if (name.isEmpty())
        return {};
    QString file = name;
    if (!type.isEmpty())
        file += type.startsWith(u'.') ? type : QStringLiteral(".") + type;
    const QString relative = subfolder.isEmpty() ? file : subfolder + u'/' + file;
    if (!staysInside(relative))
        return {};
    const QFileInfo info(resourcePath() + u'/' + relative);
    // Only existence is checked, so a folder of that name counts too. The result is absolute, but
    // its links are not resolved.
    return info.exists() ? info.absoluteFilePath() : QString();
}

ValueDictionary Bundle::infoDictionary() const {
    QMutexLocker lock(&m_mutex);
    if (!m_info) {
        // The cache is set to an empty dictionary before reading, so a missing, oversized or
        // damaged Info.plist is not read again on later calls.
        m_info = ValueDictionary();
        const QString path = m_resourcePath + QStringLiteral("/Info.plist");
        if (std::optional<QByteArray> data = readSmallFile(path)) {
            QString error;
            const std::optional<Value> plist = readPropertyList(*data, &error);
            if (plist && plist->type() == Value::Type::Dictionary)
                m_info = plist->toDictionary();
            else
                qWarning("Bundle: %s is not a dictionary property list: %s", qPrintable(path), qPrintable(error));
        }
    }
    return *m_info;
}

Value Bundle::infoValue(const QString& key) const {
    const ValueDictionary info = infoDictionary();
    auto it = info.find(key);
    return it == info.end() ? Value() : it->second;
}

QString Bundle::bundleIdentifier() const {
    return infoValue(QStringLiteral("CFBundleIdentifier")).toString();
}

QString Bundle::localizedString(const QString& key, const QString& table, const QString& fallback) const {
    const QString tableName = table.isEmpty() ? QStringLiteral("Localizable") : table;
    QMutexLocker lock(&m_mutex);
    auto it = m_tables.find(tableName);
    // Each table name goes to disk once, and whatever results is cached under that name, even an
    // empty table.
    if (it == m_tables.end()) {
        StringsTable strings;
        // A name that climbs out of the folder is never read and stays an empty table.
        if (staysInside(tableName)) {
            const QString path = m_resourcePath + u'/' + tableName + QStringLiteral(".strings");
            if (std::optional<QByteArray> data = readSmallFile(path)) {
                QString error;
                if (std::optional<StringsTable> parsed = parseStringsTable(*data, &error))
                    strings = std::move(*parsed);
                else
                    qWarning("Bundle: %s: %s", qPrintable(path), qPrintable(error));
            }
        }
        it = m_tables.emplace(tableName, std::move(strings)).first;
    }
    auto found = it->second.find(key);
    if (found != it->second.end())
        return found->second;
    return fallback.isEmpty() ? key : fallback;
}

QString localized(const QString& key) {
    return Bundle::main().localizedString(key);
}

}  // namespace kx
