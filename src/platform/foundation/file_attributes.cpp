#include "platform/foundation/file_attributes.h"
#include "platform/foundation/atomic_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kx {

namespace {

const QByteArray kAccessACL = QByteArrayLiteral("system.posix_acl_access");
const QByteArray kDefaultACL = QByteArrayLiteral("system.posix_acl_default");

bool fail(QString* error, const QString& action, const QString& path, int errorNumber) {
    if (error)
        *error = fileErrorText(action, path, errorNumber);
    return false;
}

// A filesystem that has no extended attributes (or none of this kind) answers with one of these.
bool unsupported(int errorNumber) {
    return errorNumber == ENOTSUP || errorNumber == EOPNOTSUPP || errorNumber == ENOSYS;
}

// Attributes that only the system itself may set, and that a new entry gets from the system anyway.
bool isSystemOwned(const QByteArray& name) {
    return name.startsWith("trusted.") || name.startsWith("security.");
}

// The names of the entry's extended attributes; empty on a filesystem without them.
std::optional<std::vector<QByteArray>> attributeNames(const QByteArray& path, int* errorNumber) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::llistxattr(path.constData(), nullptr, 0);
        if (size < 0) {
            if (unsupported(errno))
                return std::vector<QByteArray>{};
            *errorNumber = errno;
            return std::nullopt;
        }
        QByteArray list(size, '\0');
        const ssize_t got = size == 0 ? 0 : ::llistxattr(path.constData(), list.data(), size_t(list.size()));
        if (got < 0 && errno == ERANGE)
            continue;  // an attribute was added meanwhile
        if (got < 0) {
            *errorNumber = errno;
            return std::nullopt;
        }
        std::vector<QByteArray> names;
        for (const QByteArray& name : list.left(got).split('\0'))
            if (!name.isEmpty())
                names.push_back(name);
        return names;
    }
    *errorNumber = ERANGE;
    return std::nullopt;
}

std::optional<QByteArray> attributeValue(const QByteArray& path, const QByteArray& name, int* errorNumber) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0) {
            *errorNumber = errno;
            return std::nullopt;
        }
        QByteArray value(size, '\0');
        const ssize_t got = size == 0 ? 0 : ::lgetxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0) {
            *errorNumber = errno;
            return std::nullopt;
        }
        value.truncate(got);
        return value;
    }
    *errorNumber = ERANGE;
    return std::nullopt;
}

// ---- ACL entries, in the kernel's form: a 4-byte version (2), then entries of tag, permissions, id ----

struct ACLEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};

enum : std::uint16_t { kUserObject = 0x01, kUser = 0x02, kGroupObject = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20 };
constexpr std::uint32_t kNoId = 0xffffffffu;
constexpr std::uint32_t kACLVersion = 2;

std::optional<std::vector<ACLEntry>> parseACL(const QByteArray& bytes) {
    if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0)
        return std::nullopt;
    std::uint32_t version;
    std::memcpy(&version, bytes.constData(), 4);
    if (version != kACLVersion)
        return std::nullopt;
    std::vector<ACLEntry> entries;
    for (qsizetype at = 4; at < bytes.size(); at += 8) {
        ACLEntry entry;
        std::memcpy(&entry.tag, bytes.constData() + at, 2);
        std::memcpy(&entry.permissions, bytes.constData() + at + 2, 2);
        std::memcpy(&entry.id, bytes.constData() + at + 4, 4);
        entries.push_back(entry);
    }
    return entries;
}

QByteArray writeACL(std::vector<ACLEntry> entries) {
    // The kernel takes entries in the order of their tags, named ones by id.
    std::sort(entries.begin(), entries.end(), [](const ACLEntry& a, const ACLEntry& b) {
        return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    });
    QByteArray bytes(reinterpret_cast<const char*>(&kACLVersion), 4);
    for (const ACLEntry& entry : entries) {
        bytes.append(reinterpret_cast<const char*>(&entry.tag), 2);
        bytes.append(reinterpret_cast<const char*>(&entry.permissions), 2);
        bytes.append(reinterpret_cast<const char*>(&entry.id), 4);
    }
    return bytes;
}

ACLEntry* entryOf(std::vector<ACLEntry>& entries, std::uint16_t tag, std::uint32_t id = kNoId) {
    for (ACLEntry& entry : entries)
        if (entry.tag == tag && (id == kNoId || entry.id == id))
            return &entry;
    return nullptr;
}

