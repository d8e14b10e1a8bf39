#include "platform/foundation/file_entries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Each kind of entry is told apart by itself: a link is a link, whatever it points to or whether it points
// anywhere.
TEST(FileEntries, EachKindOfEntryIsToldApartWithoutFollowingLinks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("file"), folder = dir.filePath("folder");
    writeFile(file);
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::link(file, dir.filePath("to-file")));
    ASSERT_TRUE(QFile::link(folder, dir.filePath("to-folder")));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    struct Case {
        const char* name;
        bool exists, plainFile, plainFolder, link;
    };
    const Case cases[] = {
        {"file", true, true, false, false},       {"folder", true, false, true, false},
        {"to-file", true, false, false, true},    {"to-folder", true, false, false, true},
        {"dangling", true, false, false, true},   {"missing", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        EXPECT_EQ(kx::entryExists(path), c.exists);
        EXPECT_EQ(kx::isPlainFile(path), c.plainFile);
        EXPECT_EQ(kx::isPlainFolder(path), c.plainFolder);
        EXPECT_EQ(kx::isSymbolicLink(path), c.link);
    }
    EXPECT_FALSE(kx::entryExists(QString()));
}

TEST(FileEntries, OnlyARealProcessIdIsAlive) {
    EXPECT_TRUE(kx::processIsAlive(::getpid()));
    // Ids of process groups, and ones no process can have.
    for (const qint64 pid : {qint64(0), qint64(-1), -qint64(::getpid()), qint64(INT_MAX) + 1})
        EXPECT_FALSE(kx::processIsAlive(pid)) << pid;
}

// A tree its owner made read-only goes whole; what a link inside it points to stays.
TEST(FileEntries, RemoveTreeTakesReadOnlyFoldersAndLeavesWhatLinksPointTo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(outside + "/kept");
    const QString tree = dir.filePath("tree");
    ASSERT_TRUE(QDir().mkpath(tree + "/inner"));
    writeFile(tree + "/inner/file");
    ASSERT_TRUE(QFile::link(outside, tree + "/inner/link"));
    ASSERT_EQ(::chmod(QFile::encodeName(tree + "/inner").constData(), 0500), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(tree).constData(), 0500), 0);
    kx::removeTree(tree);
    EXPECT_FALSE(kx::entryExists(tree));
    EXPECT_TRUE(kx::isPlainFile(outside + "/kept"));

    // A link given itself is removed, not what it points to.
    ASSERT_TRUE(QFile::link(outside, dir.filePath("link")));
    kx::removeTree(dir.filePath("link"));
    EXPECT_FALSE(kx::entryExists(dir.filePath("link")));
    EXPECT_TRUE(kx::isPlainFile(outside + "/kept"));
}

}  // namespace
