// A save racing a thread that swaps a photo for a symbolic link. It stands apart from the other package tests,
// which start processes, because the thread-safety run builds it and forking there is not supported.
#include "package_calls_support.h"
#include "package_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace kxtest;

namespace {

// A photo of another package is checked and copied through one opening: a symbolic link that takes its path
// meanwhile (to a private file elsewhere) never brings that file into the package saved.
TEST_F(PackageTest, APhotoSwappedForALinkWhileASaveCopiesItInNeverBringsInWhatTheLinkLeadsTo) {
    const QString other = at("Other.vrtp3");
    savedProject(other, {writeImage(at("a.png"), 40, 30, Qt::blue)});
    const QString photo = other + QStringLiteral("/Data/a.png");
    ASSERT_TRUE(QFileInfo(photo).isFile());
    const QString secret = writeImage(at("private/secret.png"), 50, 50, Qt::red);
    const QByteArray secretBytes = fileBytes(secret);
    const QString spare = other + QStringLiteral("/Data/spare.png");
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(spare).constData()), 0);
    pages.emplace([](KXCanvas&, const kx::Size& size) {
        QImage image(std::max(1, int(size.width)), std::max(1, int(size.height)), QImage::Format_RGB32);
        image.fill(Qt::gray);
        return kx::Image(image);
    });
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(photo), b = QFile::encodeName(spare);
        while (!stop.load())
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
    });
    int copied = 0, leaked = 0;
    for (int round = 0; round < 150; ++round) {
        KXProject project;
        addPhoto(*project.canvasAtIndex(0), photo);
        const QString package = at(QStringLiteral("saved/P%1.vrtp3").arg(round));
        QDir().mkpath(at("saved"));
        QString error;
        if (!project.saveAsProjectToPath(package, KXSaveOperationSave, &error))
            continue;
        for (const QString& name : filesIn(package + QStringLiteral("/Data"))) {
            ++copied;
            if (fileBytes(package + QStringLiteral("/Data/") + name) == secretBytes)
                ++leaked;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(leaked, 0) << "of " << copied << " copies";
}

}  // namespace
