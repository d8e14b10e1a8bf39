// The print road of a document window: File > Print.
//
// 1. The window's progress sheet shows "Rendering"; output copies of every page are made on the main thread
//    (the thread that owns the pages) and a worker builds the print view from them, page after page,
//    waiting while the sheet asks the user to confirm a cancel and stopping when the cancel is confirmed.
// 2. Back on the main thread the sheet goes down. A cancelled run ends there: no dialog, nothing printed.
// 3. The shared print information gets zero margins and the orientation of the current page's shape; the
//    options tab gets the page size in points and works out the scale.
// 4. The print dialog runs with the options tab (and its preview button); when the user prints, the view
//    draws every sheet of the chosen range into the printer, and the usage event is recorded when something
//    was printed. A print into a file is drawn by a printer made for it into a scratch file, which must come
//    out whole, and then written in place of the file through the program's checked writer: the file is
//    whole or left as it was. When the printer or the file takes nothing, an alert on the window says why.
//
// The controller reaches the project through KXPrintProject, so that output does not depend on the document
// layer. The dialog and the preview run through the desktop, so that tests never wait on a modal dialog.
#pragma once

#include "platform/foundation/geometry.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class KXCanvas;
class KXPrintInfo;
class KXPrintView;
class KXPrintViewController;
class KXProgressBarController;
class KXPrinter;
class QWidget;

// What the controller needs of the project, answered on the main thread.
struct KXPrintProject {
    std::function<int()> pageCount;
    // An output copy of the page at the 0-based index (KXCanvas::outputCopy); null when it cannot be made.
    std::function<std::shared_ptr<KXCanvas>(int)> outputCopyOfPage;
    // The page the window shows; its shape chooses the paper's orientation. Null without pages.
    std::function<const KXCanvas*()> currentCanvas;
    // Records the usage event of a print with the project's summary; may be empty.
    std::function<void()> recordPrint;
};

// The window's progress sheet: the controller whose flags the worker follows, and how the window shows it
// with a tip and takes it down.
struct KXPrintProgress {
    KXProgressBarController* sheet = nullptr;
    std::function<void(const QString& tip)> show;
    std::function<void()> stop;
};

// What the print dialog runs on, kept by the dialog (Qt's, made by the print module) as a child: the printer,
// the options tab and the number of pages.
class KXPrintDialog : public QObject {
    Q_OBJECT
public:
    // Deletes a print dialog, taking the options tab out of it first: the tab is kept for the next print.
    struct Deleter {
        void operator()(QDialog* dialog) const;
    };
    using Pointer = std::unique_ptr<QDialog, Deleter>;

    // The print dialog of the printer with the options tab, on `parent`; the pages are 1 to pageCount (its
    // maximum). Accepted, the printer holds the choices.
    static Pointer create(KXPrinter& printer, KXPrintViewController& options, QWidget* parent, int pageCount);
    // The print dialog's own part, when `dialog` is a print dialog; null otherwise.
    static KXPrintDialog* of(QObject* dialog);

    KXPrinter& printer() const { return m_printer; }
    KXPrintViewController& options() const { return m_options; }
    int pageCount() const { return m_pageCount; }

private:
    KXPrintDialog(KXPrinter& printer, KXPrintViewController& options, int pageCount, QDialog* dialog);

    KXPrinter& m_printer;
    KXPrintViewController& m_options;
    int m_pageCount;
};

// The print preview of the printer in a window of its own on `parent`, with a Close button only: printing
// stays with the print dialog, which draws at the printer's resolution.
class KXPrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    KXPrintPreviewDialog(KXPrinter& printer, std::function<void(KXPrinter&)> paint, QWidget* parent);
    KXPrinter& printer() const { return m_printer; }
    // Draws the sheets into the printer given.
    void paint(KXPrinter& printer) const { m_paint(printer); }

private:
    KXPrinter& m_printer;
    std::function<void(KXPrinter&)> m_paint;
};

// Why the printer took no pages: for a file, the system's reason that it cannot be written (or that the
// file could not be finished); for a printer, that the printer did not take them.
QString printFailureReason(const KXPrinter& printer);

// The size of a page in points: its pixels over its dpi (72 when it has none) times 72.
kx::Size pageSizeInPoints(const KXCanvas& page);

class KXPrintController : public QObject {
    Q_OBJECT
public:
    KXPrintController(KXPrintProject project, KXPrintProgress progress, QObject* parent = nullptr);
    ~KXPrintController() override;

    // The window the dialog runs on.
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

    // File > Print. Nothing happens while a print is under way.
    void printAction();
    bool isRunning() const { return m_running; }

    // The options tab, made on first use and kept for later prints.
    KXPrintViewController* printCtl();
    // The print information of this window's prints (the application's shared one unless a test gives its
    // own). Not owned.
    KXPrintInfo& printInfo();
    void setPrintInfo(KXPrintInfo* info) { m_printInfo = info; }
    // Prepares the print information for the current page: zero margins, landscape for a page wider than
    // tall, else portrait.
    void preparePrintInfo();

    // The view of the print under way (while the dialog runs); null otherwise.
    const KXPrintView* currentView() const { return m_view.get(); }

    // Builds the print view of the copies on the calling thread: the frame's size, one page per copy. Between
    // pages it waits out the pause and stops (answering null) when `cancelled` says so.
    static std::shared_ptr<KXPrintView> buildPrintView(const std::vector<std::shared_ptr<KXCanvas>>& copies,
                                                       double frameWidth, double frameHeight,
                                                       const std::function<void()>& waitWhilePausing,
                                                       const std::function<bool()>& cancelled);

signals:
    // A print ended (cancelled, declined in the dialog, or printed); `printed` when sheets went out.
    void printFinished(bool printed);

private:
    void finishRendering(std::shared_ptr<KXPrintView> view);
    void endRun(bool printed);

    KXPrintProject m_project;
    KXPrintProgress m_progress;
    QPointer<QWidget> m_mainWindow;
    std::unique_ptr<KXPrintViewController> m_printCtl;
    KXPrintInfo* m_printInfo = nullptr;
    std::shared_ptr<KXPrintView> m_view;
    bool m_running = false;
    // Set when the controller goes, so that a worker still building stops at its next page.
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    // One build at a time; the controller waits for it before it goes away.
    QThreadPool m_pool;
};
