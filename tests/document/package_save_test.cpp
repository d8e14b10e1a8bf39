// Saving packages safely: on filesystems that cannot exchange folders atomically, with a failure at any step
// of putting a package in place, with the package's permissions, with files that cannot be written, with
// pages of extreme proportions, and with what killed saves leave behind.
#include "package_calls_support.h"
#include "package_test_support.h"

#include "document/package_entry.h"
#include "document/package_leftovers.h"
#include "images/image_cache.h"

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

using namespace kxtest;

namespace {


// Limits the size of every file this process writes for the life of the object; a write past it fails with
// EFBIG ("File too large") instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The id of a process that has ended.
pid_t endedProcessId() {
    QProcess process;
    process.start(QStringLiteral("true"), {});
    EXPECT_TRUE(process.waitForStarted(30000));
    const pid_t pid = pid_t(process.processId());
    EXPECT_TRUE(process.waitForFinished(30000));
    return pid;
}

// ---- filesystems without atomic exchange ----

TEST_F(PackageTest, EverySaveSucceedsWhereTheFilesystemRefusesAtomicExchange) {
    const QString package = at("P.vrtp3");
    FileCallLayer layer(package, true);
    KXProject project;
    QStringList expected;
    for (int round = 0; round < 4; ++round) {
        addPhoto(*project.canvasAtIndex(0), writeImage(at(QStringLiteral("src/p%1.jpg").arg(round))));
        expected << package + QStringLiteral("/Data/p%1.jpg").arg(round);
        const KXSaveOperation operation = round == 2 ? KXSaveOperationAutosaveInPlace : KXSaveOperationSave;
        QString error;
        ASSERT_TRUE(project.saveAsProjectToPath(package, operation, &error)) << "save " << round << ": " << error.toStdString();
        auto back = reopen(package);
        ASSERT_TRUE(back);
        EXPECT_EQ(photoPaths(*back), expected) << "save " << round;
        EXPECT_EQ(sideEntries(dir.path()), QStringList()) << "save " << round;
    }
    // Each save over the package asked for the exchange, was refused, and set the old package aside.
    EXPECT_EQ(layer.seen[SwapStep::Exchange], 3);
    EXPECT_EQ(layer.seen[SwapStep::SetAside], 3);
    EXPECT_EQ(layer.seen[SwapStep::PutBack], 0);
}

TEST_F(PackageTest, AFailureAtAnyStepOfPuttingThePackageInPlaceLeavesTheOldOneWholeAndInPlace) {
    struct Case {
        bool refuseExchange;
        SwapStep failing;
        int error;
    };
    const std::vector<Case> cases{
        {false, SwapStep::FlushData, EIO},    {true, SwapStep::FlushData, EIO},    {false, SwapStep::Exchange, EIO},
        {true, SwapStep::SetAside, EACCES},   {true, SwapStep::MoveIn, ENOSPC},    {false, SwapStep::FlushParent, EIO},
        {true, SwapStep::FlushParent, EDQUOT},
    };
    const QString a = writeImage(at("a.jpg")), b = writeImage(at("other/b.jpg"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << stepName(c.failing) << " fails"
                                        << (c.refuseExchange ? " without exchange" : ""));
        const QString folder = at(QStringLiteral("case%1").arg(i));
        QDir().mkpath(folder);
        const QString package = folder + QStringLiteral("/P.vrtp3");
        auto project = savedProject(package, {a});
        const std::map<std::string, std::string> before = treeContent(package);
        ASSERT_TRUE(before.count("Data/a.jpg"));
        addPhoto(*project->canvasAtIndex(0), b);

        FileCallLayer layer(package, c.refuseExchange);
        layer.failing[c.failing] = c.error;
        QString error;
        EXPECT_FALSE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error));
        EXPECT_GE(layer.seen[c.failing], 1);
        EXPECT_TRUE(error.contains(systemReason(c.error))) << error.toStdString();
        EXPECT_EQ(treeContent(package), before);
        EXPECT_EQ(photoPaths(*project), (QStringList{package + QStringLiteral("/Data/a.jpg"), b}));
        EXPECT_EQ(sideEntries(folder), QStringList());
    }
}

