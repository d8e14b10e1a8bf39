/*
 * Asks for the cairo module's table once, through a static; every later call returns that same
 * answer.
 */
#include "document/cairo_library.h"

#include "images/program_modules.h"

const KXCairoLibrary* cairoLibrary() {
    static const KXCairoLibrary* const library =
        programModuleTable<KXCairoLibrary>("cairo", kCairoLibrarySymbol, "no PDF file can be written");
    return library;
}
