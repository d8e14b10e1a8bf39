// The Quick Look files of a package or template: the thumbnail of its first page and the preview PDF of
// all its pages, made of the pages' pictures kept from one save to the next.
#include "document/project.h"

#include "document/cairo_library.h"
#include "document/document.h"
#include "document/package_swap.h"
#include "images/app_info.h"
#include "page_layers/canvas_layer.h"
#include "model/canvas.h"
#include "platform/foundation/error_out.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>
#include <sys/stat.h>

using kx::setError;

namespace {

// The page output: a render of a detached copy of the page, so saving never changes the page.
kx::Image renderPageOutput(KXCanvas& page, const kx::Size& size) {
    return page.outputImageWithSize(size);
}

}  // namespace

KXProject::PageRenderer KXProject::pageRenderer() {
    PageRenderer renderer;
    KXDocumentHost::askInstalled([&renderer](KXDocumentHost& host) {
        renderer = host.pageRenderer();
        return bool(renderer);
    });
    return renderer ? renderer : PageRenderer(renderPageOutput);
}

std::uint64_t KXProject::rendererGeneration() {
    // A host installed or taken away may change the renderer.
    return KXDocumentHost::installCount();
}

namespace {

void freeBytes(void* data) {
    delete static_cast<QByteArray*>(data);
}

// Appends what cairo writes to a byte array, so the file is written in one step that reports the system's
// reason on failure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

// A side of a size fitted into a box, in whole units and never less than one: a page of extreme
// proportions still gives a picture, one unit across its narrow side.
double fittedSide(double side) {
    return std::max(1.0, std::round(side));
}

}  // namespace

bool KXProject::writePreview(kx::PackageWrite& write, const QString& folder, QByteArray* pdfBytesOut, QString* error) {
    const QString file = folder + QStringLiteral("/Preview.pdf");
    const kx::Size first = m_layers.front()->canvas()->pixelSize();
    if (!(first.width > 0) || !(first.height > 0)) {
        setError(error, QStringLiteral("Cannot draw the preview \"%1\": the first page has no area").arg(file));
        return false;
    }
    const double scale = std::min(450 / first.width, 450 / first.height);
    const double w = fittedSide(first.width * scale), h = fittedSide(first.height * scale);
    const KXCairoLibrary* cairo = cairoLibrary();
    if (!cairo) {
        setError(error, QStringLiteral("Cannot draw the preview \"%1\": %2").arg(file, QString::fromLatin1(kCairoMissingText)));
        return false;
    }
    QByteArray pdfBytes;
    cairo_surface_t* pdf = cairo->pdf_surface_create_for_stream(appendBytes, &pdfBytes, w, h);
    if (cairo->surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
        setError(error, QStringLiteral("Cannot draw the preview \"%1\": %2").arg(file, cairo->status_to_string(cairo->surface_status(pdf))));
        cairo->surface_destroy(pdf);
        return false;
    }
    const QByteArray author = bundleName().toUtf8();
    cairo->pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, "preview");
    cairo->pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_AUTHOR, author.constData());
    cairo->pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_SUBJECT, "None");
    cairo->pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_KEYWORDS, "None");
    // The image surfaces stand for their JPEG bytes alone: the PDF takes those as they are and never reads
    // the pixels, so the surfaces share zeroed pixel buffers instead of one each. A surface is let go once
    // its page is shown: let go before, cairo would copy its pixels for the page still being recorded. The
    // buffers outlive the PDF surface, which may hold on to the image surfaces until it is destroyed.
    std::vector<std::unique_ptr<unsigned char[]>> pixelBuffers;
    std::size_t pixelBufferSize = 0;
    cairo_t* cr = cairo->create(pdf);
    bool drawn = true;
    for (const auto& layer : m_layers) {
        const KXPagePictures::Picture picture = pagePicture(layer->sharedCanvas(), {2 * w, 2 * h}, write);
        drawn = drawn && !picture.jpeg.isEmpty();
        cairo_surface_t* image = nullptr;
        if (!picture.jpeg.isEmpty()) {
            const int stride = cairo->format_stride_for_width(CAIRO_FORMAT_RGB24, picture.size.width());
            const std::size_t size = std::size_t(stride) * std::size_t(picture.size.height());
            if (stride > 0 && size > pixelBufferSize) {
                pixelBuffers.push_back(std::make_unique<unsigned char[]>(size));
                pixelBufferSize = size;
            }
            image = stride > 0 ? cairo->image_surface_create_for_data(pixelBuffers.back().get(), CAIRO_FORMAT_RGB24,
                                                                      picture.size.width(), picture.size.height(), stride)
                               : cairo->image_surface_create(CAIRO_FORMAT_RGB24, picture.size.width(), picture.size.height());
            auto* kept = new QByteArray(picture.jpeg);
            cairo->surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(kept->constData()),
                                        static_cast<unsigned long>(kept->size()), freeBytes, kept);
            cairo->save(cr);
            cairo->scale(cr, w / picture.size.width(), h / picture.size.height());
            cairo->set_source_surface(cr, image, 0, 0);
            cairo->paint(cr);
            cairo->restore(cr);
        }
        cairo->show_page(cr);
        cairo->surface_destroy(image);
    }
    cairo->destroy(cr);
    cairo->surface_finish(pdf);
    const cairo_status_t status = cairo->surface_status(pdf);
    cairo->surface_destroy(pdf);
    if (!drawn || status != CAIRO_STATUS_SUCCESS) {
        setError(error, QStringLiteral("Cannot draw the preview \"%1\": %2")
                            .arg(file, drawn ? QString::fromUtf8(cairo->status_to_string(status)) : QStringLiteral("a page gave no picture")));
        return false;
    }
    if (!write.writeFile(file, pdfBytes, error))
        return false;
    *pdfBytesOut = std::move(pdfBytes);
    return true;
}