TEST_F(PackageTest, AFailedFirstSaveLeavesNothingAtThePath) {
    const QString image = writeImage(at("a.jpg"));
    for (const auto& [step, number] : std::vector<std::pair<SwapStep, int>>{{SwapStep::MoveIn, ENOSPC}, {SwapStep::FlushParent, EIO}}) {
        SCOPED_TRACE(stepName(step));
        const QString package = at("New.vrtp3");
        KXProject project;
        addPhoto(*project.canvasAtIndex(0), image);
        FileCallLayer layer(package);
        layer.failing[step] = number;
        QString error;
        EXPECT_FALSE(project.saveAsProjectToPath(package, KXSaveOperationSaveAs, &error));
        EXPECT_TRUE(error.contains(systemReason(number))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(package));
        EXPECT_EQ(photoPaths(project), QStringList{image});
        EXPECT_EQ(sideEntries(dir.path()), QStringList());
    }
}

// When the old package cannot even be moved back, it waits beside the package's path, and the next opening
// or save puts it back before anything else.
TEST_F(PackageTest, AnOldPackageThatCouldNotBePutBackReturnsAtTheNextOpeningOrSave) {
    const QString a = writeImage(at("a.jpg")), b = writeImage(at("other/b.jpg"));
    for (const bool bySave : {false, true}) {
        SCOPED_TRACE(bySave ? "next save" : "next opening");
        const QString folder = at(bySave ? "save" : "open");
        QDir().mkpath(folder);
        const QString package = folder + QStringLiteral("/P.vrtp3");
        auto project = savedProject(package, {a});
        const std::map<std::string, std::string> before = treeContent(package);
        addPhoto(*project->canvasAtIndex(0), b);
        {
            FileCallLayer layer(package, true);
            layer.failing[SwapStep::MoveIn] = ENOSPC;
            layer.failing[SwapStep::PutBack] = EIO;
            QString error;
            EXPECT_FALSE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error));
            EXPECT_TRUE(error.contains(systemReason(ENOSPC))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral(".replaced-"))) << error.toStdString();
            EXPECT_FALSE(QFileInfo::exists(package));
            ASSERT_EQ(sideEntries(folder).size(), 1);
            EXPECT_EQ(treeContent(folder + QLatin1Char('/') + sideEntries(folder).constFirst()), before);
        }
        if (bySave) {
            QString error;
            ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
            EXPECT_EQ(filesIn(package + QStringLiteral("/Data")), (QStringList{"a.jpg", "b.jpg"}));
        } else {
            auto back = reopen(package);
            ASSERT_TRUE(back);
            EXPECT_EQ(treeContent(package), before);
            EXPECT_EQ(photoPaths(*back), QStringList{package + QStringLiteral("/Data/a.jpg")});
        }
        EXPECT_EQ(sideEntries(folder), QStringList());
    }
}

// ---- what killed saves leave behind ----

