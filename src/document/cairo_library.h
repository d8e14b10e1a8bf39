// cairo, reached through a table of its functions. The PDF files the program writes (the package's preview
// and PDF exports) are drawn with cairo, which pulls in pixman and its own font and X libraries; it lives in
// a module of its own, "kollage_cairo", loaded the first time such a file is written, so that the program
// maps none of them while it starts. The module and the code that loads it are built together and share this
// header: the table's version must match exactly. Each entry is the cairo function of the same name.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

struct KXCairoLibrary {
    static constexpr int kVersion = 1;
    int version;
    decltype(&::cairo_create) create;
    decltype(&::cairo_destroy) destroy;
    decltype(&::cairo_status) status;
    decltype(&::cairo_status_to_string) status_to_string;
    decltype(&::cairo_save) save;
    decltype(&::cairo_restore) restore;
    decltype(&::cairo_scale) scale;
    decltype(&::cairo_set_source_surface) set_source_surface;
    decltype(&::cairo_paint) paint;
    decltype(&::cairo_show_page) show_page;
    decltype(&::cairo_format_stride_for_width) format_stride_for_width;
    decltype(&::cairo_image_surface_create) image_surface_create;
    decltype(&::cairo_image_surface_create_for_data) image_surface_create_for_data;
    decltype(&::cairo_image_surface_get_data) image_surface_get_data;
    decltype(&::cairo_image_surface_get_stride) image_surface_get_stride;
    decltype(&::cairo_surface_destroy) surface_destroy;
    decltype(&::cairo_surface_finish) surface_finish;
    decltype(&::cairo_surface_flush) surface_flush;
    decltype(&::cairo_surface_mark_dirty) surface_mark_dirty;
    decltype(&::cairo_surface_set_mime_data) surface_set_mime_data;
    decltype(&::cairo_surface_status) surface_status;
    decltype(&::cairo_pdf_surface_create_for_stream) pdf_surface_create_for_stream;
    decltype(&::cairo_pdf_surface_set_metadata) pdf_surface_set_metadata;
    decltype(&::cairo_pdf_surface_set_size) pdf_surface_set_size;
};

// The symbol the module exports: its table.
inline constexpr char kCairoLibrarySymbol[] = "kxCairoLibrary";

// What a PDF writer reports when the module cannot be loaded.
inline constexpr char kCairoMissingText[] = "The PDF writer (the module \"kollage_cairo\") is not installed";

// The table of the module, loaded on the first call (once per process; thread-safe); null, with a warning,
// when the module cannot be found or loaded: no PDF can be written then.
const KXCairoLibrary* cairoLibrary();
