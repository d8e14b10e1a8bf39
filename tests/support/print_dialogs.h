// Answers for the print dialog and the print preview, which run through the desktop double: the dialog's
// answer gets the printer, the options tab, the window it runs on and the number of pages and says whether
// to print; the preview's answer gets the printer and what draws the sheets into a printer.
#pragma once

#include "export/print_controller.h"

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
        if (auto* print = qobject_cast<KXPrintDialog*>(shown)) {
            const bool accepted =
                *dialog && (*dialog)(*print->printer(), print->options(), print->parentWidget(), print->maxPage());
            return int(accepted ? QDialog::Accepted : QDialog::Rejected);
        }
        if (auto* window = qobject_cast<KXPrintPreviewDialog*>(shown)) {
            if (*preview)
                (*preview)(window->printer(), [window](QPrinter& printer) { window->paint(printer); },
                           window->parentWidget());
        }
        return int(QDialog::Rejected);
    };
}

}  // namespace kxtest
