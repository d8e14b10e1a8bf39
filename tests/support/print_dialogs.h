// Answers for the print dialog and the print preview, which run through the desktop double: the dialog's
// answer gets the printer, the options tab, the window it runs on and the number of pages and says whether
// to print; the preview's answer gets the printer and what draws the sheets into a printer.
#pragma once

#include "export/print_controller.h"
#include "export/print_library.h"

#include <QDialog>
#include <QObject>
#include <QPrinter>
#include <QWidget>

#include <functional>

namespace kxtest {

using PrintDialogAnswer = std::function<bool(QPrinter& printer, KXPrintViewController& options, QWidget* parent, int pageCount)>;
using PrintPreviewAnswer =
    std::function<void(QPrinter& printer, const std::function<void(QPrinter&)>& paint, QWidget* parent)>;

// What the desktop double answers its dialogs with: the print dialog by `*dialog` (rejected while empty),
// the preview by `*preview` (closed at once while empty), any other dialog rejected. Both are read when a
// dialog runs, so a test may set them later.
inline std::function<int(QObject*)> answerPrintDialogs(const PrintDialogAnswer* dialog, const PrintPreviewAnswer* preview) {
    return [dialog, preview](QObject* shown) {
        if (KXPrintDialog* print = KXPrintDialog::of(shown)) {
            // The print module's printers are Qt's: the answers set them up as a person does in the dialog.
            auto& printer = static_cast<QPrinter&>(print->printer().device());
            const bool accepted =
                *dialog && (*dialog)(printer, print->options(), qobject_cast<QWidget*>(shown)->parentWidget(), print->pageCount());
            return int(accepted ? QDialog::Accepted : QDialog::Rejected);
        }
        if (auto* window = qobject_cast<KXPrintPreviewDialog*>(shown)) {
            if (*preview)
                (*preview)(static_cast<QPrinter&>(window->printer().device()),
                           [window](QPrinter& printer) {
                               KXPrinter target(window->printer().library(), printer, false);
                               window->paint(target);
                           },
                           window->parentWidget());
        }
        return int(QDialog::Rejected);
    };
}

}  // namespace kxtest
