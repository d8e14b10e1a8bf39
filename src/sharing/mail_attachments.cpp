/*
 * Renders canvas pages into image files for attaching to an e-mail. saveEmailImageAsFiles first
 * removes earlier attachments from the folder, then renders, encodes and atomically writes one
 * file per page, checking the export control for pause and cancellation and reporting progress
 * after each page. mailImageBox and mailImageSize give the box a page is drawn into and the pixel
 * size that results.
 */
#include "sharing/mail_attachments.h"

#include "images/file_utilities.h"
#include "images/image_file_types.h"
#include "model/canvas.h"
#include "export/page_image_encoding.h"
#include "sharing/share_names.h"
#include "platform/foundation/atomic_file.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kAttachmentName = QStringLiteral("postcard");
// Attachments are written at 300 dots per inch, so a mail program that sizes by resolution prints them small.
constexpr int kAttachmentResolution = 300;

}  // namespace

// useOriginalSize ignores mailSize: a 1200×800 page then gives a 1200×800 box, otherwise the box
// is mailSize, 640×640 by default.
kx::Size mailImageBox(kx::Size pageSize, const KXMailOptions& options) {
    return options.useOriginalSize ? pageSize : options.mailSize;
}

// Derived by KXCanvas::outputSizeOfPage from the page size and that box.
kx::Size mailImageSize(kx::Size pageSize, const KXMailOptions& options) {
    return KXCanvas::outputSizeOfPage(pageSize, mailImageBox(pageSize, options));
}

QString mailAttachmentFolder() {
    return applicationDataSubfolder(QStringLiteral("Email"));
}

void removeEarlierAttachments(const QString& folder) {
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    const QStringList patterns{kAttachmentName + QStringLiteral(".*"), kAttachmentName + QStringLiteral("_*.*")};
    static const QStringList ours{"jpg", "tiff", "bmp", "png", "gif"};
    for (const QFileInfo& entry : dir.entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.isSymLink() || !entry.isFile() || !ours.contains(entry.suffix().toLower()))
            continue;
        QFile::remove(entry.filePath());
    }
}

QStringList saveEmailImageAsFiles(const std::vector<std::shared_ptr<KXCanvas>>& pages, const KXMailOptions& options,
                                  const QString& folder, const KXExportControl& control) {
    QStringList written;
    if (folder.isEmpty())
        return written;
    removeEarlierAttachments(folder);
    const int total = int(pages.size());
    // The pause wait comes before the cancel check, so a cancel given while paused stops before
    // the next page.
    for (int done = 0; done < total; ++done) {
        control.waitWhilePausing();
        if (control.isCancelled())
            break;
        KXCanvas& page = *pages[size_t(done)];
        // The page's drawing fits the page into the box itself: a size rounded here first would be fitted
        // again and lose a row or a column of a page of fractional size.
        const kx::Image image = page.renderOutputImage(mailImageBox(page.pixelSize(), options));
        const QString file = uniqueFilePath(folder, kAttachmentName, options.format);
        if (!image.isNull() && !file.isEmpty()) {
            const QByteArray data = encodePageImage(image.qimage(), bitmapFileTypeForPath(file), options.quality,
                                                    kAttachmentResolution);
            // A cancel that arrives during rendering or encoding drops this page before anything
            // is written.
            if (control.isCancelled())
                break;
            if (!data.isEmpty() && kx::writeFileAtomically(file, data))
                written.append(file);
        }
        // Progress advances for every page, written or skipped, so it reaches total when the loop
        // ends without a cancel.
        control.pageDone(done + 1, total);
    }
    return written;
}
