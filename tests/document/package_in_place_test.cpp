// Saves into the existing package, file by file, as saves do where no new folder can take the package's place
// (here: the folder around the package may not be written, made so with the immutable flag): the save goes
// through and keeps the package folder itself; a failure at any of its moves leaves the old project or, once
// "info.xml" is in, the new one; and a kill between any two moves leaves a package that opens as one of them,
// whose leftovers the next opening and save clear.
#include "package_test_support.h"

#include "support/outside_tools.h"

#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kxtest;

namespace {

// Sets the immutable flag of a folder for the life of the object: nobody, root included, may add, remove or
// rename its entries.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& folder) {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (m_fd < 0 || ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0) {
            m_reason = systemReason(errno);
            return;
        }
        m_flags = flags;
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) != 0)
            m_reason = systemReason(errno);
        else
            m_set = true;
    }
    ~ImmutableFolder() {
        if (m_set)
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isSet() const { return m_set; }
    const QString& reason() const { return m_reason; }

private:
    int m_fd = -1;
    int m_flags = 0;
    bool m_set = false;
    QString m_reason;
};

#define KX_REQUIRE_IMMUTABLE(folder)                                                                       \
    do {                                                                                                   \
        if (!(folder).isSet()) {                                                                           \
            if (outsideToolsRequired())                                                                    \
                FAIL() << "a folder cannot be made immutable: " << (folder).reason().toStdString();       \
            GTEST_SKIP() << "a folder cannot be made immutable: " << (folder).reason().toStdString();     \
        }                                                                                                  \
    } while (false)

ino_t inodeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_ino;
}

// The hidden entries inside a package that a save into it makes.
QStringList insideEntries(const QString& package) {
    return QDir(package).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".saving-"));
}

class PackageInPlaceTest : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        pages.emplace(flatPage);
        folder = at("shut");
        QDir().mkpath(folder);
        package = folder + QStringLiteral("/P.vrtp3");
        a = writeImage(at("a.jpg"));
        b = writeImage(at("other/b.jpg"), 60, 40, Qt::blue);
    }

    // Installs a rename call that runs `before` ahead of each rename into the package, numbered from 0, and
    // fails those numbered in `failing`.
    void watchMoves(std::function<void(int)> before, std::set<int> failing = {}) {
        kx::setPackageFileCalls({});
        const kx::PackageFileCalls system = kx::packageFileCalls();
        kx::setPackageFileCalls({[this, system, before, failing](const QString& from, const QString& to, unsigned flags) {
                                     if (!from.contains(QStringLiteral("/.saving-")) || !to.startsWith(package + QLatin1Char('/')))
                                         return system.rename(from, to, flags);
                                     const int move = moves++;
                                     if (before)
                                         before(move);
                                     if (failing.count(move))
                                         return failWith(EIO);
                                     return system.rename(from, to, flags);
                                 },
                                 {}});
    }

    QString folder, package, a, b;
    int moves = 0;
};

TEST_F(PackageInPlaceTest, ASaveThatCannotWriteBesideThePackageGoesIntoItFileByFile) {
    auto project = savedProject(package, {a});
    const ino_t packageFolder = inodeOf(package);
    const ImmutableFolder shut(folder);
    KX_REQUIRE_IMMUTABLE(shut);
    addPhoto(*project->canvasAtIndex(0), b);
    for (const KXSaveOperation operation : {KXSaveOperationAutosaveInPlace, KXSaveOperationSave}) {
        SCOPED_TRACE(testing::Message() << "save kind " << operation);
        QString error;
        ASSERT_TRUE(project->saveAsProjectToPath(package, operation, &error)) << error.toStdString();
        EXPECT_EQ(inodeOf(package), packageFolder);
        EXPECT_EQ(treeFiles(package), (QStringList{"Data/a.jpg", "Data/b.jpg", "QuickLook/Preview.pdf", "QuickLook/PreviewFingerprints", "QuickLook/Thumbnail.jpg", "info.xml"}));
        EXPECT_EQ(insideEntries(package), QStringList());
        EXPECT_EQ(photoPaths(*reopen(package)), (QStringList{package + QStringLiteral("/Data/a.jpg"), package + QStringLiteral("/Data/b.jpg")}));
    }
    // A photo taken away: its image goes from "Data" with the next save.
    KXCanvas& page = *project->canvasAtIndex(0);
    page.removeGraphAtIndex(0);
    QString error;
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
    EXPECT_EQ(filesIn(package + QStringLiteral("/Data")), QStringList{"b.jpg"});
    EXPECT_EQ(photoPaths(*reopen(package)), QStringList{package + QStringLiteral("/Data/b.jpg")});
}