KXPagePictures::Picture KXProject::pagePicture(const std::shared_ptr<KXCanvas>& page, const kx::Size& box,
                                               const kx::PackageWrite& write) {
    // The images of the package being written lie in its work folder until it is in place, and they keep
    // their inodes and times when it goes in: that is where the pictures' fingerprints look at them.
    const QString packagePrefix = write.targetPath() + QLatin1Char('/');
    const QString work = write.workPath();
    const auto locate = [&packagePrefix, &work](const QString& path) {
        if (!path.startsWith(packagePrefix))
            return path;
        const QString inWork = work + QLatin1Char('/') + path.mid(packagePrefix.size());
        struct stat st;
        return ::lstat(QFile::encodeName(inWork).constData(), &st) == 0 ? inWork : path;
    };
    return m_pagePictures.pictureOfPage(page, box, pageRenderer(), rendererGeneration(), locate);
}

bool KXProject::writeQuickLook(kx::PackageWrite& write, const QString& folder, bool isTemplate,
                               const QByteArray& packageArchive, QString* error) {
    if (m_layers.empty()) {
        setError(error, QStringLiteral("Cannot draw the Quick Look files \"%1\"").arg(folder));
        return false;
    }
    if (!write.makeFolder(folder, error))
        return false;
    std::map<QString, QByteArray> written;
    if (!isTemplate || m_layers.size() == 1) {
        const double side = isTemplate ? 600 : 256;
        const QString file = folder + QStringLiteral("/Thumbnail.jpg");
        const QByteArray jpeg = pagePicture(m_layers.front()->sharedCanvas(), {side, side}, write).jpeg;
        if (jpeg.isEmpty()) {
            setError(error, QStringLiteral("Cannot draw the thumbnail \"%1\": the first page gave no picture").arg(file));
            return false;
        }
        if (!write.writeFile(file, jpeg, error))
            return false;
        if (isTemplate)
            return true;
        written[QStringLiteral("Thumbnail.jpg")] = jpeg;
    }
    QByteArray pdf;
    bool ok = writePreview(write, folder, &pdf, error);
    if (ok && !isTemplate) {
        // Beside the pictures, what lets the first save after the package is opened again take them.
        written[QStringLiteral("Preview.pdf")] = std::move(pdf);
        std::vector<std::shared_ptr<KXCanvas>> pages;
        for (const auto& layer : m_layers)
            pages.push_back(layer->sharedCanvas());
        const QByteArray fingerprints = m_pagePictures.fingerprintFile(pages, packageArchive, folder, written);
        ok = fingerprints.isEmpty() || write.writeFile(folder + QLatin1Char('/') + KXPreviewFingerprintsName, fingerprints, error);
    }
    // What a project save used is what the next one can use again; a template's pictures stay until then.
    if (!isTemplate)
        m_pagePictures.forgetUnused();
    return ok;
}
