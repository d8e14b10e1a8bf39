// The file writer every file of the program goes through: a disk that fills up at any byte, in any of the
// ways disks report it, fails the write and leaves the old file as it was; a replaced file keeps who may open
// it; any name the filesystem takes can be written.
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_attributes.h"

#include "support/file_acl.h"
#include "support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <sys/xattr.h>
#include <unistd.h>

using kxtest::FullDisk;

namespace {

// Reads the whole file, or returns the marker "<unreadable>" when it cannot be opened, so a
// missing file never compares equal to expected contents, even empty ones.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Lists every entry, hidden and system ones included, sorted by name and without "." and "..". A
// temporary file left beside the target therefore shows up in the comparisons below.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Fills size bytes with the letters a to z over and over. For example, pattern(28) is the whole
// alphabet followed by "ab", so a copy that is cut short or shifted differs from the original.
QByteArray pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// The C library's message for an errno value, decoded from the local 8-bit encoding. The writer's
// error texts are expected to end with it.
QString reason(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Uses lstat, so a symbolic link at the path is described itself and not the file it leads to. A
// failing call records a non-fatal failure naming the path and returns a zeroed struct.
struct stat statOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Reads an extended attribute into a 4096-byte buffer without following links, then trims it to
// the length the call returned. A missing attribute or any error gives an empty array.
QByteArray attributeOf(const QString& path, const char* name) {
    QByteArray value(4096, '\0');
    const ssize_t size = ::lgetxattr(QFile::encodeName(path).constData(), name, value.data(), std::size_t(value.size()));
    return size < 0 ? QByteArray() : value.left(size);
}

// Writes 10000 bytes over a file holding old contents, once for each pair of failure mode and
// room. The rooms run from none, through one byte and either side of 4096, to one byte short and
// exactly enough.
TEST(AtomicFile, ADiskThatFillsUpAtAnyByteFailsTheWriteAndLeavesTheOldFileAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.plist");
    const QByteArray old("the old contents");
    const QByteArray next = pattern(10000);
    for (const FullDisk::Failure failure : {FullDisk::Failure::AtTheWrite, FullDisk::Failure::AtTheFlush, FullDisk::Failure::Silently})
        for (const qint64 room : {0, 1, 4095, 4096, 5000, 9999, 10000}) {
            SCOPED_TRACE(testing::Message() << FullDisk::name(failure) << ", room for " << room << " bytes");
            // Each round starts from a freshly written old file, whatever the previous round left.
            QFile::remove(path);
            ASSERT_TRUE(kx::writeFileAtomically(path, old));
            QString error;
            bool written;
            {
                // The block ends the FullDisk's lifetime before the checks below read the folder
                // and the file.
                const FullDisk disk(room, failure);
                written = kx::writeFileAtomically(path, next, &error);
            }
            EXPECT_EQ(entriesOf(dir.path()), QStringList{"settings.plist"});  // nothing half-written beside it
            // Only room 10000 holds all of next, so it is the one round that must succeed with the
            // new bytes in place.
            if (room >= next.size()) {
                EXPECT_TRUE(written) << error.toStdString();
                EXPECT_EQ(bytesOf(path), next);
                continue;
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(bytesOf(path), old);
            // With Silently, the message counts the bytes that reached the disk; for example, room
            // 4095 expects "4095 of its 10000 bytes reached the disk". The other modes expect the
            // ENOSPC text.
            const QString expected = failure == FullDisk::Failure::Silently
                                         ? QStringLiteral("%1 of its %2 bytes reached the disk").arg(room).arg(next.size())
                                         : reason(ENOSPC);
            // Whatever the mode, the message must start with the quoted path.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write \"%1\": ").arg(path)) && error.endsWith(expected))
                << error.toStdString();
        }
}

// Makes a 7000-byte file where only 3000 bytes fit, both by writing it and by copying it, and
// checks that no partial target or temporary file stays in Data.
TEST(AtomicFile, ANewFileThatCannotBeWrittenWholeIsNotLeftBehind) {
    QTemporaryDir dir;
    const QString source = dir.filePath("photo.jpg");
    // The source is written before any FullDisk exists, so it is whole.
    ASSERT_TRUE(kx::writeNewFile(source, pattern(7000)));
    for (const FullDisk::Failure failure : {FullDisk::Failure::AtTheWrite, FullDisk::Failure::AtTheFlush, FullDisk::Failure::Silently})
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(testing::Message() << FullDisk::name(failure) << (copy ? ", copied" : ", written"));
            const QString target = dir.filePath("Data/photo.jpg");
            // Making Data each round is harmless when it already exists.
            QDir().mkpath(dir.filePath("Data"));
            QString error;
            // The FullDisk lives for the rest of the loop body, so both the copy and the write
            // meet the 3000-byte limit.
            const FullDisk disk(3000, failure);
            EXPECT_FALSE(copy ? kx::copyToNewFile(source, target, &error) : kx::writeNewFile(target, pattern(7000), &error));
            EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write \"%1\": ").arg(target))) << error.toStdString();
            // An empty list means neither the target nor any temporary beside it survived the
            // failure.
            EXPECT_EQ(entriesOf(dir.filePath("Data")), QStringList());
        }
}