// Each move of the save fails in turn: up to and including the move of "info.xml" the save fails and the
// package is byte for byte the old one; after it the project is saved, and what failed is set right by the
// next save.
TEST_F(PackageInPlaceTest, AFailureAtAnyMoveLeavesTheOldProjectOrTheNewOne) {
    auto project = savedProject(package, {a});
    const QString copy = folder + QStringLiteral("/Copy.vrtp3");
    copyTreeOver(package, copy);
    const ImmutableFolder shut(folder);
    KX_REQUIRE_IMMUTABLE(shut);
    addPhoto(*project->canvasAtIndex(0), b);
    const std::map<std::string, std::string> before = treeContent(package);
    // The moves of the save, learned from one that fails none on a copy.
    QStringList order;
    {
        auto twin = reopen(copy);
        addPhoto(*twin->canvasAtIndex(0), b);
        kx::setPackageFileCalls({});
        const kx::PackageFileCalls system = kx::packageFileCalls();
        kx::setPackageFileCalls({[&, system](const QString& from, const QString& to, unsigned flags) {
                                     if (from.contains(QStringLiteral("/.saving-")) && to.startsWith(copy + QLatin1Char('/')))
                                         order << to.mid(copy.size() + 1);
                                     return system.rename(from, to, flags);
                                 },
                                 {}});
        ASSERT_TRUE(twin->saveAsProjectToPath(copy, KXSaveOperationSave));
        kx::setPackageFileCalls({});
    }
    ASSERT_EQ(order, (QStringList{"Data/b.jpg", "info.xml", "QuickLook/Preview.pdf", "QuickLook/PreviewFingerprints", "QuickLook/Thumbnail.jpg"}));
    const QStringList paths = photoPaths(*project);
    for (int failing = 0; failing < order.size(); ++failing) {
        SCOPED_TRACE(testing::Message() << "the move of " << order[failing].toStdString() << " fails");
        moves = 0;
        watchMoves({}, {failing});
        QString error;
        const bool saved = project->saveAsProjectToPath(package, KXSaveOperationSave, &error);
        kx::setPackageFileCalls({});
        EXPECT_EQ(insideEntries(package), QStringList());
        if (failing <= order.indexOf(QStringLiteral("info.xml"))) {
            EXPECT_FALSE(saved);
            EXPECT_TRUE(error.contains(systemReason(EIO))) << error.toStdString();
            EXPECT_EQ(treeContent(package), before);
            EXPECT_EQ(photoPaths(*project), paths);
            continue;
        }
        EXPECT_TRUE(saved) << error.toStdString();
        EXPECT_EQ(filesIn(package + QStringLiteral("/Data")), (QStringList{"a.jpg", "b.jpg"}));
        EXPECT_EQ(photoPaths(*reopen(package)).size(), 2);
        // The next save writes the Quick Look file the failed move left old.
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
        EXPECT_EQ(treeFiles(package), (QStringList{"Data/a.jpg", "Data/b.jpg", "QuickLook/Preview.pdf", "QuickLook/PreviewFingerprints", "QuickLook/Thumbnail.jpg", "info.xml"}));
        // Back to the old project for the next case.
        project = reopen(package);
        project->canvasAtIndex(0)->removeGraphAtIndex(1);
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
        ASSERT_EQ(filesIn(package + QStringLiteral("/Data")), QStringList{"a.jpg"});
        addPhoto(*project->canvasAtIndex(0), b);
    }
}

// What a kill leaves between any two moves (each copied away just before the move, and once after the last):
// the package opens as the old project or the new one with every image it names, the opening removes the
// hidden folder of the killed save, and the next save leaves exactly the new package.
TEST_F(PackageInPlaceTest, AKillBetweenAnyTwoMovesLeavesAPackageThatOpensAsTheOldProjectOrTheNewOne) {
    auto project = savedProject(package, {a});
    const ImmutableFolder shut(folder);
    KX_REQUIRE_IMMUTABLE(shut);
    addPhoto(*project->canvasAtIndex(0), b);
    QStringList snapshots;
    watchMoves([&](int move) {
        snapshots << at(QStringLiteral("killed/%1/P.vrtp3").arg(move));
        copyTreeOver(package, snapshots.back());
    });
    QString error;
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
    kx::setPackageFileCalls({});
    ASSERT_EQ(snapshots.size(), 5);
    int old = 0, next = 0;
    for (const QString& snapshot : snapshots) {
        SCOPED_TRACE(snapshot.toStdString());
        ASSERT_EQ(insideEntries(snapshot).size(), 1);  // the killed save's folder
        auto back = reopen(snapshot);
        ASSERT_TRUE(back);
        EXPECT_EQ(insideEntries(snapshot), QStringList());
        const QStringList photos = photoPaths(*back);
        (photos.size() == 1 ? old : next) += 1;
        ASSERT_TRUE(photos.size() == 1 || photos.size() == 2) << photos.join(", ").toStdString();
        for (const QString& photo : photos)
            EXPECT_FALSE(QImage(photo).isNull()) << photo.toStdString();
        ASSERT_TRUE(back->saveAsProjectToPath(snapshot, KXSaveOperationSave, &error)) << error.toStdString();
        EXPECT_EQ(filesIn(snapshot + QStringLiteral("/Data")), (photos.size() == 1 ? QStringList{"a.jpg"} : QStringList{"a.jpg", "b.jpg"}));
    }
    EXPECT_EQ(old, 2);   // before the first move and before "info.xml"
    EXPECT_EQ(next, 3);  // before each Quick Look file
}

}  // namespace