TEST_F(PackageTest, OnlyOurOwnDeadLeftoversBesideThePackageGoWhenItIsSavedOrOpened) {
    const pid_t dead = endedProcessId();
    const pid_t alive = ::getppid();
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    enum Kind { Folder, StaleFolder, LockedFolder, Link, File };
    struct Leftover {
        QString name;
        Kind kind;
        bool removed;
    };
    for (const bool bySave : {true, false}) {
        SCOPED_TRACE(bySave ? "save" : "opening");
        const QString folder = at(bySave ? "save" : "open");
        const QString elsewhere = at(bySave ? "elsewhere-save" : "elsewhere-open");
        QDir().mkpath(elsewhere);
        writeImage(elsewhere + QStringLiteral("/keep.jpg"));
        QDir().mkpath(folder);
        const QString package = folder + QStringLiteral("/P.vrtp3");
        auto project = savedProject(package, {writeImage(at("a.jpg"))});
        const QString p = QStringLiteral(".P.vrtp3.");
        const std::vector<Leftover> leftovers{
            {p + QStringLiteral("saving-%1-%2").arg(dead).arg(uuid()), Folder, true},
            {p + QStringLiteral("replaced-%1-%2").arg(dead).arg(uuid()), Folder, true},
            {p + QStringLiteral("saving-") + uuid(), StaleFolder, true},  // the naming of earlier versions
            {p + QStringLiteral("saving-") + uuid(), Folder, false},      // ... still young: may be a live save
            {p + QStringLiteral("saving-%1-%2").arg(alive).arg(uuid()), Folder, true},  // unlocked: its id was reused
            {p + QStringLiteral("saving-%1-%2").arg(dead).arg(uuid()), LockedFolder, false},
            {p + QStringLiteral("saving-%1-%2").arg(dead).arg(uuid()), Link, false},
            {p + QStringLiteral("saving-%1-%2").arg(dead).arg(uuid()), File, false},
            {p + QStringLiteral("replaced-") + uuid(), StaleFolder, false},  // set-aside folders always had an id
            {p + QStringLiteral("saving-%1-%2x").arg(dead).arg(uuid()), Folder, false},
            {p + QStringLiteral("saving-%1-%2").arg(dead).arg(uuid().toUpper()), Folder, false},
            {QStringLiteral("P.vrtp3.saving-%1-%2").arg(dead).arg(uuid()), Folder, false},
            {QStringLiteral(".Q.vrtp3.saving-%1-%2").arg(dead).arg(uuid()), Folder, false},
            {QStringLiteral(".P.vrtp3x.saving-%1-%2").arg(dead).arg(uuid()), Folder, false},
        };
        std::vector<std::unique_ptr<kx::FolderLock>> locks;
        for (const Leftover& leftover : leftovers) {
            const QString path = folder + QLatin1Char('/') + leftover.name;
            if (leftover.kind == Link) {
                ASSERT_TRUE(QFile::link(elsewhere, path));
            } else if (leftover.kind == File) {
                writeImage(path + QStringLiteral(".jpg"));
                ASSERT_TRUE(QFile::rename(path + QStringLiteral(".jpg"), path));
            } else {
                writeImage(path + QStringLiteral("/Data/x.jpg"));
            }
            if (leftover.kind == StaleFolder) {
                const timeval twoHoursAgo{::time(nullptr) - 2 * 60 * 60, 0};
                const timeval times[2]{twoHoursAgo, twoHoursAgo};
                ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
            }
            if (leftover.kind == LockedFolder) {
                locks.push_back(std::make_unique<kx::FolderLock>(path));
                ASSERT_EQ(locks.back()->state(), kx::FolderLock::State::Held);
            }
        }

        if (bySave) {
            QString error;
            ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
        } else {
            ASSERT_TRUE(reopen(package));
        }
        for (const Leftover& leftover : leftovers)
            EXPECT_EQ(modeOf(folder + QLatin1Char('/') + leftover.name) == -1, leftover.removed) << leftover.name.toStdString();
        EXPECT_TRUE(QFileInfo(elsewhere + QStringLiteral("/keep.jpg")).isFile());
        EXPECT_EQ(photoPaths(*reopen(package)), QStringList{package + QStringLiteral("/Data/a.jpg")});
    }
}

// A save killed between setting the old package aside and moving the new one in leaves the package only
// under its set-aside name. The lock tells that nobody uses it any more, even where the process id in its
// name now belongs to another running process (here this one, or its parent).
TEST_F(PackageTest, ASetAsidePackageComesBackWhateverProcessNowHasTheIdInItsName) {
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    for (const pid_t reused : {::getpid(), ::getppid()})
        for (const bool bySave : {false, true}) {
            SCOPED_TRACE(testing::Message() << "process " << reused << (bySave ? ", next save" : ", next opening"));
            const QString folder = at(QStringLiteral("reused-%1-%2").arg(reused).arg(bySave));
            QDir().mkpath(folder);
            const QString package = folder + QStringLiteral("/P.vrtp3");
            auto project = savedProject(package, {writeImage(at("a.jpg"))});
            const std::map<std::string, std::string> before = treeContent(package);
            const QString aside = kx::packageSideFolderPath(package, kx::PackageSideFolder::Aside, QStringLiteral("%1-%2").arg(reused).arg(uuid()));
            ASSERT_TRUE(QDir().rename(package, aside));
            if (bySave) {
                QString error;
                ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
                EXPECT_EQ(filesIn(package + QStringLiteral("/Data")), QStringList{"a.jpg"});
            } else {
                ASSERT_TRUE(reopen(package));
                EXPECT_EQ(treeContent(package), before);
            }
            EXPECT_EQ(sideEntries(folder), QStringList());
        }
}

