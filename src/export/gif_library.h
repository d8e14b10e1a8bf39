// giflib and libimagequant, reached through a table of their functions. GIF exports are written with giflib,
// their palettes chosen by libimagequant; both live in a module of their own, "kollage_gif", loaded with the
// first GIF written, so that the program maps neither while it starts. The module and the code that loads it
// are built together and share this header: the table's version must match exactly. Each entry is the
// library function of the same name.
#pragma once

#include <gif_lib.h>
#include <libimagequant.h>

struct KXGifLibrary {
    static constexpr int kVersion = 1;
    int version;
    decltype(&::liq_attr_create) liq_attr_create;
    decltype(&::liq_attr_create_with_allocator) liq_attr_create_with_allocator;
    decltype(&::liq_attr_destroy) liq_attr_destroy;
    decltype(&::liq_get_palette) liq_get_palette;
    decltype(&::liq_image_create_rgba_rows) liq_image_create_rgba_rows;
    decltype(&::liq_image_destroy) liq_image_destroy;
    decltype(&::liq_image_quantize) liq_image_quantize;
    decltype(&::liq_result_destroy) liq_result_destroy;
    decltype(&::liq_set_dithering_level) liq_set_dithering_level;
    decltype(&::liq_set_log_callback) liq_set_log_callback;
    decltype(&::liq_set_max_colors) liq_set_max_colors;
    decltype(&::liq_set_speed) liq_set_speed;
    decltype(&::liq_write_remapped_image_rows) liq_write_remapped_image_rows;
    decltype(&::EGifOpen) EGifOpen;
    decltype(&::EGifCloseFile) EGifCloseFile;
    decltype(&::EGifPutImageDesc) EGifPutImageDesc;
    decltype(&::EGifPutLine) EGifPutLine;
    decltype(&::EGifPutScreenDesc) EGifPutScreenDesc;
    decltype(&::GifErrorString) GifErrorString;
    decltype(&::GifFreeMapObject) GifFreeMapObject;
    decltype(&::GifMakeMapObject) GifMakeMapObject;
};

// The symbol the module exports: its table.
inline constexpr char kGifLibrarySymbol[] = "kxGifLibrary";

// The table of the module, loaded on the first call (once per process; thread-safe); null, with a warning,
// when the module cannot be found or loaded: no GIF file can be written then.
const KXGifLibrary* gifLibrary();
