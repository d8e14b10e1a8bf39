// Saving packages on a disk that fills up: at any byte of any file of the package, whether the disk says so at
// the write, only at the flush or not at all, every kind of save fails with the reason and leaves the old
// package byte for byte as it was; the check of every file before the swap; and a real full disk.
#include "package_test_support.h"

#include "support/full_disk.h"
#include "support/outside_tools.h"


#include <filesystem>

#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace kxtest;

namespace {

// The paths of the files a save wrote, relative to the package they were written for.
QStringList writtenFiles(const std::vector<std::pair<QString, qint64>>& files) {
    QStringList names;
    for (const auto& [path, size] : files) {
        const qsizetype at = path.indexOf(QStringLiteral(".vrtp3/"));
        names << (at < 0 ? path : path.mid(at + 7)) + QStringLiteral(" (%1 bytes)").arg(size);
    }
    return names;
}

class PackageFullDiskTest : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        pages.emplace(flatPage);
    }
};

// Save over the package, save as a new package, save as over another package, autosave in place and into the
// autosave folder (a first autosave, and one over the last): the disk fills up at the first, second and last
// byte of every file the save writes (learned from the same save with all the room it needs), so also with
// room for exactly the files before it, and in the first and last file for disks that report it late or never.
struct SaveKind {
    const char* what;
    KXSaveOperation operation;
    const char* target;  // "" for the package itself
};

void PrintTo(const SaveKind& kind, std::ostream* out) {
    *out << kind.what;
}

class PackageFullDiskSaveTest : public PackageFullDiskTest, public testing::WithParamInterface<SaveKind> {};

INSTANTIATE_TEST_SUITE_P(EveryKind, PackageFullDiskSaveTest,
                         testing::Values(SaveKind{"save", KXSaveOperationSave, ""},
                                         SaveKind{"save as a new package", KXSaveOperationSaveAs, "New.vrtp3"},
                                         SaveKind{"save as over another package", KXSaveOperationSaveAs, "Other.vrtp3"},
                                         SaveKind{"autosave in place", KXSaveOperationAutosaveInPlace, ""},
                                         SaveKind{"autosave over the last autosave", KXSaveOperationAutosaveElsewhere, "Other.vrtp3"},
                                         SaveKind{"first autosave", KXSaveOperationAutosaveElsewhere, "New.vrtp3"}));

TEST_P(PackageFullDiskSaveTest, ADiskThatFillsUpAtAnyByteFailsTheSaveAndLeavesTheOldPackageAsItWas) {
    const SaveKind& kind = GetParam();
    const QString a = writeImage(at("a.jpg")), b = writeImage(at("other/b.jpg"), 120, 90, Qt::blue);
    const QString package = at("P.vrtp3"), other = at("Other.vrtp3");
    savedProject(package, {a});
    savedProject(other, {writeImage(at("c.png"))});
    copyTreeOver(package, at("backup/P.vrtp3"));
    copyTreeOver(other, at("backup/Other.vrtp3"));
    const std::map<std::string, std::string> packageBefore = treeContent(package);
    const std::map<std::string, std::string> otherBefore = treeContent(other);
    // The project as opened from the package, with one more photo.
    const auto edited = [&] {
        auto project = reopen(package);
        addPhoto(*project->canvasAtIndex(0), b);
        return project;
    };

    {
        const QString target = *kind.target ? at(kind.target) : package;
        const bool targetExisted = QFileInfo::exists(target);
        std::vector<std::pair<QString, qint64>> plan;
        {
            auto project = edited();
            const FullDisk disk;
            ASSERT_TRUE(project->saveAsProjectToPath(target, kind.operation)) << kind.what;
            plan = disk.files();
        }
        copyTreeOver(at("backup/P.vrtp3"), package);
        copyTreeOver(at("backup/Other.vrtp3"), other);
        removeTreeAt(at("New.vrtp3"));
        ASSERT_GE(plan.size(), 2u) << kind.what;

        struct Case {
            qint64 room;
            FullDisk::Failure failure;
        };
        std::vector<Case> cases;
        for (const qint64 room : roomsAcrossFiles(plan))
            cases.push_back({room, FullDisk::Failure::AtTheWrite});
        // The disks that take the bytes and lose them: in the first file and in the last.
        const std::vector<qint64> starts = roomsAcrossFiles(plan, 1);
        cases.push_back({starts.front() + 1, FullDisk::Failure::Silently});
        cases.push_back({starts.back() + 1, FullDisk::Failure::AtTheFlush});
        auto project = edited();
        const QStringList paths = photoPaths(*project);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.what << ": room for " << c.room << " bytes, the disk "
                                            << FullDisk::name(c.failure) << "; the save writes "
                                            << writtenFiles(plan).join(", ").toStdString());
            QString error;
            bool saved;
            {
                const FullDisk disk(c.room, c.failure);
                saved = project->saveAsProjectToPath(target, kind.operation, &error);
            }
            EXPECT_FALSE(saved);
            EXPECT_TRUE(error.contains(c.failure == FullDisk::Failure::Silently ? QStringLiteral("bytes reached the disk") : systemReason(ENOSPC)))
                << error.toStdString();
            // The file is named where the person knows it, not in the hidden folder of the save.
            EXPECT_TRUE(error.contains(QStringLiteral("\"") + target + QLatin1Char('/')) && !error.contains(QStringLiteral(".saving-")))
                << error.toStdString();
            EXPECT_EQ(treeContent(package), packageBefore);
            EXPECT_EQ(treeContent(other), otherBefore);
            EXPECT_EQ(QFileInfo::exists(target), targetExisted);
            EXPECT_EQ(photoPaths(*project), paths);
            EXPECT_EQ(project->path(), package);
            EXPECT_EQ(sideEntries(dir.path()), QStringList());
            EXPECT_EQ(sideEntries(package), QStringList());
        }
        // With room for every byte, the same save goes through.
        const FullDisk disk(totalBytes(plan));
        QString error;
        EXPECT_TRUE(project->saveAsProjectToPath(target, kind.operation, &error)) << kind.what << ": " << error.toStdString();
        copyTreeOver(at("backup/P.vrtp3"), package);
        copyTreeOver(at("backup/Other.vrtp3"), other);
        removeTreeAt(at("New.vrtp3"));
    }
}