// The hidden folders of a save fit beside a package of any name the filesystem takes, up to 255 bytes: the
// package's name is cut short in them where it must be, and what a killed save left of them goes too.
TEST_F(PackageTest, APackageOfAnyNameTheFilesystemTakesIsSavedAutosavedAndCleanedUpAfter) {
    const QString a = writeImage(at("a.jpg")), b = writeImage(at("other/b.jpg"), 60, 40, Qt::blue);
    const pid_t dead = endedProcessId();
    const QString accents = QString(120, QChar(0xe9));  // 240 bytes
    for (const QString& stem : {QString(195, u'n'), QString(200, u'n'), QString(225, u'n'), QString(249, u'n'), accents}) {
        const QString name = stem + QStringLiteral(".vrtp3");
        for (const bool refuseExchange : {false, true}) {
            SCOPED_TRACE(testing::Message() << QFile::encodeName(name).size() << " bytes" << (refuseExchange ? ", without exchange" : ""));
            const QString folder = at(QStringLiteral("long%1").arg(refuseExchange));
            QDir().mkpath(folder);
            const QString package = folder + QLatin1Char('/') + name;
            FileCallLayer layer(package, refuseExchange);
            auto project = savedProject(package, {a});
            ASSERT_TRUE(QFileInfo(package + QStringLiteral("/info.xml")).isFile());
            // Leftovers of a save killed before: a work folder and a set-aside copy, beside the package.
            const QString token = QStringLiteral("%1-%2").arg(dead).arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
            for (const kx::PackageSideFolder kind : {kx::PackageSideFolder::Work, kx::PackageSideFolder::Aside}) {
                const QString left = kx::packageSideFolderPath(package, kind, token);
                EXPECT_LE(QFile::encodeName(QFileInfo(left).fileName()).size(), 255);
                writeImage(left + QStringLiteral("/Data/x.jpg"));
            }
            addPhoto(*project->canvasAtIndex(0), b);
            for (const KXSaveOperation operation : {KXSaveOperationAutosaveInPlace, KXSaveOperationSave}) {
                QString error;
                ASSERT_TRUE(project->saveAsProjectToPath(package, operation, &error)) << error.toStdString();
            }
            EXPECT_EQ(filesIn(package + QStringLiteral("/Data")), (QStringList{"a.jpg", "b.jpg"}));
            EXPECT_EQ(photoPaths(*reopen(package)), (QStringList{package + QStringLiteral("/Data/a.jpg"), package + QStringLiteral("/Data/b.jpg")}));
            EXPECT_EQ(sideEntries(folder), QStringList());
            EXPECT_GE(layer.seen[refuseExchange ? SwapStep::SetAside : SwapStep::Exchange], 2);
            kx::setPackageFileCalls({});
            QDir(package).removeRecursively();
        }
    }
}

QProcess* startSaveHelper(const QStringList& arguments) {
    auto* process = new QProcess;
    process->start(QStringLiteral(KX_SAVE_HELPER), arguments);
    EXPECT_TRUE(process->waitForStarted(30000));
    return process;
}

// Another process saves the package over and over while this one opens it again and again: the clean-up
// that every opening runs never touches the other's live save, and takes what it leaves once it is killed.
TEST_F(PackageTest, OpeningNeverDisturbsALiveSaveOfAnotherProcessAndClearsItsLeftoversOnceItIsGone) {
    const QString package = at("P.vrtp3");
    QStringList images;
    for (int i = 0; i < 6; ++i)
        images << writeImage(at(QStringLiteral("src/p%1.jpg").arg(i)), 300, 200, QColor(i * 40, 20, 20));
    savedProject(package, images);
    std::unique_ptr<QProcess> helper(startSaveHelper({package, QStringLiteral("churn"), at("src"), QStringLiteral("0")}));
    // The process's state is taken up only while waiting for it.
    const auto saving = [&] {
        helper->waitForFinished(1);
        return helper->state() == QProcess::Running;
    };
    int opened = 0;
    for (; opened < 150 && saving(); ++opened)
        ASSERT_TRUE(reopen(package)) << "opening " << opened;
    EXPECT_TRUE(saving()) << "the saving process ended after " << opened << " openings, exit code " << helper->exitCode()
                          << ": " << helper->readAllStandardError().toStdString();
    helper->kill();
    helper->waitForFinished(30000);
    auto back = reopen(package);
    ASSERT_TRUE(back);
    EXPECT_GE(photoPaths(*back).size(), 3);
    for (const QString& photo : photoPaths(*back))
        EXPECT_FALSE(QImage(photo).isNull()) << photo.toStdString();
    EXPECT_EQ(sideEntries(dir.path()), QStringList());
}

// ---- permissions ----

