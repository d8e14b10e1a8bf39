// The module "kollage_svg": SVG documents read and drawn by librsvg.
#include "images/svg_rendering.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// librsvg, and the cairo and font code under it, are not safe to use from several threads at once, even on
// distinct documents: every function of the table runs under this lock.
std::mutex& libraryLock() {
    static std::mutex lock;
    return lock;
}

void* openDocument(const QByteArray& data) {
    if (data.isEmpty())
        return nullptr;
    const std::lock_guard<std::mutex> locked(libraryLock());
    GInputStream* stream = g_memory_input_stream_new_from_data(data.constData(), data.size(), nullptr);
    // No base file: references to other files (images, style sheets, other documents), by path or by any
    // scheme, are not followed; only data: addresses are read, which the caller has checked.
    RsvgHandle* handle =
        rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(stream);
    // Lengths in physical units at 96 pixels per inch, as CSS and the desktop's converter take them.
    if (handle)
        rsvg_handle_set_dpi(handle, 96);
    return handle;
}

QSizeF sizeOfDocument(void* document) {
    auto* handle = static_cast<RsvgHandle*>(document);
    gdouble width = 0, height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height))
        return QSizeF(width, height);
    gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
    RsvgLength w, h;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    if (hasViewBox)
        return QSizeF(viewBox.width, viewBox.height);
    return QSizeF();
}

QSizeF documentSize(void* document) {
    const std::lock_guard<std::mutex> locked(libraryLock());
    return sizeOfDocument(document);
}

QImage renderDocument(void* document, int width, int height) {
    if (width <= 0 || height <= 0)
        return QImage();
    const std::lock_guard<std::mutex> locked(libraryLock());
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);
    // Cairo's ARGB32 is premultiplied 32-bit native-endian pixels, the layout of Qt's ARGB32_Premultiplied.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, width, height,
                                                                   int(image.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    // The document's own size stretched over the image, as the program stretches its other pictures.
    const QSizeF size = sizeOfDocument(document);
    if (!(size.width() > 0) || !(size.height() > 0)) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return QImage();
    }
    cairo_scale(cr, width / size.width(), height / size.height());
    const RsvgRectangle viewport{0, 0, size.width(), size.height()};
    const bool drawn = rsvg_handle_render_document(static_cast<RsvgHandle*>(document), cr, &viewport, nullptr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return drawn ? image : QImage();
}

void closeDocument(void* document) {
    const std::lock_guard<std::mutex> locked(libraryLock());
    if (document)
        g_object_unref(static_cast<RsvgHandle*>(document));
}

constexpr KXSvgRendering kRendering{KXSvgRendering::kVersion, openDocument, documentSize, renderDocument,
                                    closeDocument};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KXSvgRendering* kxSvgRendering() {
    return &kRendering;
}