// Gives the file a foreign owner and group, a setgid mode, an ACL and a user attribute, then
// replaces it. The new inode must carry all of them.
TEST(AtomicFile, AReplacedFileKeepsItsOwnerGroupPermissionsACLAndAttributes) {
    // Only root may chown to other ids, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.conf");
    ASSERT_TRUE(kx::writeFileAtomically(path, "old"));
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::chown(native.constData(), 4242, 4343), 0);
    // 02640 is the setgid bit plus rw-r-----. The check below compares all twelve mode bits, so
    // special bits must survive too.
    ASSERT_EQ(::chmod(native.constData(), 02640), 0);
    // The ACL comes from a support helper; the test only needs it back byte for byte.
    const QByteArray acl = kxtest::aclGivingUser(6, 6, 4444, 4, 6, 0);
    ASSERT_EQ(::lsetxattr(native.constData(), "system.posix_acl_access", acl.constData(), std::size_t(acl.size()), 0), 0)
        << std::strerror(errno);
    // The user-namespace attribute holds four bytes, which the check at the end reads back.
    ASSERT_EQ(::lsetxattr(native.constData(), "user.kollage.note", "kept", 4, 0), 0) << std::strerror(errno);
    const struct stat before = statOf(path);

    ASSERT_TRUE(kx::writeFileAtomically(path, "new"));
    const struct stat after = statOf(path);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    EXPECT_EQ(after.st_uid, 4242u);
    EXPECT_EQ(after.st_gid, 4343u);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(attributeOf(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(attributeOf(path, "user.kollage.note"), QByteArray("kept"));
    EXPECT_EQ(bytesOf(path), QByteArray("new"));
}

// Writes and then replaces files whose encoded names sit at or below the 255-byte limit that the
// last case exceeds.
TEST(AtomicFile, AnyNameTheFilesystemTakesCanBeWrittenAndReplaced) {
    QTemporaryDir dir;
    const QString accents = QString(127, QChar(0xe9));  // 254 bytes in UTF-8
    // In UTF-8 these names take 255, 230, 254 and 250 bytes; the last is 100 two-byte characters
    // plus 50 ASCII ones.
    for (const QString& name : {QString(255, u'n'), QString(230, u'n'), accents, accents.left(100) + QString(50, u'x')}) {
        SCOPED_TRACE(testing::Message() << QFile::encodeName(name).size() << " bytes");
        const QString path = dir.filePath(name);
        QString error;
        // The first call creates the file and the second replaces it, so both paths run with the
        // long name.
        ASSERT_TRUE(kx::writeFileAtomically(path, "first", &error)) << error.toStdString();
        ASSERT_TRUE(kx::writeFileAtomically(path, "second", &error)) << error.toStdString();
        EXPECT_EQ(bytesOf(path), QByteArray("second"));
        // Only the name itself may remain, so whatever the writer put beside it is gone.
        EXPECT_EQ(entriesOf(dir.path()), QStringList{name});
        // Removing the file leaves the folder empty for the next name.
        QFile::remove(path);
    }
    // A name longer than the filesystem takes fails with its reason.
    QString error;
    // A name of 256 bytes, one more than the longest name that was accepted.
    EXPECT_FALSE(kx::writeFileAtomically(dir.filePath(QString(256, u'n')), "x", &error));
    EXPECT_TRUE(error.endsWith(reason(ENAMETOOLONG))) << error.toStdString();
}

}  // namespace

