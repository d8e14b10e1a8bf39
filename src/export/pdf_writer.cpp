#include "export/pdf_writer.h"

#include "document/cairo_library.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/error_out.h"
#include "images/jpeg_encoding.h"
#include "images/white_flattening.h"

#include <QByteArray>
#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <cstring>
#include <utility>

using kx::setError;

namespace {

// The bytes of small writes gathered before they go to the file: cairo writes the document's structure in
// pieces of a few bytes each.
constexpr qsizetype kPdfFileBufferBytes = qsizetype(64) << 10;

// The open file of a document and what cairo has written to it. Once the document is dropped unfinished,
// what cairo still writes while it closes goes nowhere.
struct PdfFile {
    explicit PdfFile(const QString& path) : writer(path) {}

    kx::FileWriter writer;
    QByteArray pending;  // small writes not yet handed to the file
    bool dropped = false;

    bool flush() {
        const bool written = pending.isEmpty() || writer.write(pending);
        pending.clear();
        return written;
    }
    bool write(const char* data, qsizetype size) {
        if (pending.size() + size <= kPdfFileBufferBytes) {
            pending.append(data, size);
            return true;
        }
        // Large pieces (the pictures' streams) go to the file as they are.
        return flush() && writer.write(data, size);
    }
};

// Writes what cairo produces to the document's file.
cairo_status_t writeToPdfFile(void* closure, const unsigned char* data, unsigned int length) {
    auto* file = static_cast<PdfFile*>(closure);
    if (file->dropped)
        return CAIRO_STATUS_SUCCESS;
    return file->write(reinterpret_cast<const char*>(data), qsizetype(length)) ? CAIRO_STATUS_SUCCESS
                                                                             : CAIRO_STATUS_WRITE_ERROR;
}

void freeBytes(void* data) {
    delete static_cast<QByteArray*>(data);
}

// An opaque RGBA picture turned into Format_RGB32 where it lies: the red and blue bytes of every pixel trade
// places (B, G, R, A in memory on little-endian machines; A, R, G, B on big-endian ones).
void rgbaToRgb32InPlace(QImage& picture) {
    const int width = picture.width();
    const int height = picture.height();
    uchar* const bits = picture.bits();
    const qsizetype rowBytes = picture.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        auto* pixels = reinterpret_cast<quint32*>(bits + rowBytes * y);
        for (int x = 0; x < width; ++x) {
            const auto* rgba = reinterpret_cast<const uchar*>(pixels + x);
            pixels[x] = qRgb(rgba[0], rgba[1], rgba[2]);
        }
    }
    picture.reinterpretAsFormat(QImage::Format_RGB32);
}

}  // namespace

QImage opaquePdfPixels(QImage picture) {
    // Laid on white in its own memory when no one else holds it (a page at twice the print size takes over
    // 100 MB, which a copy would take again); an RGBA picture then only has its bytes reordered.
    picture = kx::flattenOnWhite(std::move(picture));
    if (picture.format() == QImage::Format_RGBX8888 && picture.isDetached()) {
        rgbaToRgb32InPlace(picture);
        return picture;
    }
    return std::move(picture).convertToFormat(QImage::Format_RGB32);
}

KXPdfPicture preparePdfPicture(QImage picture) {
    KXPdfPicture prepared;
    if (picture.isNull())
        return prepared;
    // The page laid on white where it lies, then encoded from its rows as they lie, whatever their byte order:
    // a page at twice the print size is never copied or reordered for its stream.
    picture = kx::flattenOnWhite(std::move(picture));
    if (kx::encodesOpaqueJpegFrom(picture.format())) {
        prepared.jpeg = kx::encodeOpaqueJpeg(picture, KXPdfJpegQuality);
        if (!prepared.jpeg.isEmpty())
            return prepared;
    }
    prepared.opaque = opaquePdfPixels(std::move(picture));
    // The page shows the JPEG stream as it is; the pixels serve cairo only when the stream is missing.
    prepared.jpeg = kx::encodeOpaqueJpeg(prepared.opaque, KXPdfJpegQuality);
    if (!prepared.jpeg.isEmpty())
        prepared.opaque = QImage();
    return prepared;
}

KXPdfInfo defaultPdfInfo(const QString& path, const QString& applicationName) {
    return {QFileInfo(path).completeBaseName(), applicationName, QString(), QString()};
}

kx::Size pdfPageSize(const kx::Size& pixelSize, int dotsPerInch) {
    const double dpi = dotsPerInch > 0 ? dotsPerInch : 72;
    return {std::max(1.0, std::round(pixelSize.width / dpi * 72)), std::max(1.0, std::round(pixelSize.height / dpi * 72))};
}

struct KXPdfWriter::Document {
    explicit Document(const QString& path) : file(path) {}

    PdfFile file;  // outlives the surface, which may still write while it is destroyed
    bool opened = false;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    ~Document() {
        file.dropped = true;
        if (!cr && !surface)
            return;
        // A surface exists only once the library was loaded, so this finds it loaded.
        const KXCairoLibrary* cairo = cairoLibrary();
        if (cr)
            cairo->destroy(cr);
        if (surface)
            cairo->surface_destroy(surface);
    }