// Whether the user belongs to the group, as the system's user and group lists say.
bool userIsInGroup(uid_t user, gid_t group) {
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (found->pw_gid == group)
        return true;
    int count = 64;
    std::vector<gid_t> groups(std::size_t(count), 0);
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(std::size_t(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

bool isMember(gid_t group) {
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(std::size_t(count), 0);
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// An entry opened once, without following a link, on which every change is made: whatever takes its path
// meanwhile is never touched. An entry this process may not read is held by an O_PATH descriptor and
// changed through its name in /proc/self/fd, which stands for exactly that entry too.
class OpenEntry {
public:
    explicit OpenEntry(const QByteArray& native) {
        m_fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0 && (errno == EACCES || errno == EPERM)) {
            m_fd = ::open(native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            m_byPath = m_fd >= 0;
        }
        if (m_fd >= 0)
            m_procPath = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(m_fd);
    }
    // An entry open at a descriptor the caller keeps.
    explicit OpenEntry(int fd) : m_fd(fd), m_owned(false) {}
    ~OpenEntry() {
        if (m_fd >= 0 && m_owned)
            ::close(m_fd);
    }
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;

    // The descriptor; -1 with errno set when the entry could not be opened (ELOOP for a symbolic link).
    int fd() const { return m_fd; }
    int stat(struct stat* st) const { return ::fstat(m_fd, st); }
    int own(uid_t owner, gid_t group) const {
        return m_byPath ? ::chown(m_procPath.constData(), owner, group) : ::fchown(m_fd, owner, group);
    }
    int setMode(mode_t mode) const { return m_byPath ? ::chmod(m_procPath.constData(), mode) : ::fchmod(m_fd, mode); }
    int setAttribute(const QByteArray& name, const QByteArray& value) const {
        return m_byPath ? ::setxattr(m_procPath.constData(), name.constData(), value.constData(), std::size_t(value.size()), 0)
                        : ::fsetxattr(m_fd, name.constData(), value.constData(), std::size_t(value.size()), 0);
    }
    int removeAttribute(const QByteArray& name) const {
        return m_byPath ? ::removexattr(m_procPath.constData(), name.constData()) : ::fremovexattr(m_fd, name.constData());
    }

private:
    int m_fd = -1;
    bool m_owned = true;
    bool m_byPath = false;
    QByteArray m_procPath;
};

// Where an entry this process made could not get the owner or group it was meant to have, those who reached
// the old entry through them get the same permissions by name in its ACL: the former owner (unless their
// group gives them as much), and the former group. Nobody who could open the old entry is shut out of the
// new one. A filesystem without ACLs is no failure.
bool keepAccessOfFormerOwners(const OpenEntry& entry, const FileAttributes& attributes, uid_t owner, gid_t group,
                              const QString& path, QString* error) {
    const auto acl = std::find_if(attributes.extended.begin(), attributes.extended.end(),
                                  [](const auto& entry) { return entry.first == kAccessACL; });
    std::optional<std::vector<ACLEntry>> entries = acl != attributes.extended.end() ? parseACL(acl->second) : std::nullopt;
    if (!entries)
        entries = std::vector<ACLEntry>{{kUserObject, std::uint16_t((attributes.mode >> 6) & 7), kNoId},
                                        {kGroupObject, std::uint16_t((attributes.mode >> 3) & 7), kNoId},
                                        {kOther, std::uint16_t(attributes.mode & 7), kNoId}};
    const ACLEntry* ownerEntry = entryOf(*entries, kUserObject);
    const ACLEntry* groupEntry = entryOf(*entries, kGroupObject);
    if (!ownerEntry || !groupEntry)
        return true;
    const std::uint16_t ownerPermissions = ownerEntry->permissions;
    const std::uint16_t groupPermissions = groupEntry->permissions;
    std::vector<ACLEntry> added;
    if (owner != attributes.owner &&
        !((groupPermissions & ownerPermissions) == ownerPermissions && userIsInGroup(attributes.owner, group)))
        added.push_back({kUser, ownerPermissions, std::uint32_t(attributes.owner)});
    if (group != attributes.group)
        added.push_back({kGroup, groupPermissions, std::uint32_t(attributes.group)});
    if (added.empty())
        return true;
    std::uint16_t named = 0;
    for (const ACLEntry& entry : added) {
        if (ACLEntry* there = entryOf(*entries, entry.tag, entry.id))
            there->permissions |= entry.permissions;
        else
            entries->push_back(entry);
    }
    for (const ACLEntry& entry : *entries)
        if (entry.tag == kUser || entry.tag == kGroup || entry.tag == kGroupObject)
            named |= entry.permissions;
    if (ACLEntry* mask = entryOf(*entries, kMask))
        mask->permissions |= named;
    else
        entries->push_back({kMask, named, kNoId});
    const QByteArray bytes = writeACL(*entries);
    if (entry.setAttribute(kAccessACL, bytes) != 0 && !unsupported(errno))
        return fail(error, QStringLiteral("Cannot set the permissions of"), path, errno);
    return true;
}


// Gives the open entry the attributes; see applyFileAttributes().
bool giveAttributes(const OpenEntry& entry, const QString& path, const FileAttributes& attributes, QString* error) {
    struct stat st;
    if (entry.stat(&st) != 0)
        return fail(error, QStringLiteral("Cannot read"), path, errno);
    if (S_ISLNK(st.st_mode))
        return true;

    // Owner and group first: a change of owner clears the set-id bits, which the mode then sets again.
    const bool root = ::geteuid() == 0;
    const uid_t owner = root || attributes.owner == ::geteuid() ? attributes.owner : st.st_uid;
    const gid_t group = root || isMember(attributes.group) ? attributes.group : st.st_gid;
    if ((owner != st.st_uid || group != st.st_gid) && entry.own(owner, group) != 0 && !(errno == EPERM && !root) &&
        !unsupported(errno))
        return fail(error, QStringLiteral("Cannot give the owner of"), path, errno);

    // An ACL the old entry did not have (one the new entry took from its folder's default ACL) goes; only
    // folders have default ACLs.
    for (const QByteArray& acl : {kAccessACL, kDefaultACL}) {
        const bool wanted = std::any_of(attributes.extended.begin(), attributes.extended.end(),
                                        [&](const auto& extended) { return extended.first == acl; });
        if (wanted || (acl == kDefaultACL && !S_ISDIR(st.st_mode)))
            continue;
        if (entry.removeAttribute(acl) != 0 && errno != ENODATA && !unsupported(errno))
            return fail(error, QStringLiteral("Cannot set the permissions of"), path, errno);
    }
    // A filesystem that keeps no modes (FAT) refuses a change it cannot hold.
    if (entry.setMode(attributes.mode) != 0 && errno != EPERM && !unsupported(errno))
        return fail(error, QStringLiteral("Cannot set the permissions of"), path, errno);
    for (const auto& [name, value] : attributes.extended) {
        if (entry.setAttribute(name, value) == 0)
            continue;
        if (unsupported(errno) || (isSystemOwned(name) && (errno == EPERM || errno == EACCES)))
            continue;
        return fail(error, QStringLiteral("Cannot set the attributes of"), path, errno);
    }
    if (entry.stat(&st) != 0)
        return fail(error, QStringLiteral("Cannot read"), path, errno);
    return st.st_uid == attributes.owner && st.st_gid == attributes.group
               ? true
               : keepAccessOfFormerOwners(entry, attributes, st.st_uid, st.st_gid, path, error);
}

}  // namespace

std::optional<FileAttributes> readFileAttributes(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        fail(error, QStringLiteral("Cannot read"), path, errno);
        return std::nullopt;
    }
    FileAttributes attributes;
    attributes.owner = st.st_uid;
    attributes.group = st.st_gid;
    attributes.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode))
        return attributes;
    int reason = 0;
    const std::optional<std::vector<QByteArray>> names = attributeNames(native, &reason);
    if (!names) {
        fail(error, QStringLiteral("Cannot read the attributes of"), path, reason);
        return std::nullopt;
    }
    for (const QByteArray& name : *names) {
        const std::optional<QByteArray> value = attributeValue(native, name, &reason);
        if (value)
            attributes.extended.emplace_back(name, *value);
        else if (reason != ENODATA && !(isSystemOwned(name) && (reason == EPERM || reason == EACCES))) {
            fail(error, QStringLiteral("Cannot read the attributes of"), path, reason);
            return std::nullopt;
        }
    }
    return attributes;
}

bool mayGiveOwnership(uid_t owner, gid_t group) {
    if (::geteuid() == 0)
        return true;
    return owner == ::geteuid() && isMember(group);
}

bool applyFileAttributes(const QString& path, const FileAttributes& attributes, QString* error) {
    const OpenEntry entry(QFile::encodeName(path));
    if (entry.fd() < 0) {
        if (errno == ELOOP)
            return true;  // a symbolic link keeps what it has
        return fail(error, QStringLiteral("Cannot read"), path, errno);
    }
    return giveAttributes(entry, path, attributes, error);
}

bool applyFileAttributes(int fd, const QString& path, const FileAttributes& attributes, QString* error) {
    const OpenEntry entry(fd);
    return giveAttributes(entry, path, attributes, error);
}

}  // namespace kx
