// Who may open a file: its owner, group, permission bits, ACLs and extended attributes, read from one entry
// and given to another, so that a file or folder written anew is open to exactly the people the old one was.
//
// ACLs are the extended attributes "system.posix_acl_access" and "system.posix_acl_default", copied as they
// are; the kernel keeps the group bits of the mode and the ACL's mask in step.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kx {

struct FileAttributes {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;  // permission bits with set-id and sticky bits (07777)
    std::vector<std::pair<QByteArray, QByteArray>> extended;  // name -> value, ACLs included
};

// The attributes of the entry at the path (a symbolic link is not followed); nullopt with *error when the
// entry cannot be read. A filesystem without extended attributes gives none.
std::optional<FileAttributes> readFileAttributes(const QString& path, QString* error = nullptr);

// Whether this process may make an entry it owns belong to the owner and group: root may give anything,
// anyone else only their own user and a group they belong to.
bool mayGiveOwnership(uid_t owner, gid_t group);

// Gives the entry at the path (a file or folder this process made) the attributes: owner and group as far as
// mayGiveOwnership() allows, then the permission bits, then the ACLs and extended attributes, and takes away
// an ACL the attributes do not have. Where the owner or group could not be given, the ACL names the former
// owner (unless their group lets them in as far) and the former group with the permissions they had, so
// nobody who could open the old entry is shut out of the new one. A filesystem that keeps no owners, modes
// or extended attributes is no failure, and neither are the attributes only the system may set (trusted.*,
// security.*). False with *error (the system's reason) for anything else that could not be given.
// The entry is opened once without following a link (a symbolic link is left as it is) and every change is
// made through that descriptor, so an entry that takes its path meanwhile is never changed.
bool applyFileAttributes(const QString& path, const FileAttributes& attributes, QString* error = nullptr);
// The same for the entry open at the descriptor; `path` names it in messages.
bool applyFileAttributes(int fd, const QString& path, const FileAttributes& attributes, QString* error = nullptr);

}  // namespace kx
