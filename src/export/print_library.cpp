/*
 * Loads the print module's table once and wraps each paged device it makes in KXPrinter, which
 * reaches the printer-only functions through that table and deletes the device only when built as
 * its owner.
 */
#include "export/print_library.h"

#include "images/program_modules.h"

#include <QPagedPaintDevice>

const KXPrintLibrary* printLibrary() {
    // A function-local static, so the module is looked up on the first call only; a null result is
    // kept as well, and a missing module is not searched for again.
    static const KXPrintLibrary* const library =
        programModuleTable<KXPrintLibrary>("print", kPrintLibrarySymbol, "nothing can be printed");
    return library;
}

KXPrinter::KXPrinter(const KXPrintLibrary& library, QPagedPaintDevice& device, bool owned)
    : m_library(library), m_device(device), m_owned(owned) {}

KXPrinter::~KXPrinter() {
    if (m_owned)
        delete &m_device;
}

std::unique_ptr<KXPrinter> KXPrinter::create() {
    const KXPrintLibrary* library = printLibrary();
    QPagedPaintDevice* device = library ? library->createPrinter() : nullptr;
    if (!device)
        return nullptr;
    return std::make_unique<KXPrinter>(*library, *device, true);
}

std::unique_ptr<KXPrinter> KXPrinter::filePrinterLike(const QString& file) const {
    return std::make_unique<KXPrinter>(m_library, *m_library.createFilePrinterLike(m_device, file), true);
}
