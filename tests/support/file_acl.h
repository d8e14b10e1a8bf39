// Access control lists for tests, in the form the kernel keeps them in the extended attributes
// "system.posix_acl_access" and "system.posix_acl_default", written without the acl tools.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <sys/types.h>

namespace kxtest {

// An ACL that gives the owning user and group `owner` and `group` permissions (rwx bits, 0 to 7), one more
// user `permissions` too, the mask `mask` and others `others`.
inline QByteArray aclGivingUser(unsigned owner, unsigned group, uid_t user, unsigned permissions, unsigned mask, unsigned others) {
    struct Entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t undefined = 0xffffffffu;
    // Tags: the owner 0x01, a named user 0x02, the owning group 0x04, the mask 0x10, others 0x20.
    const Entry entries[] = {{0x01, std::uint16_t(owner), undefined},
                             {0x02, std::uint16_t(permissions), std::uint32_t(user)},
                             {0x04, std::uint16_t(group), undefined},
                             {0x10, std::uint16_t(mask), undefined},
                             {0x20, std::uint16_t(others), undefined}};
    const std::uint32_t version = 2;
    QByteArray acl(reinterpret_cast<const char*>(&version), sizeof version);
    for (const Entry& entry : entries) {
        acl.append(reinterpret_cast<const char*>(&entry.tag), sizeof entry.tag);
        acl.append(reinterpret_cast<const char*>(&entry.permissions), sizeof entry.permissions);
        acl.append(reinterpret_cast<const char*>(&entry.id), sizeof entry.id);
    }
    return acl;
}

}  // namespace kxtest