TEST_F(PackageTest, APackageKeepsTheModesOfItsFoldersAndFiles) {
    struct Case {
        int folderMode;
        int fileMode;
    };
    const QString a = writeImage(at("a.jpg"));
    const QString b = writeImage(at("other/b.jpg"));
    setMode(b, 0644);
    for (const Case& c : {Case{0700, 0600}, Case{0750, 0640}, Case{0711, 0604}}) {
        SCOPED_TRACE(testing::Message() << std::oct << c.folderMode << "/" << c.fileMode);
        const QString folder = at(QStringLiteral("modes%1").arg(c.folderMode, 0, 8));
        QDir().mkpath(folder);
        const QString package = folder + QStringLiteral("/P.vrtp3");
        auto project = savedProject(package, {a});
        const QStringList folders{"", "Data", "QuickLook"};
        for (const QString& f : folders)
            setMode(package + QLatin1Char('/') + f, c.folderMode);
        for (const QString& file : treeFiles(package))
            setMode(package + QLatin1Char('/') + file, c.fileMode);
        addPhoto(*project->canvasAtIndex(0), b);
        for (const KXSaveOperation operation : {KXSaveOperationSave, KXSaveOperationAutosaveInPlace}) {
            QString error;
            ASSERT_TRUE(project->saveAsProjectToPath(package, operation, &error)) << error.toStdString();
            for (const QString& f : folders)
                EXPECT_EQ(modeOf(package + QLatin1Char('/') + f), c.folderMode) << "folder " << f.toStdString();
            const QStringList files = treeFiles(package);
            EXPECT_EQ(files, (QStringList{"Data/a.jpg", "Data/b.jpg", "QuickLook/Preview.pdf", "QuickLook/PreviewFingerprints", "QuickLook/Thumbnail.jpg", "info.xml"}));
            for (const QString& file : files)
                EXPECT_EQ(modeOf(package + QLatin1Char('/') + file), c.fileMode) << file.toStdString();
        }
        EXPECT_EQ(modeOf(b), 0644);  // the person's own photo is left as it was
    }
}

TEST_F(PackageTest, AReadOnlyPackageIsNotReplacedAndTheSaveSaysItCannotWrite) {
    struct Case {
        const char* entry;  // made read-only, relative to the package
        int mode;
    };
    const QString a = writeImage(at("a.jpg")), b = writeImage(at("other/b.jpg"));
    int n = 0;
    for (const Case& c : {Case{"", 0555}, Case{"info.xml", 0444}, Case{"", 0500}})
        for (const KXSaveOperation operation : {KXSaveOperationSave, KXSaveOperationAutosaveInPlace}) {
            SCOPED_TRACE(testing::Message() << "\"" << c.entry << "\" " << std::oct << c.mode << std::dec << ", save kind " << operation);
            const QString folder = at(QStringLiteral("ro%1").arg(n++));
            QDir().mkpath(folder);
            const QString package = folder + QStringLiteral("/P.vrtp3");
            auto project = savedProject(package, {a});
            const QString entry = package + (*c.entry ? QLatin1Char('/') + QString::fromLatin1(c.entry) : QString());
            setMode(entry, c.mode);
            const std::map<std::string, std::string> before = treeContent(package);
            addPhoto(*project->canvasAtIndex(0), b);
            QString error;
            EXPECT_FALSE(project->saveAsProjectToPath(package, operation, &error));
            EXPECT_EQ(error, QStringLiteral("Cannot write \"%1\": %2").arg(package, systemReason(EACCES)));
            EXPECT_EQ(treeContent(package), before);
            EXPECT_EQ(modeOf(entry), c.mode);
            EXPECT_EQ(photoPaths(*project), (QStringList{package + QStringLiteral("/Data/a.jpg"), b}));
            EXPECT_EQ(sideEntries(folder), QStringList());
            setMode(entry, 0755);  // so that the temporary folder can go
        }
}

// ---- files that cannot be written or flushed ----

