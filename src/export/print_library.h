// The printers and the print dialogs, reached through a table of functions. Qt's print support (and the
// printing system's client library behind it) lives in a module of its own, "kollage_print", loaded with the
// first print, so that the program maps neither while it starts. The module and the code that loads it are
// built together and share this header: the table's version must match exactly.
//
// A printer is a paged paint device: its paper, orientation and margins, its pages and what a painter draws
// on them need nothing of the module; what only a printer has (its file, its name, its resolution, the range
// of sheets chosen) goes through the table.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QPagedPaintDevice;
class QWidget;

struct KXPrintLibrary {
    static constexpr int kVersion = 1;
    int version;
    // A new printer at the high resolution, on the system's default printer.
    QPagedPaintDevice* (*createPrinter)();
    // A new printer writing a PDF into `file`, with the paper, layout, resolution, colour, copies and range
    // of `chosen`.
    QPagedPaintDevice* (*createFilePrinterLike)(const QPagedPaintDevice& chosen, const QString& file);
    // The file the printer writes into: empty for a printer on paper. Naming a file makes it write a PDF.
    QString (*outputFileName)(const QPagedPaintDevice& printer);
    void (*setOutputFileName)(QPagedPaintDevice& printer, const QString& file);
    QString (*printerName)(const QPagedPaintDevice& printer);
    int (*resolution)(const QPagedPaintDevice& printer);
    // The sheets chosen: true with the first and last (1-based, 0 for open) when a range was chosen, false
    // when every sheet is to be printed.
    bool (*pageRange)(const QPagedPaintDevice& printer, int* from, int* to);
    void (*setAllPages)(QPagedPaintDevice& printer);
    // The print dialog of the printer, on `parent`, for the pages 1 to pageCount, with `optionsTab` as a tab
    // of its options. Accepted, the printer holds the choices.
    QDialog* (*createPrintDialog)(QPagedPaintDevice& printer, QWidget* optionsTab, int pageCount, QWidget* parent);
    // A preview of the printer's sheets, facing pages fitted into the widget, drawn by `paint` into the
    // device it is given.
    QWidget* (*createPreview)(QPagedPaintDevice& printer, std::function<void(QPagedPaintDevice&)> paint,
                              QWidget* parent);
};

// The symbol the module exports: its table.
inline constexpr char kPrintLibrarySymbol[] = "kxPrintLibrary";

// The table of the module, loaded on the first call (once per process; thread-safe); null, with a warning,
// when the module cannot be found or loaded: nothing can be printed then.
const KXPrintLibrary* printLibrary();

// A printer of the module, owned or (wrapping one that something else owns) not.
class KXPrinter {
public:
    KXPrinter(const KXPrintLibrary& library, QPagedPaintDevice& device, bool owned);
    ~KXPrinter();
    KXPrinter(const KXPrinter&) = delete;
    KXPrinter& operator=(const KXPrinter&) = delete;

    // A new printer at the high resolution; null when the module is missing.
    static std::unique_ptr<KXPrinter> create();
    // A new printer writing a PDF into `file` with the choices of this one.
    std::unique_ptr<KXPrinter> filePrinterLike(const QString& file) const;

    QPagedPaintDevice& device() const { return m_device; }
    QString outputFileName() const { return m_library.outputFileName(m_device); }
    void setOutputFileName(const QString& file) { m_library.setOutputFileName(m_device, file); }
    QString printerName() const { return m_library.printerName(m_device); }
    int resolution() const { return m_library.resolution(m_device); }
    bool pageRange(int* from, int* to) const { return m_library.pageRange(m_device, from, to); }
    void setAllPages() { m_library.setAllPages(m_device); }
    const KXPrintLibrary& library() const { return m_library; }

private:
    const KXPrintLibrary& m_library;
    QPagedPaintDevice& m_device;
    bool m_owned;
};
