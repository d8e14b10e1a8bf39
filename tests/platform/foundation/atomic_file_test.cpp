// The file writer every file of the program goes through: a disk that fills up at any byte, in any of the
// ways disks report it, fails the write and leaves the old file as it was; a replaced file keeps who may open
// it; any name the filesystem takes can be written.
#include "platform/foundation/atomic_file.h"

#include "support/file_acl.h"
#include "support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using kxtest::FullDisk;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

QString reason(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

struct stat statOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

QByteArray attributeOf(const QString& path, const char* name) {
    QByteArray value(4096, '\0');
    const ssize_t size = ::lgetxattr(QFile::encodeName(path).constData(), name, value.data(), std::size_t(value.size()));
    return size < 0 ? QByteArray() : value.left(size);
}

TEST(AtomicFile, ADiskThatFillsUpAtAnyByteFailsTheWriteAndLeavesTheOldFileAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.plist");
    const QByteArray old("the old contents");
    const QByteArray next = pattern(10000);
    for (const FullDisk::Failure failure : {FullDisk::Failure::AtTheWrite, FullDisk::Failure::AtTheFlush, FullDisk::Failure::Silently})
        for (const qint64 room : {0, 1, 4095, 4096, 5000, 9999, 10000}) {
            SCOPED_TRACE(testing::Message() << FullDisk::name(failure) << ", room for " << room << " bytes");
            QFile::remove(path);
            ASSERT_TRUE(kx::writeFileAtomically(path, old));
            QString error;
            bool written;
            {
                const FullDisk disk(room, failure);
                written = kx::writeFileAtomically(path, next, &error);
            }
            EXPECT_EQ(entriesOf(dir.path()), QStringList{"settings.plist"});  // nothing half-written beside it
            if (room >= next.size()) {
                EXPECT_TRUE(written) << error.toStdString();
                EXPECT_EQ(bytesOf(path), next);
                continue;
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(bytesOf(path), old);
            const QString expected = failure == FullDisk::Failure::Silently
                                         ? QStringLiteral("%1 of its %2 bytes reached the disk").arg(room).arg(next.size())
                                         : reason(ENOSPC);
            EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write \"%1\": ").arg(path)) && error.endsWith(expected))
                << error.toStdString();
        }
}

TEST(AtomicFile, ANewFileThatCannotBeWrittenWholeIsNotLeftBehind) {
    QTemporaryDir dir;
    const QString source = dir.filePath("photo.jpg");
    ASSERT_TRUE(kx::writeNewFile(source, pattern(7000)));
    for (const FullDisk::Failure failure : {FullDisk::Failure::AtTheWrite, FullDisk::Failure::AtTheFlush, FullDisk::Failure::Silently})
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(testing::Message() << FullDisk::name(failure) << (copy ? ", copied" : ", written"));
            const QString target = dir.filePath("Data/photo.jpg");
            QDir().mkpath(dir.filePath("Data"));
            QString error;
            const FullDisk disk(3000, failure);
            EXPECT_FALSE(copy ? kx::copyToNewFile(source, target, &error) : kx::writeNewFile(target, pattern(7000), &error));
            EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write \"%1\": ").arg(target))) << error.toStdString();
            EXPECT_EQ(entriesOf(dir.filePath("Data")), QStringList());
        }
}

TEST(AtomicFile, AReplacedFileKeepsItsOwnerGroupPermissionsACLAndAttributes) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.conf");
    ASSERT_TRUE(kx::writeFileAtomically(path, "old"));
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::chown(native.constData(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(native.constData(), 02640), 0);
    const QByteArray acl = kxtest::aclGivingUser(6, 6, 4444, 4, 6, 0);
    ASSERT_EQ(::lsetxattr(native.constData(), "system.posix_acl_access", acl.constData(), std::size_t(acl.size()), 0), 0)
        << std::strerror(errno);
    ASSERT_EQ(::lsetxattr(native.constData(), "user.kollage.note", "kept", 4, 0), 0) << std::strerror(errno);
    const struct stat before = statOf(path);

    ASSERT_TRUE(kx::writeFileAtomically(path, "new"));
    const struct stat after = statOf(path);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    EXPECT_EQ(after.st_uid, 4242u);
    EXPECT_EQ(after.st_gid, 4343u);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(attributeOf(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(attributeOf(path, "user.kollage.note"), QByteArray("kept"));
    EXPECT_EQ(bytesOf(path), QByteArray("new"));
}

TEST(AtomicFile, AnyNameTheFilesystemTakesCanBeWrittenAndReplaced) {
    QTemporaryDir dir;
    const QString accents = QString(127, QChar(0xe9));  // 254 bytes in UTF-8
    for (const QString& name : {QString(255, u'n'), QString(230, u'n'), accents, accents.left(100) + QString(50, u'x')}) {
        SCOPED_TRACE(testing::Message() << QFile::encodeName(name).size() << " bytes");
        const QString path = dir.filePath(name);
        QString error;
        ASSERT_TRUE(kx::writeFileAtomically(path, "first", &error)) << error.toStdString();
        ASSERT_TRUE(kx::writeFileAtomically(path, "second", &error)) << error.toStdString();
        EXPECT_EQ(bytesOf(path), QByteArray("second"));
        EXPECT_EQ(entriesOf(dir.path()), QStringList{name});
        QFile::remove(path);
    }
    // A name longer than the filesystem takes fails with its reason.
    QString error;
    EXPECT_FALSE(kx::writeFileAtomically(dir.filePath(QString(256, u'n')), "x", &error));
    EXPECT_TRUE(error.endsWith(reason(ENAMETOOLONG))) << error.toStdString();
}

}  // namespace