TEST_F(PackageTest, AnyFileThatCannotBeWrittenFailsTheSaveWithTheSystemsReason) {
    // Pages draw in one colour (small Quick Look files), or as noise where the Quick Look files must be as
    // large as their pixels.
    const auto drawPages = [this](bool asNoise) {
        pages.reset();  // a renderer installed anew: no picture of the one before is taken for its own
        pages.emplace([asNoise](KXCanvas& page, const kx::Size& box) {
            const kx::Size pixels = page.pixelSize();
            const double scale = std::min(box.width / pixels.width, box.height / pixels.height);
            const int w = int(std::lround(pixels.width * scale)), h = int(std::lround(pixels.height * scale));
            QImage flat(w, h, QImage::Format_RGB32);
            flat.fill(Qt::gray);
            return kx::Image(asNoise ? noise(w, h, 7) : flat);
        });
    };
    std::vector<KXCachePtr> cached;
    struct Case {
        const char* what;
        bool noisyPages;
        rlim_t limit;
        std::function<void(KXProject&)> prepare;
    };
    const std::vector<Case> cases{
        {"a pasted image known only to the image cache", false, 64 * 1024,
         [&](KXProject& project) {
             const QString stored = at("clipboard/pasted.png");
             cached.push_back(KXCache::initWithImage(kx::Image(noise(400, 400, 1)), stored));
             KXCacheManager::cacheManager().addCache(cached.back(), stored);
             addPhoto(*project.canvasAtIndex(0), stored);
         }},
        {"a photo copied into the package", false, 64 * 1024,
         [&](KXProject& project) {
             const QString big = at("other/big.png");
             QDir().mkpath(at("other"));
             ASSERT_TRUE(noise(400, 400, 2).save(big));
             addPhoto(*project.canvasAtIndex(0), big);
         }},
        {"the Quick Look preview", true, 160 * 1024,
         [](KXProject& project) {
             project.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
             project.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
         }},
        {"the Quick Look thumbnail", true, 8 * 1024, [](KXProject&) {}},
    };
    const QString a = writeImage(at("a.jpg"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        drawPages(cases[i].noisyPages);
        const QString folder = at(QStringLiteral("case%1").arg(i));
        QDir().mkpath(folder);
        const QString package = folder + QStringLiteral("/P.vrtp3");
        auto project = savedProject(package, {a});
        const std::map<std::string, std::string> before = treeContent(package);
        cases[i].prepare(*project);
        const QStringList paths = photoPaths(*project);
        QString error;
        bool saved = false;
        {
            const FileSizeLimit limit(cases[i].limit);
            saved = project->saveAsProjectToPath(package, KXSaveOperationSave, &error);
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(error.contains(systemReason(EFBIG))) << error.toStdString();
        EXPECT_EQ(treeContent(package), before);
        EXPECT_EQ(photoPaths(*project), paths);
        EXPECT_EQ(sideEntries(folder), QStringList());
        for (std::int64_t page = 0; page < project->canvasCount(); ++page)
            while (project->canvasAtIndex(page)->graphCount() > 0)
                project->canvasAtIndex(page)->removeGraphAtIndex(0);
    }
}

// Every file the save writes and every folder is flushed before the package moves in. A photo the old package
// held, unchanged, is linked into the new one: its bytes were flushed by the save that stored it, so only the
// folder that holds its new name is flushed (a save of many pages with one changed flushes a handful of files,
// not every photo again).
TEST_F(PackageTest, EverythingThePackageHoldsIsFlushedBeforeItMovesIn) {
    const QString package = at("P.vrtp3");
    auto project = savedProject(package, {writeImage(at("a.jpg"))});
    addPhoto(*project->canvasAtIndex(0), writeImage(at("other/b.jpg")));
    // The photo the old package holds keeps its file: it is linked, not written again.
    const std::optional<struct stat> kept = kx::packageEntryAt(package + QStringLiteral("/Data/a.jpg"));
    ASSERT_TRUE(kept);
    for (const bool refuseExchange : {false, true}) {
        SCOPED_TRACE(refuseExchange ? "set aside" : "exchange");
        // The photos the old package holds: a.jpg at first, b.jpg too once the first save copied it in.
        QStringList held;
        for (const QString& file : treeFiles(package))
            if (file.startsWith(QStringLiteral("Data/")))
                held << file;
        EXPECT_EQ(held.contains(QStringLiteral("Data/b.jpg")), refuseExchange);
        FileCallLayer layer(package, refuseExchange);
        QString error;
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
        // The call that puts the new package in place, and the work folder it came from.
        const qsizetype swap = layer.log.indexOf(QRegularExpression(QStringLiteral("^rename .*\\.saving-[^/]* -> ") +
                                                                    QRegularExpression::escape(package) + QLatin1Char('$')));
        ASSERT_GE(swap, 0) << layer.log.join('\n').toStdString();
        const QString work = layer.log[swap].mid(7, layer.log[swap].indexOf(QStringLiteral(" -> ")) - 7);
        const QStringList flushedBefore = layer.log.mid(0, swap);
        QStringList entries{QString()};
        entries << treeFiles(package);
        entries << QStringLiteral("Data") << QStringLiteral("QuickLook");
        ASSERT_TRUE(entries.contains(QStringLiteral("Data/a.jpg")) && entries.contains(QStringLiteral("Data/b.jpg")));
        for (const QString& entry : entries) {
            const QString flush = QStringLiteral("sync ") + work + (entry.isEmpty() ? QString() : QLatin1Char('/') + entry);
            if (held.contains(entry))
                EXPECT_FALSE(flushedBefore.contains(flush)) << "the unchanged photo \"" << entry.toStdString() << "\" was flushed again";
            else
                EXPECT_TRUE(flushedBefore.contains(flush)) << "\"" << entry.toStdString() << "\" was not flushed before the swap";
        }
        const std::optional<struct stat> now = kx::packageEntryAt(package + QStringLiteral("/Data/a.jpg"));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->st_ino, kept->st_ino) << "the unchanged photo was written again";
        EXPECT_TRUE(layer.log.mid(swap).contains(QStringLiteral("sync ") + dir.path())) << "the parent was not flushed";
    }
}

// ---- photos that change while they are copied in ----

// An image of random pixels, large enough to be read in several pieces.
QString writeNoise(const QString& path, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed >> 8);
        }
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(image.save(path));
    return path;
}

