#include "document/package_leftovers.h"

#include "document/package_file_calls.h"
#include "platform/foundation/file_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kx {

namespace {

const QString kWorkWord = QStringLiteral("saving");
const QString kAsideWord = QStringLiteral("replaced");
const QString kUuidPattern = QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
// The longest tail after the stem: ".replaced-" with a process id of 10 digits, "-" and a UUID.
constexpr int kLongestTail = 10 + 10 + 1 + 36;
// A folder of the earlier naming is taken for a leftover once it has not changed for this long.
constexpr std::time_t kUnlockedLeftoverAge = 60 * 60;
// Tries at making a side folder that no clean-up took first.
constexpr int kFolderAttempts = 8;

struct SideFolder {
    QString path;
    PackageSideFolder kind = PackageSideFolder::Work;
    pid_t pid = 0;  // 0 for the earlier naming, which had no process id
};

QString sideStem(const QString& package) {
    const QFileInfo info(package);
    return hiddenSideStem(info.absolutePath(), info.fileName(), kLongestTail);
}

// The process id a side folder's name carries; 0 when it has none or one out of range.
pid_t namedProcess(const QRegularExpressionMatch& match, int group) {
    if (!match.hasCaptured(group))
        return 0;
    const qlonglong pid = match.captured(group).toLongLong();
    return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

// The side folders of the package among the entries of its folder and, for saves into the package itself,
// among its own entries: asides first.
std::vector<SideFolder> sideFoldersOf(const QString& package) {
    const QFileInfo info(package);
    if (info.fileName().isEmpty())
        return {};
    const QRegularExpression beside(QStringLiteral("^\\.%1\\.(%2|%3)-(?:([0-9]{1,10})-)?%4$")
                                        .arg(QRegularExpression::escape(sideStem(package)), kWorkWord, kAsideWord, kUuidPattern));
    std::vector<SideFolder> asides, works;
    const QDir folder(info.absolutePath());
    for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = beside.match(entry);
        if (!match.hasMatch())
            continue;
        SideFolder side{folder.filePath(entry), match.captured(1) == kAsideWord ? PackageSideFolder::Aside : PackageSideFolder::Work,
                        namedProcess(match, 2)};
        if (match.hasCaptured(2) && side.pid == 0)
            continue;
        if (side.kind == PackageSideFolder::Aside && side.pid == 0)
            continue;  // set-aside folders always carry a process id
        (side.kind == PackageSideFolder::Aside ? asides : works).push_back(side);
    }
    asides.insert(asides.end(), works.begin(), works.end());
    static const QRegularExpression insidePid(QStringLiteral("^\\.%1-([0-9]+)-").arg(kWorkWord));
    const QDir inside(package);
    for (const QString& entry : inside.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (isInsideSaveFolderName(entry))
            asides.push_back({inside.filePath(entry), PackageSideFolder::Inside, namedProcess(insidePid.match(entry), 1)});
    return asides;
}

// Whether a side folder is left over from a save that no longer runs. The save's lock decides; only where
// the filesystem has no locks do the process id and, for the earlier naming, the folder's age tell instead.
bool isLeftover(const SideFolder& side, const struct stat& st, FolderLock::State lock) {
    const bool old = std::time(nullptr) - st.st_mtime >= kUnlockedLeftoverAge;
    if (side.pid == 0)
        return old && lock != FolderLock::State::Busy && lock != FolderLock::State::Unavailable;
    switch (lock) {
    case FolderLock::State::Held:
        return true;
    case FolderLock::State::NoLocks:
        return side.pid == ::getpid() || !processIsAlive(side.pid);
    case FolderLock::State::Busy:
    case FolderLock::State::Unavailable:
        break;
    }
    return false;
}

// A folder of this process's own, whatever ACL it took from the folder around it.
void closeToOthers(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    ::removexattr(native.constData(), "system.posix_acl_default");
    ::removexattr(native.constData(), "system.posix_acl_access");
    ::chmod(native.constData(), 0700);
}

bool nothingAt(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
}

}  // namespace

QString newPackageSaveToken() {
    return QStringLiteral("%1-%2").arg(::getpid()).arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

QString packageSideFolderPath(const QString& package, PackageSideFolder kind, const QString& token) {
    if (kind == PackageSideFolder::Inside)
        return QFileInfo(package).absoluteFilePath() + QStringLiteral("/.") + kWorkWord + QLatin1Char('-') + token;
    return QFileInfo(package).absolutePath() + QStringLiteral("/.") + sideStem(package) + QLatin1Char('.') +
           (kind == PackageSideFolder::Aside ? kAsideWord : kWorkWord) + QLatin1Char('-') + token;
}

bool isInsideSaveFolderName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.%1-[0-9]{1,10}-%2$").arg(kWorkWord, kUuidPattern));
    return pattern.match(name).hasMatch();
}

FolderLock::FolderLock(const QString& folder, bool wait) {
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int result;
    do
        result = ::flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        m_state = State::Held;
    else if (errno == EWOULDBLOCK)
        m_state = State::Busy;
    else
        m_state = State::NoLocks;
}

FolderLock::~FolderLock() {
    if (m_fd >= 0)
        ::close(m_fd);  // closing the only descriptor releases the lock
}

bool FolderLock::isAt(const QString& folder) const {
    struct stat held, there;
    return m_fd >= 0 && ::fstat(m_fd, &held) == 0 && ::lstat(QFile::encodeName(folder).constData(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

std::unique_ptr<FolderLock> makeLockedSideFolder(const QString& package, PackageSideFolder kind, unsigned mode,
                                                 QString* token, QString* error) {
    const auto failed = [&](const QString& path, int reason) {
        if (error)
            *error = fileErrorText(QStringLiteral("Cannot write in the folder"), QFileInfo(path).absolutePath(), reason);
        errno = reason;
        return nullptr;
    };
    QString path;
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        *token = newPackageSaveToken();
        path = packageSideFolderPath(package, kind, *token);
        if (::mkdir(QFile::encodeName(path).constData(), mode_t(mode)) != 0)
            return failed(path, errno);
        if (mode == 0700)
            closeToOthers(path);
        // Between the folder's making and its locking, a clean-up in another process may have taken it.
        auto lock = std::make_unique<FolderLock>(path);
        if ((lock->state() == FolderLock::State::Held || lock->state() == FolderLock::State::NoLocks) && lock->isAt(path))
            return lock;
    }
    return failed(path, EBUSY);
}

void tidyPackageLeftovers(const QString& package) {
    const QString target = QFileInfo(package).absoluteFilePath();
    for (const SideFolder& side : sideFoldersOf(target)) {
        struct stat st;
        if (::lstat(QFile::encodeName(side.path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const FolderLock lock(side.path);
        if (!isLeftover(side, st, lock.state()))
            continue;
        if (side.kind == PackageSideFolder::Aside && nothingAt(target) &&
            packageFileCalls().rename(side.path, target, 0) == 0) {
            syncPath(QFileInfo(target).absolutePath(), true, nullptr);
            continue;
        }
        removeTree(side.path);
    }
}

}  // namespace kx