// Every file of the new package is checked against what was meant for it once everything is flushed, just
// before the swap: a file that lost bytes after its write (here, while it is flushed) stops the save.
TEST_F(PackageFullDiskTest, AFileThatLostBytesAfterItsWriteStopsTheSwap) {
    const QString package = at("P.vrtp3");
    const QString a = writeImage(at("a.jpg")), b = writeImage(at("other/b.jpg"), 120, 90, Qt::blue);
    auto project = savedProject(package, {a});
    addPhoto(*project->canvasAtIndex(0), b);
    const std::map<std::string, std::string> before = treeContent(package);
    for (const bool refuseExchange : {false, true})
        for (const QString& file : {QStringLiteral("info.xml"), QStringLiteral("Data/b.jpg"), QStringLiteral("QuickLook/Thumbnail.jpg"),
                                    QStringLiteral("QuickLook/Preview.pdf")}) {
            SCOPED_TRACE(testing::Message() << file.toStdString() << (refuseExchange ? " without exchange" : ""));
            FileCallLayer layer(package, refuseExchange);
            const kx::PackageFileCalls calls = kx::packageFileCalls();
            kx::setPackageFileCalls({calls.rename, [&, calls](const QString& path) {
                                         if (path.contains(QStringLiteral(".saving-")) && path.endsWith(QLatin1Char('/') + file))
                                             ::truncate(QFile::encodeName(path).constData(), QFileInfo(path).size() / 2);
                                         return calls.sync(path);
                                     }});
            QString error;
            EXPECT_FALSE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error));
            EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write \"%1/%2\": ").arg(package, file)) &&
                        error.contains(QStringLiteral("bytes reached the disk")))
                << error.toStdString();
            EXPECT_EQ(layer.seen[SwapStep::Exchange] + layer.seen[SwapStep::SetAside], 0);
            EXPECT_EQ(treeContent(package), before);
            EXPECT_EQ(sideEntries(dir.path()), QStringList());
        }
}

// A real disk that is full, where the test may make one (a small tmpfs; root in CI): saves and autosaves fail
// with the disk's own reason at any room left, the package stays as it was, and once there is room the save
// goes through.
class TmpfsMount {
public:
    TmpfsMount(const QString& folder, const char* options) : m_folder(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0)
            m_mounted = true;
        else
            m_reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsMount() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const QString& reason() const { return m_reason; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_reason;
};

// Fills the filesystem of the folder with one file until nothing more fits, then frees `room` bytes of it.
void fillLeaving(const QString& filler, qint64 room) {
    const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray block(64 * 1024, 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t written = ::write(fd, block.constData(), std::size_t(block.size()));
        if (written <= 0)
            break;
        size += written;
    }
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_EQ(::ftruncate(fd, std::max<qint64>(0, size - room)), 0);
    ::close(fd);
}

TEST_F(PackageFullDiskTest, ASaveOnARealFullDiskFailsWithTheDisksReasonAndKeepsThePackage) {
    const QString disk = at("disk");
    const TmpfsMount mount(disk, "size=3m,mode=0755");
    if (!mount.mounted()) {
        if (outsideToolsRequired())
            FAIL() << "no tmpfs can be mounted: " << mount.reason().toStdString();
        GTEST_SKIP() << "no tmpfs can be mounted: " << mount.reason().toStdString();
    }
    const QString package = disk + QStringLiteral("/P.vrtp3");
    auto project = savedProject(package, {writeImage(at("a.jpg"))});
    const std::map<std::string, std::string> before = treeContent(package);
    const QString filler = disk + QStringLiteral("/filler");
    const auto failsAt = [&](qint64 room, KXSaveOperation operation) {
        SCOPED_TRACE(testing::Message() << room << " bytes free, save kind " << operation);
        fillLeaving(filler, room);
        QString error;
        EXPECT_FALSE(project->saveAsProjectToPath(package, operation, &error));
        EXPECT_TRUE(error.contains(systemReason(ENOSPC))) << error.toStdString();
        QFile::remove(filler);
        EXPECT_EQ(treeContent(package), before);
        EXPECT_EQ(sideEntries(disk), QStringList{});
        EXPECT_TRUE(reopen(package));
    };
    // An edit that brings no image: the save writes only small files, "info.xml" among them.
    project->canvasAtIndex(0)->addGraph(std::make_shared<KXShape>());
    for (const KXSaveOperation operation : {KXSaveOperationAutosaveInPlace, KXSaveOperationSave})
        failsAt(0, operation);
    // A large new image, at several rooms short of it.
    const QString big = at("other/big.png");
    QDir().mkpath(at("other"));
    ASSERT_TRUE(noise(300, 300, 5).save(big));  // about 360 KB that no encoder makes smaller
    addPhoto(*project->canvasAtIndex(0), big);
    for (const qint64 room : {4 * 1024, 64 * 1024, 72 * 1024, 200 * 1024})
        for (const KXSaveOperation operation : {KXSaveOperationSave, KXSaveOperationAutosaveInPlace})
            failsAt(room, operation);
    QString error;
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
    EXPECT_EQ(filesIn(package + QStringLiteral("/Data")), (QStringList{"a.jpg", "big.png"}));
}

}  // namespace