namespace {

// Swaps two entries over and over in another thread until it is destroyed.
class Swapper {
public:
    // The thread starts in the initializer list and reads m_a, m_b and m_stop. Those members are
    // declared before m_thread, so they are built first. Each renameat2 call exchanges the two
    // entries in one step, and its failures are ignored.
    Swapper(const QString& a, const QString& b)
        : m_a(QFile::encodeName(a)), m_b(QFile::encodeName(b)), m_thread([this] {
              while (!m_stop.load())
                  ::renameat2(AT_FDCWD, m_a.constData(), AT_FDCWD, m_b.constData(), RENAME_EXCHANGE);
          }) {}
    // The flag is set before join, so the loop ends after at most one more exchange. Which entry
    // holds which name at that point is not fixed.
    ~Swapper() {
        m_stop = true;
        m_thread.join();
    }

private:
    const QByteArray m_a, m_b;
    // Written by the owning thread and read by the swapping one, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace

// A copy reads the regular file at the path and nothing else: a symbolic link is not followed, and a FIFO
// is never waited on (nothing writes into it).
TEST(AtomicFile, ACopyReadsOnlyTheRegularFileAtThePathNeverALinkOrAFifo) {
    QTemporaryDir dir;
    // The three sources are a symbolic link to a regular photo, a FIFO with no writer and a
    // folder.
    ASSERT_TRUE(kx::writeNewFile(dir.filePath("photo.jpg"), pattern(5000)));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("photo.jpg")).constData(), QFile::encodeName(dir.filePath("link.jpg")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.jpg")).constData(), 0600), 0);
    QDir().mkpath(dir.filePath("folder.jpg"));
    QDir().mkpath(dir.filePath("Data"));
    struct Case {
        const char* name;
        int reason;
    };
    // Each source is paired with the errno whose text the error message must end with.
    for (const Case& c : {Case{"link.jpg", ELOOP}, Case{"fifo.jpg", EINVAL}, Case{"folder.jpg", EISDIR}}) {
        SCOPED_TRACE(c.name);
        const QString source = dir.filePath(c.name);
        // The copy runs on its own thread, so a copy that blocks opening the FIFO cannot hang the
        // test's thread.
        auto copy = std::async(std::launch::async, [&] {
            QString error;
            const bool copied = kx::copyToNewFile(source, dir.filePath("Data/copy.jpg"), &error);
            return std::make_pair(copied, error);
        });
        // True when the copy has not finished within ten seconds.
        const bool waited = copy.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
        if (waited) {
            // Lets a copy that waits for a writer go on, so the test ends.
            const int fd = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        // get() waits for the copy; without the release above it could wait forever.
        const auto [copied, error] = copy.get();
        EXPECT_FALSE(waited) << "the copy waited on the file";
        EXPECT_FALSE(copied);
        EXPECT_EQ(error, QStringLiteral("Cannot read \"%1\": %2").arg(source, reason(c.reason)));
        EXPECT_EQ(entriesOf(dir.filePath("Data")), QStringList());
    }
}

// A source that grows or shrinks while it is copied (a photo still being written, or cut short on a share)
// fails the copy instead of going in with other bytes than it had.
TEST(AtomicFile, ACopyOfASourceThatChangesSizeWhileItIsReadFails) {
    QTemporaryDir dir;
    const QString source = dir.filePath("photo.jpg");
    const QString target = dir.filePath("Data/photo.jpg");
    QDir().mkpath(dir.filePath("Data"));
    // The 200000-byte source is cut to 100000 bytes in one round and extended to 300000 in the
    // other.
    for (const qint64 changed : {qint64(100000), qint64(300000)}) {
        SCOPED_TRACE(testing::Message() << "200000 bytes, then " << changed);
        QFile::remove(source);
        ASSERT_TRUE(kx::writeNewFile(source, pattern(200000)));
        bool done = false;
        // The hook replaces the write call; the flag makes the truncate happen once, at the first
        // write of the copy. Each write is then passed on to the real write.
        kx::setFileWriteCalls({[&](const QString&, int fd, const char* data, std::size_t size) {
                                   if (!done) {
                                       done = true;
                                       EXPECT_EQ(::truncate(QFile::encodeName(source).constData(), changed), 0);
                                   }
                                   return ::write(fd, data, size);
                               },
                               {}});
        QString error;
        qint64 size = 0;
        const kx::FileToRead from(source);
        // size comes back as 200000, the length the source had before it changed.
        const bool copied = kx::copyToNewFile(from, target, &size, &error);
        // The hooks are reset before any check, so the real calls come back for everything that
        // follows.
        kx::setFileWriteCalls({});
        EXPECT_FALSE(copied);
        EXPECT_EQ(size, 200000);
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot read \"%1\": it changed while it was copied").arg(source))) << error.toStdString();
        EXPECT_EQ(entriesOf(dir.filePath("Data")), QStringList());
    }
}

