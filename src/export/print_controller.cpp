#include "export/print_controller.h"

#include "controls/control_style.h"
#include "controls/window_title.h"
#include "model/canvas.h"
#include "model/page_size.h"
#include "export/export_dialogs.h"
#include "export/print_library.h"
#include "export/print_view.h"
#include "export/print_view_controller.h"
#include "controls/progress_sheet.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/thread_handover.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// How often a finished build looks again whether the cancel question has been answered, in milliseconds.
constexpr int kAnswerPoll = 20;

bool runPrintDialog(KXPrinter& printer, KXPrintViewController& options, QWidget* parent, int pageCount) {
    const KXPrintDialog::Pointer dialog = KXPrintDialog::create(printer, options, parent, pageCount);
    return kx::desktop().runDialog(dialog.get()) == QDialog::Accepted;
}

void runPrintPreview(KXPrinter& printer, const std::function<void(KXPrinter&)>& paint, QWidget* parent) {
    KXPrintPreviewDialog window(printer, paint, parent);
    kx::desktop().runDialog(&window);
}

// The end of every PDF file; Qt's PDF engine writes it last, so a file without it was cut short.
constexpr char kPdfTrailer[] = "%%EOF";
// How much of the scratch file is copied at a time.
constexpr qint64 kPrintCopyChunk = qint64(1) << 20;

// Whether the scratch file holds a whole PDF: something, ending with the trailer (and at most a line end).
bool holdsWholePdf(QFile& scratch) {
    const qint64 size = scratch.size();
    if (size <= 0 || !scratch.seek(std::max<qint64>(0, size - 16)))
        return false;
    const QByteArray tail = scratch.readAll().trimmed();
    return tail.endsWith(kPdfTrailer);
}

// Prints the view into the PDF file `target`: the pages go into a scratch file first, which must come out
// whole, and are then written in place of the target through the program's checked writer, so that a disk
// that fills up fails the print with its reason and leaves the target as it was. Empty when the file was
// written, otherwise why not.
QString printIntoFile(KXPrintView& view, const KXPrinter& chosen, const QString& target) {
    // The target's folder answers first: a file that cannot be written there is not worth the rendering.
    kx::FileWriter writer(target);
    QString error;
    if (!writer.open(&error))
        return error;
    QTemporaryFile scratch(QDir(QDir::tempPath()).filePath(QStringLiteral("print-XXXXXX.pdf")));
    if (!scratch.open())
        return QStringLiteral("Cannot create a file in \"%1\": %2")
            .arg(QDir::toNativeSeparators(QDir::tempPath()), scratch.errorString());
    const QString scratchName = QDir::toNativeSeparators(scratch.fileName());
    {
        // A printer of its own for this file: one whose file once could not be written writes no other.
        const std::unique_ptr<KXPrinter> printer = chosen.filePrinterLike(scratch.fileName());
        if (!view.print(*printer, KXPrintTarget::Printer))
            return printFailureReason(*printer);
    }
    // The engine reports no failed write: a scratch file cut short shows one.
    if (!holdsWholePdf(scratch))
        return kx::localized(QStringLiteral("PrintFailedFile")).arg(scratchName);
    if (!scratch.seek(0))
        return scratch.errorString();
    for (;;) {
        const QByteArray chunk = scratch.read(kPrintCopyChunk);
        if (chunk.isEmpty()) {
            if (!scratch.atEnd())
                return QStringLiteral("Cannot read \"%1\": %2").arg(scratchName, scratch.errorString());
            break;
        }
        if (!writer.write(chunk))
            break;
    }
    return writer.commit(&error) ? QString() : error;
}

}  // namespace

QString printFailureReason(const KXPrinter& printer) {
    const QString file = printer.outputFileName();
    if (file.isEmpty()) {
        const QString name = printer.printerName();
        return kx::localized(QStringLiteral("PrintFailedPrinter")).arg(name.isEmpty() ? kx::localized(QStringLiteral("PrintDefaultPrinter")) : name);
    }
    // The file's folder answers with the system's reason when the file cannot be written there; a file
    // made only to ask is removed again.
    const bool existed = QFileInfo::exists(file);
    QFile probe(file);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        return probe.errorString();
    probe.close();
    if (!existed)
        QFile::remove(file);
    return kx::localized(QStringLiteral("PrintFailedFile")).arg(QDir::toNativeSeparators(file));
}

