// The module "kollage_cairo": cairo's functions as the table the program calls them through.
#include "document/cairo_library.h"

namespace {

// Aggregate initialization is positional, so each function must stand where KXCairoLibrary
// declares the field of the same name; any trailing field left without an entry here is null.
constexpr KXCairoLibrary kLibrary{
    KXCairoLibrary::kVersion,
    cairo_create,
    cairo_destroy,
    cairo_status,
    cairo_status_to_string,
    cairo_save,
    cairo_restore,
    cairo_scale,
    cairo_set_source_surface,
    cairo_paint,
    cairo_show_page,
    cairo_format_stride_for_width,
    cairo_image_surface_create,
    cairo_image_surface_create_for_data,
    cairo_image_surface_get_data,
    cairo_image_surface_get_stride,
    cairo_surface_destroy,
    cairo_surface_finish,
    cairo_surface_flush,
    cairo_surface_mark_dirty,
    cairo_surface_set_mime_data,
    cairo_surface_status,
    cairo_pdf_surface_create_for_stream,
    cairo_pdf_surface_set_metadata,
    cairo_pdf_surface_set_size,
};

}  // namespace

// C linkage and default visibility keep the exported name unmangled and visible, matching
// kCairoLibrarySymbol; the table it points to lives as long as the module.
extern "C" __attribute__((visibility("default"))) const KXCairoLibrary* kxCairoLibrary() {
    return &kLibrary;
}