// The rename that puts the new file in place is the commit: a folder that cannot be flushed after it does not
// make a file that is there count as failed.
TEST(AtomicFile, AReplacedFileCountsAsWrittenOnceItIsInPlaceEvenWhenItsFolderCannotBeFlushed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("export.png");
    ASSERT_TRUE(kx::writeFileAtomically(path, "old"));
    // The flush hook fails with EIO only for folders and flushes any other descriptor for real.
    // The new file's own flush therefore succeeds, and only the folder's fails.
    kx::setFileWriteCalls({{}, [](const QString&, int fd) {
                               struct stat st;
                               if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
                                   errno = EIO;
                                   return -1;
                               }
                               return ::fsync(fd);
                           }});
    QString error;
    const bool written = kx::writeFileAtomically(path, "new", &error);
    kx::setFileWriteCalls({});
    // The rename already put the file in place, so the folder's failed flush must not turn the
    // result into a failure.
    EXPECT_TRUE(written) << error.toStdString();
    EXPECT_EQ(bytesOf(path), QByteArray("new"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"export.png"});
}

// The permissions go to the entry that was checked, never through a symbolic link that takes its path
// meanwhile to the file it leads to.
TEST(AtomicFile, AttributesGoToTheCheckedEntryNeverThroughALinkThatTookItsPath) {
    QTemporaryDir dir;
    // spare is a symbolic link to victim; the Swapper exchanges it with the real photo over and
    // over.
    const QString path = dir.filePath("Data/photo.jpg");
    const QString spare = dir.filePath("Data/spare");
    const QString victim = dir.filePath("private.conf");
    QDir().mkpath(dir.filePath("Data"));
    ASSERT_TRUE(kx::writeNewFile(path, "photo"));
    ASSERT_TRUE(kx::writeNewFile(victim, "secret"));
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0600), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(spare).constData()), 0);
    // The test's own owner and group, so applying them needs no special rights and only the mode
    // would change anything.
    kx::FileAttributes open;
    open.owner = ::geteuid();
    open.group = ::getegid();
    open.mode = 0666;
    {
        // The Swapper lives only for the rounds and is joined before victim is checked.
        const Swapper swapper(path, spare);
        // Many rounds give the exchange many chances to fall between the check of the entry and
        // the change of its mode.
        for (int round = 0; round < 3000; ++round)
            kx::applyFileAttributes(path, open);
    }
    // 0600 is unchanged, so the 0666 mode never reached the file through the link.
    EXPECT_EQ(statOf(victim).st_mode & 07777, 0600u);
}
