/*
 * Decides which paths are image files by their uniform type identifiers (JPNG alone by its
 * extension) and lists the image files of a folder. isSupportedImageFile is the central test: it
 * looks up the path's type once, accepts the three rasterised kinds directly, and otherwise checks
 * the type against readableImageTypeIdentifiers, a list built on first use and reused after that.
 * Both folder listers filter filesInFolder's result through that test, while bitmapFileTypeForPath
 * reads only the extension.
 */
#include "images/image_file_types.h"

#include "images/file_utilities.h"
#include "platform/foundation/uniform_type.h"

#include <QImageReader>

#include <algorithm>

namespace {

bool typeOfFileEquals(const QString& path, const char* identifier) {
    return kx::uniformTypeEquals(typeIdentifierOfFile(path), QString::fromLatin1(identifier));
}

}  // namespace

bool isJPNGFile(const QString& path) {
    return pathExtension(path).compare(QLatin1String("jpng"), Qt::CaseInsensitive) == 0;
}

bool isPDFFile(const QString& path) {
    return typeOfFileEquals(path, "com.adobe.pdf");
}

bool isEPSFile(const QString& path) {
    return typeOfFileEquals(path, "com.adobe.encapsulated-postscript");
}

bool isSVGFile(const QString& path) {
    return typeOfFileEquals(path, "public.svg-image");
}

bool isAIFile(const QString& path) {
    return typeOfFileEquals(path, "com.adobe.illustrator.ai-image");
}

const QStringList& readableImageTypeIdentifiers() {
    // The plugins are loaded once per process, so their list does not change while it runs.
    static const QStringList identifiers = [] {
        // PDF heads the list ahead of the plugins' formats, since the loader renders it itself.
        QStringList ids{QStringLiteral("com.adobe.pdf")};
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            const QString id = kx::uniformTypeForExtension(QString::fromLatin1(format));
            // Extensions with no known type give an empty identifier and are dropped; a format
            // mapping to an identifier already listed, compared ignoring case, adds nothing.
            if (!id.isEmpty() && !ids.contains(id, Qt::CaseInsensitive))
                ids.append(id);
        }
        return ids;
    }();
    return identifiers;
}

bool isSupportedImageFile(const QString& path) {
    if (isJPNGFile(path))
        return true;
    // One type lookup serves the PDF, EPS and SVG tests and the reader's list.
    const QString type = typeIdentifierOfFile(path);
    // A path with no type identifier is never an image, and the plugin list is not consulted.
    if (type.isEmpty())
        return false;
    for (const char* rasterised : {"com.adobe.pdf", "com.adobe.encapsulated-postscript", "public.svg-image"}) {
        if (kx::uniformTypeEquals(type, QString::fromLatin1(rasterised)))
            return true;
    }
    const QStringList& readable = readableImageTypeIdentifiers();
    // Conformance rather than equality, so a type that conforms to a readable identifier also
    // counts.
    return std::any_of(readable.begin(), readable.end(),
                       [&](const QString& id) { return kx::uniformTypeConformsTo(type, id); });
}

bool containsSupportedImageFile(const QStringList& paths) {
    return std::any_of(paths.begin(), paths.end(), [](const QString& p) { return isSupportedImageFile(p); });
}

QStringList imageFilesInDirectory(const QString& folder, bool recursive) {
    QStringList images = filesInFolder(folder, QStringLiteral("*"), recursive);
    images.removeIf([](const QString& p) { return !isSupportedImageFile(p); });
    // Names that differ only in case are ordered case-sensitively, so the order never depends on
    // the enumeration.
    std::sort(images.begin(), images.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Example: "a.PNG" and "A.png" compare equal ignoring case, so the case-sensitive a < b
        // decides, and "A.png" comes first because 'A' precedes 'a'.
        return c != 0 ? c < 0 : a < b;
    });
    return images;
}

QStringList imageFilesInDirectoryWithExtensions(const QString& folder, const QStringList& extensions,
                                                bool recursive) {
    QStringList images = filesInFolder(folder, QStringLiteral("*"), recursive);
    images.removeIf([&](const QString& p) {
        // The cheap extension test runs first, so the type lookup happens only for matching
        // extensions; extensions are lowered first, so entries in `extensions` must be lower case
        // to match.
        return !extensions.contains(pathExtension(p).toLower()) || !isSupportedImageFile(p);
    });
    return images;
}

BitmapFileType bitmapFileTypeForPath(const QString& path) {
    const QString extension = pathExtension(path);
    // Comparisons are case-sensitive, so "TIF" or "PNG" falls through to JPEG.
    if (extension == QLatin1String("tiff") || extension == QLatin1String("tif"))
        return BitmapFileType::TIFF;
    if (extension == QLatin1String("bmp"))
        return BitmapFileType::BMP;
    if (extension == QLatin1String("gif"))
        return BitmapFileType::GIF;
    if (extension == QLatin1String("png"))
        return BitmapFileType::PNG;
    return BitmapFileType::JPEG;
}
