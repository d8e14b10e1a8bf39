// Poppler and librsvg are reached through modules that only the drawing processes load: a process that reads
// PDF files and draws SVG documents beyond its own readers maps neither library, nor their modules, while the
// first PDF read and the first such drawing still give their pictures; its drawing process maps them. A program
// without its drawing process (it is not installed) says so once, draws such SVG documents with its own readers
// as far as they go, and gives no picture of a PDF.
#include "images/image_loading.h"
#include "images/svg_image.h"
#include "platform/gfx/bitmap_context.h"
#include "support/fresh_process.h"
#include "support/qt_message_check.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

bool maps(const QString& process, const char* library) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// The ids of this process's children that run the drawing process.
QStringList drawingProcesses() {
    QStringList found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (text.contains("(kollage_drawing)") && text.mid(close + 2).split(' ').value(1).toInt() == int(::getpid()))
            found << entry;
    }
    return found;
}

// A one-page PDF of 40 x 30 points filled red.
QByteArray smallPDF() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(40, 30), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, 40, 30), Qt::red);
    painter.end();
    return buffer.data();
}

// Text lies beyond the program's own readers: librsvg draws it.
const QByteArray kTextDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 80 40\"><rect width=\"80\" height=\"40\" "
    "fill=\"#0000ff\"/><text x=\"6\" y=\"30\" font-size=\"28\">Ab</text></svg>";

// Run alone, in a process of its own, by the test below: nothing before it has read a PDF or drawn an SVG there.
TEST(DrawingModulesFreshProcess, DISABLED_TheLibrariesAreMappedInTheDrawingProcessesOnly) {
    const QString self = QStringLiteral("self");
    for (const char* library : {"libpoppler", "libkollage_pdf", "librsvg", "libkollage_svg"})
        EXPECT_FALSE(maps(self, library)) << library << " is mapped before any drawing";
    const kx::Image page = rasterizePDFData(smallPDF(), 80, 60);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.qimage().size(), QSize(80, 60));
    EXPECT_EQ(page.qimage().pixelColor(40, 30), QColor(Qt::red));
    const auto drawing = KXSVGImage::imageWithSVGData(kTextDrawing);
    ASSERT_TRUE(drawing->isDrawnByLibrary());
    kx::BitmapContext context(80, 40);
    drawing->drawInRect(context, kx::Rect(0, 0, 80, 40));
    EXPECT_EQ(context.makeImage().qimage().pixelColor(78, 2), QColor(Qt::blue));
    for (const char* library : {"libpoppler", "libkollage_pdf", "librsvg", "libkollage_svg"})
        EXPECT_FALSE(maps(self, library)) << library << " is mapped in the program";
    const QStringList children = drawingProcesses();
    ASSERT_FALSE(children.isEmpty());
    bool pdf = false, svg = false;
    for (const QString& pid : children) {
        pdf = pdf || (maps(pid, "libpoppler") && maps(pid, "libkollage_pdf"));
        svg = svg || (maps(pid, "librsvg") && maps(pid, "libkollage_svg"));
    }
    EXPECT_TRUE(pdf);
    EXPECT_TRUE(svg);
}

// Run alone by the test below, from a copy of the test executable where no drawing process is found.
TEST(DrawingModulesAway, DISABLED_WithoutADrawingProcessSvgFilesAreDrawnByTheOwnReaderAndPdfFilesGiveNoImage) {
    const kxtest::ExpectedQtWarning missing(QStringLiteral("^The drawing process \"kollage_drawing\" could not be started"));
    EXPECT_TRUE(rasterizePDFData(smallPDF(), 80, 60).isNull());
    // The text is beyond the program's own readers, which draw the rectangle.
    const auto drawing = KXSVGImage::imageWithSVGData(kTextDrawing);
    EXPECT_FALSE(drawing->isDrawnByLibrary());
    kx::BitmapContext context(80, 40);
    drawing->drawInRect(context, kx::Rect(0, 0, 80, 40));
    EXPECT_EQ(context.makeImage().qimage().pixelColor(78, 2), QColor(Qt::blue));
    EXPECT_EQ(missing.count(), 1) << "told once";
}

TEST(DrawingModulesTest, WithoutADrawingProcessOnlyItsDrawingsAreMissing) {
    const kxtest::ProgramResult child = kxtest::runTestAwayFromTheModules(QStringLiteral(
        "DrawingModulesAway.DISABLED_WithoutADrawingProcessSvgFilesAreDrawnByTheOwnReaderAndPdfFilesGiveNoImage"));
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput.toStdString() << child.standardError.toStdString();
    EXPECT_TRUE(child.standardOutput.contains("[  PASSED  ] 1 test")) << child.standardOutput.toStdString();
}

TEST(DrawingModulesTest, ProgramsThatDrawMapNeitherLibrary) {
    const kxtest::ProgramResult child = kxtest::runTestInFreshProcess(
        QStringLiteral("DrawingModulesFreshProcess.DISABLED_TheLibrariesAreMappedInTheDrawingProcessesOnly"));
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput.toStdString() << child.standardError.toStdString();
    EXPECT_TRUE(child.standardOutput.contains("[  PASSED  ] 1 test")) << child.standardOutput.toStdString();
}

}  // namespace
