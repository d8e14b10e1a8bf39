// The module "kollage_zip": minizip's functions as the table the program calls them through.
#include "library/zip_library.h"

namespace {

constexpr KXZipLibrary kLibrary{
    KXZipLibrary::kVersion,
    unzOpen64,
    unzClose,
    unzGetGlobalInfo64,
    unzGoToFirstFile,
    unzGoToNextFile,
    unzGetCurrentFileInfo64,
    unzOpenCurrentFile2,
    unzReadCurrentFile,
    unzCloseCurrentFile,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KXZipLibrary* kxZipLibrary() {
    return &kLibrary;
}
