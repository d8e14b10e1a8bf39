// The module "kollage_print": printers, the print dialog and the print preview of Qt's print support, as the
// table the program reaches them through.
#include "export/print_library.h"

#include <QDialog>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

namespace {

QPrinter& asPrinter(QPagedPaintDevice& device) {
    return static_cast<QPrinter&>(device);
}

const QPrinter& asPrinter(const QPagedPaintDevice& device) {
    return static_cast<const QPrinter&>(device);
}

QPagedPaintDevice* createPrinter() {
    return new QPrinter(QPrinter::HighResolution);
}

// Qt's PDF engine keeps the first write error of its output stream for the rest of its life, so a printer
// whose file once could not be written writes nothing into any later file; a printer made for each print into
// a file and dropped after it takes nothing of a failed print into the next one.
QPagedPaintDevice* createFilePrinterLike(const QPagedPaintDevice& chosenDevice, const QString& file) {
    const QPrinter& chosen = asPrinter(chosenDevice);
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setPdfVersion(chosen.pdfVersion());
    printer->setResolution(chosen.resolution());
    printer->setPageLayout(chosen.pageLayout());
    printer->setFullPage(chosen.fullPage());
    printer->setColorMode(chosen.colorMode());
    printer->setDocName(chosen.docName());
    printer->setCreator(chosen.creator());
    printer->setCopyCount(chosen.copyCount());
    printer->setCollateCopies(chosen.collateCopies());
    printer->setPageOrder(chosen.pageOrder());
    printer->setPrintRange(chosen.printRange());
    printer->setPageRanges(chosen.pageRanges());
    return printer;
}

QString outputFileName(const QPagedPaintDevice& printer) {
    return asPrinter(printer).outputFileName();
}

void setOutputFileName(QPagedPaintDevice& printer, const QString& file) {
    asPrinter(printer).setOutputFileName(file);
}

QString printerName(const QPagedPaintDevice& printer) {
    return asPrinter(printer).printerName();
}

int resolution(const QPagedPaintDevice& printer) {
    return asPrinter(printer).resolution();
}

bool pageRange(const QPagedPaintDevice& device, int* from, int* to) {
    const QPrinter& printer = asPrinter(device);
    if (printer.printRange() != QPrinter::PageRange || printer.fromPage() <= 0)
        return false;
    *from = printer.fromPage();
    *to = printer.toPage();
    return true;
}

void setAllPages(QPagedPaintDevice& device) {
    QPrinter& printer = asPrinter(device);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
}

QDialog* createPrintDialog(QPagedPaintDevice& printer, QWidget* optionsTab, int pageCount, QWidget* parent) {
    auto* dialog = new QPrintDialog(&asPrinter(printer), parent);
    dialog->setMinMax(1, std::max(1, pageCount));
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog->setOptionTabs({optionsTab});
    return dialog;
}

QWidget* createPreview(QPagedPaintDevice& printer, std::function<void(QPagedPaintDevice&)> paint, QWidget* parent) {
    auto* preview = new QPrintPreviewWidget(&asPrinter(printer), parent);
    preview->setViewMode(QPrintPreviewWidget::FacingPagesView);
    preview->fitInView();
    QObject::connect(preview, &QPrintPreviewWidget::paintRequested, preview,
                     [paint = std::move(paint)](QPrinter* target) { paint(*target); });
    return preview;
}

constexpr KXPrintLibrary kLibrary{
    KXPrintLibrary::kVersion,
    createPrinter,
    createFilePrinterLike,
    outputFileName,
    setOutputFileName,
    printerName,
    resolution,
    pageRange,
    setAllPages,
    createPrintDialog,
    createPreview,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KXPrintLibrary* kxPrintLibrary() {
    return &kLibrary;
}