// A photo that is cut short or grows while a save copies it in (truncated, or still being written on a
// share) fails the save with the reason: the package keeps what it had.
TEST_F(PackageTest, APhotoThatChangesSizeWhileItIsCopiedInFailsTheSave) {
    const QString package = at("P.vrtp3");
    auto project = savedProject(package, {writeImage(at("a.jpg"))});
    const std::map<std::string, std::string> before = treeContent(package);
    const QString photo = writeNoise(at("other/noise.png"), 300);
    const qint64 size = QFileInfo(photo).size();
    ASSERT_GT(size, 3 * 65536);
    const QByteArray bytes = fileBytes(photo);
    addPhoto(*project->canvasAtIndex(0), photo);
    for (const qint64 changed : {size / 2, size * 2}) {
        SCOPED_TRACE(testing::Message() << size << " bytes, then " << changed);
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        bool done = false;
        kx::setFileWriteCalls({[&](const QString& path, int fd, const char* data, std::size_t count) {
                                   if (!done && path.endsWith(QStringLiteral("/Data/noise.png"))) {
                                       done = true;
                                       EXPECT_EQ(::truncate(QFile::encodeName(photo).constData(), changed), 0);
                                   }
                                   return ::write(fd, data, count);
                               },
                               {}});
        QString error;
        const bool saved = project->saveAsProjectToPath(package, KXSaveOperationSave, &error);
        kx::setFileWriteCalls({});
        EXPECT_TRUE(done);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(error.contains(photo)) << error.toStdString();
        EXPECT_EQ(treeContent(package), before);
        EXPECT_EQ(sideEntries(dir.path()), QStringList());
    }
}

// ---- Quick Look files of pages of extreme proportions ----

TEST_F(PackageTest, PagesOfExtremeProportionsStillGetAThumbnailAndAPreview) {
    struct Case {
        double width, height;
        QSize thumbnail;
    };
    for (const Case& c : {Case{10240, 10, {256, 1}}, Case{10, 10240, {1, 256}}, Case{5130, 10, {256, 1}}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        KXProject project;
        project.setPageSize(KXSize(c.width, c.height, KXSizeUnitPixel, 72));
        const QString package = at(QStringLiteral("P%1x%2.vrtp3").arg(c.width).arg(c.height));
        QString error;
        ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
        EXPECT_EQ(filesIn(package + QStringLiteral("/QuickLook")), (QStringList{"Preview.pdf", "PreviewFingerprints", "Thumbnail.jpg"}));
        EXPECT_EQ(QImageReader(package + QStringLiteral("/QuickLook/Thumbnail.jpg")).size(), c.thumbnail);
        EXPECT_TRUE(fileBytes(package + QStringLiteral("/QuickLook/Preview.pdf")).startsWith("%PDF-"));
    }
}

}  // namespace
