// The module "kollage_pdf": PDF pages opened and drawn by poppler, for the rasterising in graphics/.
#include "images/pdf_pages.h"

#include <QDeadlineTimer>
#include <QVariant>

#include <poppler-qt6.h>

#include <cmath>
#include <memory>

namespace {

// page is declared after document, so it is destroyed first, while its document still lives.
struct OpenPage {
    std::unique_ptr<Poppler::Document> document;
    std::unique_ptr<Poppler::Page> page;
};

// Takes the document. Every null return destroys it there, and it moves into the handle only once
// its page has been obtained.
void* openPageOf(std::unique_ptr<Poppler::Document> document, int index) {
    if (!document || document->isLocked() || index < 0 || index >= document->numPages())
        return nullptr;
    auto open = std::make_unique<OpenPage>();
    open->page = document->page(index);
    if (!open->page)
        return nullptr;
    open->document = std::move(document);
    return open.release();
}

void* openPageOfFile(const QString& path, int index) {
    return openPageOf(Poppler::Document::load(path), index);
}

void* openFirstPageOfData(const QByteArray& data) {
    return openPageOf(Poppler::Document::loadFromData(data), 0);
}

int pageCountOfFile(const QString& path) {
    // The document is opened only for its count and is freed on return.
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    return document && !document->isLocked() ? document->numPages() : 0;
}

QSizeF pageSize(void* page) {
    return static_cast<OpenPage*>(page)->page->pageSizeF();
}

// The callback renderToImage calls to ask whether to stop; its payload is the deadline given to
// renderPage.
bool deadlinePassed(const QVariant& deadline) {
    return QDeadlineTimer(deadline.toLongLong()).hasExpired();
}

QImage renderPage(void* page, double xres, double yres, qint64 deadline) {
    auto* open = static_cast<OpenPage*>(page);
    // These settings belong to the document and are set before every draw; only this handle holds
    // that document.
    open->document->setPaperColor(Qt::transparent);
    open->document->setRenderHint(Poppler::Document::Antialiasing, true);
    open->document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    open->document->setRenderHint(Poppler::Document::IgnorePaperColor, true);
    // The four -1 values ask for the whole page at the given resolutions.
    return open->page->renderToImage(xres, yres, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
                                     deadlinePassed, QVariant(deadline));
}

void closePage(void* page) {
    delete static_cast<OpenPage*>(page);
}

// Aggregate order must follow KXPdfPages's fields exactly, its version first.
constexpr KXPdfPages kPages{KXPdfPages::kVersion, openPageOfFile, openFirstPageOfData, pageCountOfFile, pageSize,
                            renderPage, closePage};

}  // namespace

// extern "C" keeps the name unmangled, so it matches kPdfPagesSymbol. Default visibility exports
// it even when the module hides its other symbols.
extern "C" __attribute__((visibility("default"))) const KXPdfPages* kxPdfPages() {
    return &kPages;
}