    // Why cairo stopped: the file's reason when writing to it failed.
    QString reasonOf(const KXCairoLibrary* cairo, cairo_status_t status) const {
        if (!file.writer.errorString().isEmpty())
            return file.writer.errorString();
        return QString::fromUtf8(cairo->status_to_string(status));
    }
};

KXPdfWriter::KXPdfWriter(const KXPdfInfo& info, const QString& path)
    : m_doc(std::make_unique<Document>(path)), m_info(info), m_path(path) {}

KXPdfWriter::~KXPdfWriter() = default;

bool KXPdfWriter::open(QString* error) {
    if (m_doc->opened)
        return true;
    m_doc->opened = m_doc->file.writer.open(error);
    return m_doc->opened;
}

bool KXPdfWriter::addPage(const QImage& picture, const kx::Size& pointSize, QString* error) {
    return addPage(preparePdfPicture(picture), pointSize, error);
}

bool KXPdfWriter::addPage(const KXPdfPicture& picture, const kx::Size& pointSize, QString* error) {
    if ((picture.opaque.isNull() && picture.jpeg.isEmpty()) || !(pointSize.width > 0) || !(pointSize.height > 0)) {
        setError(error, QStringLiteral("the page gave no picture"));
        return false;
    }
    const KXCairoLibrary* cairo = cairoLibrary();
    if (!cairo) {
        setError(error, QString::fromLatin1(kCairoMissingText));
        return false;
    }
    Document& doc = *m_doc;
    if (!doc.opened && !open(error))
        return false;
    if (!doc.surface) {
        doc.surface = cairo->pdf_surface_create_for_stream(writeToPdfFile, &doc.file, pointSize.width, pointSize.height);
        const QByteArray fields[] = {m_info.title.toUtf8(), m_info.author.toUtf8(), m_info.subject.toUtf8(),
                                     m_info.keywords.toUtf8()};
        const cairo_pdf_metadata_t keys[] = {CAIRO_PDF_METADATA_TITLE, CAIRO_PDF_METADATA_AUTHOR,
                                             CAIRO_PDF_METADATA_SUBJECT, CAIRO_PDF_METADATA_KEYWORDS};
        for (int i = 0; i < 4; ++i) {
            if (!fields[i].isEmpty())
                cairo->pdf_surface_set_metadata(doc.surface, keys[i], fields[i].constData());
        }
        doc.cr = cairo->create(doc.surface);
    } else {
        cairo->pdf_surface_set_size(doc.surface, pointSize.width, pointSize.height);
    }
    // With a JPEG stream, cairo writes the stream as the image (its size taken from the stream's header) and
    // never reads the surface's pixels: a one-pixel opaque surface stands in for the picture, drawn over the
    // unit square scaled to the page. cairo keeps a snapshot of what a page draws, so a surface of the whole
    // picture would be copied on the writing thread for every page.
    const QImage& opaque = picture.opaque;
    const bool stream = !picture.jpeg.isEmpty();
    const int width = stream ? 1 : opaque.width();
    const int height = stream ? 1 : opaque.height();
    cairo_surface_t* image = cairo->image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo->surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo->surface_destroy(image);
        setError(error, QStringLiteral("the page picture is too large"));
        return false;
    }
    cairo->surface_flush(image);
    unsigned char* pixels = cairo->image_surface_get_data(image);
    if (stream) {
        std::memset(pixels, 0xff, size_t(cairo->image_surface_get_stride(image)));
        cairo->surface_mark_dirty(image);
        auto* kept = new QByteArray(picture.jpeg);
        cairo->surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(kept->constData()),
                                    static_cast<unsigned long>(kept->size()), freeBytes, kept);
    } else {
        const int stride = cairo->image_surface_get_stride(image);
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels + qsizetype(y) * stride, opaque.constScanLine(y), size_t(width) * 4);
        cairo->surface_mark_dirty(image);
    }
    cairo->save(doc.cr);
    cairo->scale(doc.cr, pointSize.width / width, pointSize.height / height);
    cairo->set_source_surface(doc.cr, image, 0, 0);
    cairo->paint(doc.cr);
    cairo->restore(doc.cr);
    cairo->show_page(doc.cr);
    cairo->surface_destroy(image);
    const cairo_status_t status = cairo->status(doc.cr);
    if (status != CAIRO_STATUS_SUCCESS) {
        setError(error, doc.reasonOf(cairo, status));
        return false;
    }
    ++m_pages;
    return true;
}

bool KXPdfWriter::finish(QString* error) {
    Document& doc = *m_doc;
    if (!doc.surface) {
        setError(error, QStringLiteral("the document has no pages"));
        return false;
    }
    const KXCairoLibrary* cairo = cairoLibrary();
    cairo->destroy(doc.cr);
    doc.cr = nullptr;
    cairo->surface_finish(doc.surface);
    const cairo_status_t status = cairo->surface_status(doc.surface);
    cairo->surface_destroy(doc.surface);
    doc.surface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS) {
        setError(error, doc.reasonOf(cairo, status));
        return false;
    }
    doc.file.flush();
    return doc.file.writer.commit(error);
}