KXPrintDialog::KXPrintDialog(KXPrinter& printer, KXPrintViewController& options, int pageCount, QDialog* dialog)
    : QObject(dialog), m_printer(printer), m_options(options), m_pageCount(pageCount) {}

KXPrintDialog::Pointer KXPrintDialog::create(KXPrinter& printer, KXPrintViewController& options, QWidget* parent,
                                             int pageCount) {
    Pointer dialog(printer.library().createPrintDialog(printer.device(), options.view(), pageCount, parent));
    new KXPrintDialog(printer, options, std::max(1, pageCount), dialog.get());
    // The options tab's checkbox and pop-up have the form controls' title size; the rest of the dialog reads
    // in that size too.
    kx::controls::setFormTextSize(dialog.get());
    return dialog;
}

KXPrintDialog* KXPrintDialog::of(QObject* dialog) {
    return dialog ? dialog->findChild<KXPrintDialog*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void KXPrintDialog::Deleter::operator()(QDialog* dialog) const {
    // The dialog deletes what it holds; the options tab is kept for the next print.
    if (KXPrintDialog* own = of(dialog))
        own->options().view()->setParent(nullptr);
    delete dialog;
}

KXPrintPreviewDialog::KXPrintPreviewDialog(KXPrinter& printer, std::function<void(KXPrinter&)> paint, QWidget* parent)
    : QDialog(parent), m_printer(printer), m_paint(std::move(paint)) {
    setObjectName(QStringLiteral("PrintPreview"));
    setWindowTitle(kx::controls::windowTitleOf(kx::localized("PrintPreview")));
    auto* layout = new QVBoxLayout(this);
    // The preview draws into the printer's own device, or into one of its own.
    QWidget* preview = printer.library().createPreview(
        printer.device(),
        [this](QPagedPaintDevice& device) {
            if (&device == &m_printer.device()) {
                m_paint(m_printer);
                return;
            }
            KXPrinter target(m_printer.library(), device, false);
            m_paint(target);
        },
        this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(preview, 1);
    layout->addWidget(buttons);
    resize(800, 640);
}

kx::Size pageSizeInPoints(const KXCanvas& page) {
    const kx::Size pixels = page.pixelSize();
    const std::int64_t dpi = page.pageSize() ? page.pageSize()->dpi() : 0;
    const double perInch = dpi > 0 ? double(dpi) : 72.0;
    return {pixels.width / perInch * 72, pixels.height / perInch * 72};
}

KXPrintController::KXPrintController(KXPrintProject project, KXPrintProgress progress, QObject* parent)
    : QObject(parent), m_project(std::move(project)), m_progress(std::move(progress)) {
    m_pool.setMaxThreadCount(1);
}

KXPrintController::~KXPrintController() {
    m_stop->store(true);
    m_pool.waitForDone();
}

KXPrintViewController* KXPrintController::printCtl() {
    if (!m_printCtl) {
        m_printCtl = std::make_unique<KXPrintViewController>();
        m_printCtl->view();
    }
    return m_printCtl.get();
}

KXPrintInfo& KXPrintController::printInfo() {
    return m_printInfo ? *m_printInfo : KXPrintInfo::sharedPrintInfo();
}

void KXPrintController::preparePrintInfo() {
    KXPrintInfo& info = printInfo();
    const KXCanvas* page = m_project.currentCanvas ? m_project.currentCanvas() : nullptr;
    const kx::Size pixels = page ? page->pixelSize() : kx::Size();
    info.setLandscape(pixels.width > pixels.height);
    info.setZeroMargins();
}

std::shared_ptr<KXPrintView> KXPrintController::buildPrintView(const std::vector<std::shared_ptr<KXCanvas>>& copies,
                                                               double frameWidth, double frameHeight,
                                                               const std::function<void()>& waitWhilePausing,
                                                               const std::function<bool()>& cancelled) {
    auto view = std::make_shared<KXPrintView>(kx::Rect(0, 0, frameWidth, frameHeight));
    view->setMaxPage(int(copies.size()));
    for (const auto& copy : copies) {
        waitWhilePausing();
        if (cancelled())
            return nullptr;
        view->addCanvas(copy);
    }
    return view;
}

void KXPrintController::printAction() {
    if (m_running || !m_progress.sheet)
        return;
    // Without the print module there is no printer to print on: the person is told, and nothing is rendered.
    if (!printInfo().hasPrinter()) {
        runInformationalAlert(m_mainWindow, kx::localized(QStringLiteral("PrintFailed")),
                              kx::localized(QStringLiteral("PrintUnavailable")));
        emit printFinished(false);
        return;
    }
    m_running = true;
    if (m_progress.show)
        m_progress.show(kx::localized("Rendering"));
    printCtl();
    // The copies are made here, on the thread that owns the pages; the worker reads only them.
    std::vector<std::shared_ptr<KXCanvas>> copies;
    const int count = m_project.pageCount ? m_project.pageCount() : 0;
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<KXCanvas> copy = m_project.outputCopyOfPage(i);
        if (!copy) {
            // A page that cannot be copied cannot be printed; printing part of the project is not offered.
            if (m_progress.stop)
                m_progress.stop();
            endRun(false);
            return;
        }
        copies.push_back(std::move(copy));
    }
    const KXCanvas* current = m_project.currentCanvas ? m_project.currentCanvas() : nullptr;
    const kx::Size frame = current ? current->pixelSize() : kx::Size();
    KXProgressBarController* sheet = m_progress.sheet;
    std::shared_ptr<std::atomic<bool>> stop = m_stop;
    QPointer<KXPrintController> self(this);
    // Everything the job holds is in place before the hand-over is announced.
    std::function<void()> work = [self, sheet, stop, frame, copies = std::move(copies)]() mutable {
        kx::takePoolHandOver();
        std::shared_ptr<KXPrintView> view = buildPrintView(
            copies, frame.width, frame.height, [sheet] { sheet->waitWhilePausing(); },
            [sheet, stop] { return stop->load() || sheet->isCancelled(); });
        copies.clear();
        // The view goes to the main thread, which draws its pages from now on.
        kx::announcePoolHandOver();
        QMetaObject::invokeMethod(
            self.data(),
            [self, view] {
                kx::takePoolHandOver();
                if (self)
                    self->finishRendering(view);
            },
            Qt::QueuedConnection);
    };
    kx::announcePoolHandOver();
    m_pool.start(std::move(work));
}

void KXPrintController::finishRendering(std::shared_ptr<KXPrintView> view) {
    // The end of the build can arrive while the sheet asks whether to cancel (its question runs an event
    // loop); the answer decides what happens, so the print waits for it.
    if (m_progress.sheet->isPausing()) {
        QTimer::singleShot(kAnswerPoll, this, [this, view] { finishRendering(view); });
        return;
    }
    if (m_progress.stop)
        m_progress.stop();
    if (m_progress.sheet->isCancelled() || !view) {
        endRun(false);
        return;
    }
    m_view = std::move(view);
    KXPrintInfo& info = printInfo();
    preparePrintInfo();
    KXPrintViewController* options = printCtl();
    options->setRepresentedObject(&info);
    const KXCanvas* current = m_project.currentCanvas ? m_project.currentCanvas() : nullptr;
    options->setPageSize(current ? pageSizeInPoints(*current) : kx::Size());
    m_view->setPrintData(options);
    options->updateScale();
    KXPrintView* shown = m_view.get();
    options->setPreviewHandler([shown, options] {
        runPrintPreview(options->representedObject()->printer(),
                        [shown](KXPrinter& printer) { shown->print(printer, KXPrintTarget::Preview); },
                        options->view()->window());
    });
    // Every page unless the user chooses a range again.
    info.printer().setAllPages();
    bool printed = false;
    QString failure;
    if (runPrintDialog(info.printer(), *options, m_mainWindow, int(m_view->canvases().size()))) {
        // The paper may have changed in the dialog: a fitted page is fitted to the one chosen.
        options->updateScale();
        // Qt writes a PDF wherever the printer names a file, whatever its output format.
        const QString file = info.printer().outputFileName();
        if (!file.isEmpty()) {
            failure = printIntoFile(*m_view, info.printer(), file);
            printed = failure.isEmpty();
        } else {
            printed = m_view->print(info.printer(), KXPrintTarget::Printer);
            if (!printed)
                failure = printFailureReason(info.printer());
        }
    }
    options->setPreviewHandler({});
    if (printed && m_project.recordPrint)
        m_project.recordPrint();
    // The person asked for the pages: a print that did not happen says so and why.
    if (!failure.isEmpty())
        runInformationalAlert(m_mainWindow, kx::localized(QStringLiteral("PrintFailed")), failure);
    endRun(printed);
}

void KXPrintController::endRun(bool printed) {
    m_view.reset();
    m_running = false;
    emit printFinished(printed);
}
