// Draws SVG files with the program's reader at 512 pixels and with rsvg-convert at the same size, and prints
// the share of files within 32 levels on 98% of their pixels. File paths come one a line on standard input.
// With --own-reader-only, files are drawn by the program's own reader alone, as before it read wider SVG.
#include "images/image_loading.h"
#include "images/svg_image.h"
#include "images/svg_parser.h"
#include "platform/gfx/bitmap_context.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

QImage ownReaderOnly(const QString& path) {
    KXSVGParser parser = KXSVGParser::initWithSVGDocument(path);
    parser.parseSVGDocument();
    KXSVGImage picture;
    picture.setStyledPaths(parser.paths());
    picture.setSize(parser.viewBox().size);
    const kx::Size size = picture.size();
    if (!(size.width > 0 && size.height > 0))
        return QImage();
    const double scale = 512 / std::max(size.width, size.height);
    const int w = std::max(1, int(std::lround(size.width * scale))), h = std::max(1, int(std::lround(size.height * scale)));
    kx::BitmapContext context(w, h);
    picture.drawInRect(context, kx::Rect(0, 0, w, h));
    return context.makeImage().qimage();
}

double shareWithin(const QImage& actual, const QImage& reference, int levels) {
    const QImage a = actual.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage r = reference.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    long within = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; x += 4) {
            int diff = 0;
            for (int c = 0; c < 4; ++c)
                diff = std::max(diff, std::abs(int(a.constScanLine(y)[x + c]) - int(r.constScanLine(y)[x + c])));
            within += diff <= levels;
        }
    return double(within) / (double(a.width()) * a.height());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool ownOnly = app.arguments().contains(QStringLiteral("--own-reader-only"));
    const bool verbose = app.arguments().contains(QStringLiteral("--verbose"));
    const QString converter = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (converter.isEmpty()) {
        std::fprintf(stderr, "rsvg-convert is missing\n");
        return 2;
    }
    QTemporaryDir dir;
    QTextStream input(stdin);
    int files = 0, matching = 0;
    for (QString path = input.readLine(); !path.isNull(); path = input.readLine()) {
        if (path.isEmpty())
            continue;
        const QImage ours = ownOnly ? ownReaderOnly(path) : rasterizeSVGFile(path, 512, 512).qimage();
        // The converter draws the file at its own aspect ratio, 512 pixels along its longer side.
        QImage reference;
        QProcess convert;
        const QString png = dir.filePath(QStringLiteral("reference.png"));
        QFile::remove(png);
        const QSize size = ours.isNull() ? QSize(512, 512) : ours.size();
        convert.start(converter, {"-w", QString::number(size.width()), "-h", QString::number(size.height()), path, "-o", png});
        if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
            continue;  // a file the converter cannot draw either is not counted
        reference.load(png);
        if (reference.isNull())
            continue;
        ++files;
        const double share = ours.size() == reference.size() ? shareWithin(ours, reference, 32) : 0;
        matching += share >= 0.98;
        if (verbose)
            std::printf("%.4f %s\n", share, qPrintable(path));
    }
    std::printf("%d of %d files (%.1f%%) within 32 levels on 98%% of their pixels\n", matching, files,
                files ? 100.0 * matching / files : 0.0);
    return 0;
}
