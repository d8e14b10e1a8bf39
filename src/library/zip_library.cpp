/*
 * Looks up the zip module's table on the first call only, then keeps it.
 */
#include "library/zip_library.h"

#include "images/program_modules.h"

const KXZipLibrary* zipLibrary() {
    static const KXZipLibrary* const library =
        programModuleTable<KXZipLibrary>("zip", kZipLibrarySymbol, "no content pack can be opened");
    return library;
}
