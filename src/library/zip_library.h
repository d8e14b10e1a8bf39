// minizip, reached through a table of its functions. Content packs are ZIP archives read with minizip, which
// lives in a module of its own, "kollage_zip", loaded with the first archive opened, so that the program
// does not map it while it starts. The module and the code that loads it are built together and share this
// header: the table's version must match exactly. Each entry is the minizip function of the same name.
#pragma once

#include <minizip/unzip.h>

struct KXZipLibrary {
    static constexpr int kVersion = 1;
    int version;
    decltype(&::unzOpen64) unzOpen64;
    decltype(&::unzClose) unzClose;
    decltype(&::unzGetGlobalInfo64) unzGetGlobalInfo64;
    decltype(&::unzGoToFirstFile) unzGoToFirstFile;
    decltype(&::unzGoToNextFile) unzGoToNextFile;
    decltype(&::unzGetCurrentFileInfo64) unzGetCurrentFileInfo64;
    decltype(&::unzOpenCurrentFile2) unzOpenCurrentFile2;
    decltype(&::unzReadCurrentFile) unzReadCurrentFile;
    decltype(&::unzCloseCurrentFile) unzCloseCurrentFile;
};

// The symbol the module exports: its table.
inline constexpr char kZipLibrarySymbol[] = "kxZipLibrary";

// The table of the module, loaded on the first call (once per process; thread-safe); null, with a warning,
// when the module cannot be found or loaded: no archive can be opened then.
const KXZipLibrary* zipLibrary();
