// The export run: pages rendered side by side on threads of the run's own and written, in page order, by the
// calling thread (a worker's) as bitmap files, layered PSD files or one PDF document, chosen by the path's
// extension.
//
// - A page is rendered and encoded (as its file's bytes, or as a PDF page's picture) on a thread of the run;
//   the calling thread writes the pages in order as they come. Pages start in order, one per thread at most,
//   and each holds its share of the run's page memory (the part of the decode budget that pages may hold
//   beside the photos' decodes, or the job's own) from the start of its render until it is written, so no
//   more pages are in memory at once than that memory holds (a page larger than all of it runs alone).
// - One bitmap or PSD page is written at the path itself; several go into the folder at the path (created when
//   missing, never emptied) as <folder>/<folder name>_<n>.<format>, replacing only files of those names.
// - Every page is rendered from its own output copy at its own pixel size; in a PDF each page gets its own
//   media box.
// - Every file is written under a temporary name and renamed into place, so a failed, cancelled or killed run
//   never leaves an incomplete file under a final name.
// - Between pages the run waits while the progress sheet is asking to confirm a cancel, and stops when the
//   cancel is confirmed.
#pragma once

#include "export/pdf_writer.h"

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class KXCanvas;

struct KXExportJob {
    // Output copies (KXCanvas::outputCopy) of the pages to write, in order. Each is rendered on one thread of
    // the run and belongs to nobody else.
    std::vector<std::shared_ptr<KXCanvas>> pages;
    QString path;
    // Extension of the numbered files of a multi-file run ("jpg", "png", "tiff", "bmp", "psd").
    QString format;
    // JPEG quality, 1 .. 100.
    int quality = 100;
    // Document information of a PDF run.
    KXPdfInfo pdfInfo;
    // The bitmap files to write, one per page, in place of the path's own naming (the photo album names its
    // files after a name of the user's); empty: named by the path.
    QStringList files;
    // The memory the pages in flight (rendering, or rendered and not yet written) may hold at once; 0: they
    // take it from the decode budget the photos' decodes share (kx::DecodeBudget::reserveBesideDecodes).
    qint64 pageMemory = 0;
};

// How the run asks the progress sheet whether to stop; both are called from the run's thread only, between
// pages. Once the run stops, no page starts rendering; those under way are finished and dropped before the run
// returns.
struct KXExportControl {
    std::function<bool()> isCancelled = [] { return false; };
    std::function<void()> waitWhilePausing = [] {};
    // Told on the run's thread after each page is rendered and written: how many of how many are done.
    std::function<void(int done, int total)> pageDone = [](int, int) {};
    // Told on a thread of the run as a page (0-based index in the job) starts rendering; may be told on
    // several threads at once. A page stays in memory until pageDone counts it.
    std::function<void(int page)> renderStarted = [](int) {};
};

enum class KXExportOutcome { Written, Cancelled, Failed };

struct KXExportResult {
    KXExportOutcome outcome = KXExportOutcome::Failed;
    // 1-based number (in the job's list) of the page that could not be written; 0 when no page is to blame.
    int failedPage = 0;
    QString reason;
    // The files written completely, in order.
    QStringList writtenFiles;
};

// The kinds of run: by the path's lower-cased extension ("pdf", "psd"), and for a folder of numbered files
// by the format.
enum class KXExportKind { Bitmap, PSD, PDF };
KXExportKind exportKindForPath(const QString& path);
KXExportKind exportKindOfJob(const KXExportJob& job);

// Whether the run writes a folder of numbered files (more than one page, and not a PDF).
bool exportJobWritesFolder(const KXExportJob& job);

KXExportResult runExport(const KXExportJob& job, const KXExportControl& control = {});
