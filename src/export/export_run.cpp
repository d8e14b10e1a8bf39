#include "export/export_run.h"

#include "model/canvas.h"
#include "export/canvas_psd_export.h"
#include "export/export_choices.h"
#include "export/page_image_encoding.h"
#include "platform/foundation/atomic_file.h"

#include "images/decode_budget.h"
#include "images/output_threads.h"
#include "platform/gfx/pixel_memory.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

KXExportKind exportKindForPath(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pdf"))
        return KXExportKind::PDF;
    if (ext == QLatin1String("psd"))
        return KXExportKind::PSD;
    return KXExportKind::Bitmap;
}

KXExportKind exportKindOfJob(const KXExportJob& job) {
    const KXExportKind byPath = exportKindForPath(job.path);
    if (byPath == KXExportKind::Bitmap && exportJobWritesFolder(job) && job.format.toLower() == QLatin1String("psd"))
        return KXExportKind::PSD;
    return byPath;
}

bool exportJobWritesFolder(const KXExportJob& job) {
    return job.pages.size() > 1 && exportKindForPath(job.path) != KXExportKind::PDF;
}

namespace {

KXExportResult failure(int page, const QString& reason, QStringList written = {}) {
    return {KXExportOutcome::Failed, page, reason, std::move(written)};
}

// Waits out an open confirmation; true when the run is to stop.
bool shouldStop(const KXExportControl& control) {
    control.waitWhilePausing();
    return control.isCancelled();
}

// The files of the run: the path itself for one page, numbered files in the folder at the path for several.
// Empty (with *reason) when the target cannot hold them; an existing folder is used as it is.
QStringList targetFiles(const KXExportJob& job, QString* reason) {
    if (!job.files.isEmpty()) {
        if (job.files.size() != qsizetype(job.pages.size())) {
            *reason = QStringLiteral("there is not one file for each page");
            return {};
        }
        return job.files;
    }
    const QFileInfo target(job.path);
    if (!exportJobWritesFolder(job)) {
        if (target.isDir()) {
            *reason = QStringLiteral("\"%1\" is a folder").arg(job.path);
            return {};
        }
        return {job.path};
    }
    if (target.exists() && !target.isDir()) {
        *reason = QStringLiteral("\"%1\" is a file, not a folder").arg(job.path);
        return {};
    }
    if (!QDir().mkpath(job.path)) {
        *reason = QStringLiteral("the folder \"%1\" cannot be made").arg(job.path);
        return {};
    }
    QStringList files;
    const QString ext = exportKindOfJob(job) == KXExportKind::PSD ? QStringLiteral("psd") : job.format.toLower();
    for (int i = 0; i < int(job.pages.size()); ++i)
        files.append(numberedExportPath(job.path, i, ext));
    return files;
}

// A page made ready on a thread of the run, for the run's thread to write.
struct ReadyPage {
    QString reason;        // why the page could not be made; empty when it was
    QByteArray bytes;      // the file of a bitmap or PSD page
    KXPdfPicture picture;  // the picture of a PDF page
    kx::Size pointSize;    // a PDF page's media box
    kx::DecodeBudget::Reservation memory;
};

// The pixel memory, in use and kept, below which finished pages and images are kept for the next ones while an
// export runs; given back at its end. A page done gives back its bitmap (over 100 MB for a PDF page at twice
// the print size) and its photos' pictures, which the next pages take again, rather than have the system map
// and clear the same amount afresh. The pages and decodes under way hold up to the decode budget, and beside
// it their shadows' blurs, masks and shrunk pictures take about a quarter as much again when every core works
// on them: with the budget alone as the figure, the memory in use passes it on many cores, nothing is kept and
// every page maps all its memory afresh.
constexpr std::size_t kKeptExportMemory =
    std::size_t(kx::DecodeBudget::kSharedBytes) + std::size_t(kx::DecodeBudget::kSharedBytes) / 4;

// The output size a page is rendered at: its pixel size, or in a PDF twice as many pixels each way, so that
// the PDF stays sharp when it is zoomed in.
kx::Size renderSize(const KXCanvas& page, KXExportKind kind) {
    const kx::Size pixels = page.pixelSize();
    return kind == KXExportKind::PDF ? kx::Size(pixels.width * 2, pixels.height * 2) : pixels;
}

// The memory a page holds while it is made and until it is written: its picture, four bytes a pixel (a PDF
// page's picture becomes opaque in place and is let go once it is a JPEG stream), or for a PSD file a layer
// for the background, each graph and the merged image.
qint64 memoryOfPage(const KXCanvas& page, KXExportKind kind) {
    const kx::Size size = renderSize(page, kind);
    const double picture = std::max(0.0, size.width) * std::max(0.0, size.height) * 4;
    const double copies = kind == KXExportKind::PSD ? double(page.graphs().size() + 2) : 1;
    return qint64(std::min(picture * copies, 1e15));
}

ReadyPage makeBitmapPage(KXCanvas& page, const QString& file, const KXExportJob& job) {
    ReadyPage ready;
    const kx::Image image = page.renderOutputImage(page.pixelSize());
    if (image.isNull()) {
        ready.reason = QStringLiteral("the page cannot be rendered at its size");
        return ready;
    }
    ready.bytes =
        encodePageImage(image.qimage(), bitmapFileTypeForPath(file), job.quality, exportResolutionOfPage(page), &ready.reason);
    if (ready.bytes.isEmpty() && ready.reason.isEmpty())
        ready.reason = QStringLiteral("the page cannot be encoded");
    return ready;
}

ReadyPage makePSDPage(KXCanvas& page) {
    ReadyPage ready;
    PSDError error;
    ready.bytes = psdDataOfCanvas(page, page.pixelSize(), &error, exportResolutionOfPage(page));
    if (ready.bytes.isEmpty())
        ready.reason = error.reason.isEmpty() ? error.name : error.reason;
    return ready;
}

ReadyPage makePDFPage(KXCanvas& page) {
    ReadyPage ready;
    kx::Image image = page.renderOutputImage(renderSize(page, KXExportKind::PDF));
    if (image.isNull()) {
        ready.reason = QStringLiteral("the page cannot be rendered at its size");
        return ready;
    }
    // The render's own reference let go, the picture becomes opaque in place.
    QImage picture = image.qimage();
    image = kx::Image();
    ready.picture = preparePdfPicture(std::move(picture));
    ready.pointSize = pdfPageSize(page.pixelSize(), pdfResolutionOfPage(page));
    return ready;
}

// The threads that make the pages of a run ahead of its writing. Pages are taken up in order; each reserves
// its memory before it starts (in page order too, so the page the run waits for never waits for memory held
// by later ones) and keeps it until the run's thread has written it. The memory comes from the decode budget
// the photos' decodes share, beside those decodes (so a page waiting for memory never holds up the decodes of
// the pages under way), or from a budget of the job's own. Stopping starts no more pages and waits for those
// under way; a render leaves nothing running behind it.
class PageWorkers {
public:
    PageWorkers(const KXExportJob& job, KXExportKind kind, const QStringList& files, const KXExportControl& control)
        : m_job(job), m_kind(kind), m_files(files), m_control(control),
          m_ownMemory(job.pageMemory > 0 ? std::make_unique<kx::DecodeBudget>(job.pageMemory) : nullptr),
          m_ready(job.pages.size()) {
        const int threads = int(std::min<std::size_t>(job.pages.size(), std::size_t(std::max(1, QThread::idealThreadCount()))));
        try {
            for (int i = 0; i < threads; ++i)
                m_threads.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            // Threads the system refuses are done without; with none at all, take() makes each page itself.
        }
    }
    PageWorkers(const PageWorkers&) = delete;
    PageWorkers& operator=(const PageWorkers&) = delete;
    ~PageWorkers() { stop(); }

