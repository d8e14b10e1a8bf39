/*
 * Looks up the GIF module's function table on the first call and hands back that same pointer,
 * null included, on every later call.
 */
#include "export/gif_library.h"

#include "images/program_modules.h"

const KXGifLibrary* gifLibrary() {
    static const KXGifLibrary* const library =
        programModuleTable<KXGifLibrary>("gif", kGifLibrarySymbol, "no GIF file can be written");
    return library;
}
