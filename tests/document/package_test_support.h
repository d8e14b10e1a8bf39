// The fixture of the package tests: a project saved at a path, opened again, with the file-system layer of
// package_calls_support.h put back after each test.
#pragma once

#include "package_calls_support.h"
#include "project_test_support.h"

#include "platform/foundation/atomic_file.h"
#include "support/project_host_double.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace kxtest {

// The system's words for an error number, as a save's message carries them.
inline QString systemReason(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Removes a folder tree; nothing when there is none.
inline void removeTreeAt(const QString& path) {
    std::error_code ec;
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), ec);
}

// Puts a copy of a folder tree (files by content) in place of whatever is at `to`, for putting a package back.
inline void copyTreeOver(const QString& from, const QString& to) {
    removeTreeAt(to);
    QDir().mkpath(QFileInfo(to).absolutePath());
    std::error_code ec;
    std::filesystem::copy(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                          std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
}

// A page drawn flat grey into the Quick Look files, which keeps saves short.
inline kx::Image flatPage(KXCanvas&, const kx::Size& size) {
    QImage image(std::max(1, int(size.width)), std::max(1, int(size.height)), QImage::Format_RGB32);
    image.fill(Qt::gray);
    return kx::Image(image);
}

// An image of random pixels, which no encoder can make small.
inline QImage noise(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

class PackageTest : public ProjectTest {
protected:
    // What the test has the pages drawn with, in the Quick Look files (the page output when unset).
    std::optional<ProjectHostDouble> pages;
    void TearDown() override {
        pages.reset();
        kx::setPackageFileCalls({});
        kx::setFileWriteCalls({});
        ProjectTest::TearDown();
    }
    // A project whose first page shows the images, saved at the package path.
    std::unique_ptr<KXProject> savedProject(const QString& package, const QStringList& images) {
        auto project = std::make_unique<KXProject>();
        for (const QString& image : images)
            addPhoto(*project->canvasAtIndex(0), image);
        QString error;
        EXPECT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
        return project;
    }
    static std::unique_ptr<KXProject> reopen(const QString& package) {
        QString error;
        auto project = KXProject::initWithPath(package, &error);
        EXPECT_TRUE(project) << error.toStdString();
        return project;
    }
};

}  // namespace kxtest