    // Page `index` once it is made; pages are taken in order.
    ReadyPage take(int index) {
        if (m_threads.empty())
            return make(index);
        std::unique_lock lock(m_mutex);
        m_madeOne.wait(lock, [&] { return m_ready[std::size_t(index)].has_value(); });
        ReadyPage ready = std::move(*m_ready[std::size_t(index)]);
        m_ready[std::size_t(index)].reset();
        return ready;
    }

    // Starts no more pages, waits for those under way and drops every page not taken.
    void stop() {
        m_stopped.store(true);
        {
            // Dropping the pages made gives their memory back to a thread waiting for it.
            std::lock_guard lock(m_mutex);
            for (std::optional<ReadyPage>& ready : m_ready)
                ready.reset();
        }
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    void run() {
        for (;;) {
            int index = 0;
            kx::DecodeBudget::Reservation memory;
            {
                std::lock_guard order(m_orderMutex);
                if (m_stopped.load() || m_next >= int(m_job.pages.size()))
                    return;
                index = m_next++;
                const qint64 bytes = memoryOfPage(*m_job.pages[std::size_t(index)], m_kind);
                memory = m_ownMemory ? m_ownMemory->reserve(bytes) : kx::DecodeBudget::shared().reserveBesideDecodes(bytes);
            }
            if (m_stopped.load())
                return;
            m_control.renderStarted(index);
            ReadyPage ready;
            {
                // A page renders in one of the places of the output threads, taken once its memory is, so
                // that a page waiting for memory holds none; its photos' work ahead takes the places left.
                const kx::OutputThreads::Place place = kx::OutputThreads::shared().take();
                const kx::OutputThreads::Working working(kx::OutputThreads::shared());
                ready = make(index);
            }
            ready.memory = std::move(memory);
            {
                std::lock_guard lock(m_mutex);
                if (!m_stopped.load())
                    m_ready[std::size_t(index)] = std::move(ready);
            }
            m_madeOne.notify_all();
        }
    }

    // Page `index` made; its photos then let go of what was decoded for it, so that the pages done hold none
    // of their photos' export-size decodes while the others render.
    ReadyPage make(int index) const {
        KXCanvas& page = *m_job.pages[std::size_t(index)];
        ReadyPage ready = makeOf(page, index);
        page.releaseOutputImages();
        return ready;
    }

    ReadyPage makeOf(KXCanvas& page, int index) const {
        switch (m_kind) {
        case KXExportKind::PDF: return makePDFPage(page);
        case KXExportKind::PSD: return makePSDPage(page);
        case KXExportKind::Bitmap: break;
        }
        return makeBitmapPage(page, m_files[index], m_job);
    }

    const KXExportJob& m_job;
    const KXExportKind m_kind;
    const QStringList& m_files;
    const KXExportControl& m_control;
    const std::unique_ptr<kx::DecodeBudget> m_ownMemory;  // the job's own page memory; null: the shared budget
    std::atomic<bool> m_stopped{false};
    std::mutex m_orderMutex;  // held while a page is taken up and its memory reserved
    int m_next = 0;           // the next page to take up
    std::mutex m_mutex;       // guards m_ready
    std::condition_variable m_madeOne;
    std::vector<std::optional<ReadyPage>> m_ready;
    std::vector<std::thread> m_threads;
};

// Writes the pages in order as the workers make them. `files` names a bitmap or PSD page's file; a PDF's
// pages go into `pdf`.
KXExportResult writePages(const KXExportJob& job, KXExportKind kind, const QStringList& files, KXPdfWriter* pdf,
                          const KXExportControl& control) {
    const int total = int(job.pages.size());
    PageWorkers workers(job, kind, files, control);
    QStringList written;
    for (int i = 0; i < total; ++i) {
        if (shouldStop(control))
            return {KXExportOutcome::Cancelled, 0, {}, written};
        ReadyPage ready = workers.take(i);
        QString reason = std::move(ready.reason);
        if (reason.isEmpty()) {
            if (pdf)
                pdf->addPage(ready.picture, ready.pointSize, &reason);
            else if (kx::writeFileAtomically(files[i], ready.bytes, &reason))
                written.append(files[i]);
            else if (reason.isEmpty())
                reason = QStringLiteral("the file cannot be written");
        }
        if (!reason.isEmpty())
            return failure(i + 1, reason, written);
        // Counted before its memory goes back, so that no more pages than the memory holds are ever counted
        // as started and not done.
        control.pageDone(i + 1, total);
    }
    return {KXExportOutcome::Written, 0, {}, written};
}

KXExportResult runPDF(const KXExportJob& job, const KXExportControl& control) {
    if (QFileInfo(job.path).isDir())
        return failure(0, QStringLiteral("\"%1\" is a folder").arg(job.path));
    // The file is opened before any page renders, so that a place that cannot take it fails the run at once;
    // each page then goes to it as it is written. A run that stops before the end drops the file.
    KXPdfWriter writer(job.pdfInfo, job.path);
    QString reason;
    if (!writer.open(&reason))
        return failure(0, reason);
    KXExportResult result = writePages(job, KXExportKind::PDF, {}, &writer, control);
    if (result.outcome != KXExportOutcome::Written)
        return {result.outcome, result.failedPage, result.reason, {}};
    if (shouldStop(control))
        return {KXExportOutcome::Cancelled, 0, {}, {}};
    if (!writer.finish(&reason))
        return failure(0, reason);
    return {KXExportOutcome::Written, 0, {}, {job.path}};
}

}  // namespace

KXExportResult runExport(const KXExportJob& job, const KXExportControl& control) {
    if (job.pages.empty())
        return failure(0, QStringLiteral("there are no pages to export"));
    // The pages render side by side, each making its bitmap and its graphs' images of the same few sizes: the
    // memory of a page done is kept for the next ones rather than given back and mapped afresh.
    const kx::KeptPixelMemory keptDuringExport(kKeptExportMemory);
    if (shouldStop(control))
        return {KXExportOutcome::Cancelled, 0, {}, {}};
    const KXExportKind kind = job.files.isEmpty() ? exportKindOfJob(job) : KXExportKind::Bitmap;
    if (kind == KXExportKind::PDF)
        return runPDF(job, control);
    QString reason;
    const QStringList files = targetFiles(job, &reason);
    if (files.isEmpty())
        return failure(0, reason);
    return writePages(job, kind, files, nullptr, control);
}
