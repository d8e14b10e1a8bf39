// Parts of the program that only some windows need live in modules of their own, "libkollage_<name>.so",
// loaded on first use, so that neither they nor the libraries they pull in are mapped, relocated or
// initialised while the application starts: poppler ("pdf"), the browser engine ("web"), the desktop's secret
// store ("secrets"), the mail and wallpaper hand-offs ("desktop"), cairo for the PDF files written ("cairo"),
// giflib and libimagequant for GIF exports ("gif"), minizip for content packs ("zip"), and Qt's print support
// for printing ("print").
// A module exports one function that gives its table of functions. The module and the code that loads it are
// built together and share the table's header; a table whose version is not the one built is not used.
#pragma once

#include <QString>

#include <functional>

// The function the module `name` exports under `symbol`, from the module where an installed program keeps its
// modules or, for a program run inside the build tree it was built in, from that build; null when the module
// or the symbol cannot be found. `beforeLoading` runs just before the module is loaded. A loaded module stays
// for the life of the process; callers keep its table (in a function's static, which makes the first use
// thread-safe).
void* programModuleEntry(const char* name, const char* symbol, const std::function<void()>& beforeLoading = {});

// The table of a module, from its entry function: null, with a warning that names the module and what it
// would have done (`withoutIt`), when the module is missing or its table is of another version.
template <class Table>
const Table* programModuleTable(const char* name, const char* symbol, const char* withoutIt,
                                const std::function<void()>& beforeLoading = {}) {
    using Entry = const Table* (*)();
    const auto entry = reinterpret_cast<Entry>(programModuleEntry(name, symbol, beforeLoading));
    const Table* table = entry ? entry() : nullptr;
    if (table && table->version == Table::kVersion)
        return table;
    qWarning("The module \"kollage_%s\" could not be loaded: %s", name, withoutIt);
    return nullptr;
}
