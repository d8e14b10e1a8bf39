// The module "kollage_gif": giflib's and libimagequant's functions as the table the program calls them
// through.
#include "export/gif_library.h"

namespace {

constexpr KXGifLibrary kLibrary{
    KXGifLibrary::kVersion,
    liq_attr_create,
    liq_attr_create_with_allocator,
    liq_attr_destroy,
    liq_get_palette,
    liq_image_create_rgba_rows,
    liq_image_destroy,
    liq_image_quantize,
    liq_result_destroy,
    liq_set_dithering_level,
    liq_set_log_callback,
    liq_set_max_colors,
    liq_set_speed,
    liq_write_remapped_image_rows,
    EGifOpen,
    EGifCloseFile,
    EGifPutImageDesc,
    EGifPutLine,
    EGifPutScreenDesc,
    GifErrorString,
    GifFreeMapObject,
    GifMakeMapObject,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KXGifLibrary* kxGifLibrary() {
    return &kLibrary;
}
