/*
 * Writes a page as a layered PSD. addLayersOfCanvas renders the layers into a PSDLayerSink, which
 * forwards each one to a PSDWriter; the writer's bytes are then produced and, for a file, written
 * atomically. One PSDError reports the failure, filled by the step that fails.
 */
#include "export/canvas_psd_export.h"

#include "model/canvas.h"
#include "model/canvas_psd_layers.h"
#include "platform/foundation/atomic_file.h"

namespace {

// Hands the page's layers to a PSD writer and keeps the first refusal.
class PSDLayerSink : public KXLayeredImageWriter {
public:
    explicit PSDLayerSink(int dotsPerInch) : m_dotsPerInch(dotsPerInch) {}
    // Each call replaces the writer made at construction with one of the document size, so the
    // resolution has to be set again on the new writer.
    bool initWithDocumentSize(const kx::Size& size) override {
        writer = PSDWriter(size);
        writer.setDotsPerInch(m_dotsPerInch);
        return true;
    }
    bool addLayerWithCGImage(const kx::Image& image, const QString& name, float opacity,
                             const kx::Point& offset) override {
        // The writer's own error is kept in the sink, so psdDataOfCanvas can pass on the first
        // refusal.
        return writer.addLayerWithCGImage(image, name, opacity, offset, &error);
    }

    PSDWriter writer;
    PSDError error;

private:
    int m_dotsPerInch;
};

void failExport(PSDError* error, const QString& name, const QString& reason) {
    if (error)
        *error = {name, reason};
}

}  // namespace

QByteArray psdDataOfCanvas(const KXCanvas& page, const kx::Size& size, PSDError* error, int dotsPerInch) {
    PSDLayerSink sink(dotsPerInch);
    if (!page.canRenderOutputSize(size)) {
        failExport(error, QStringLiteral("PSDSizeUnusable"), QStringLiteral("The output size cannot be rendered"));
        return {};
    }
    // A refusal that carries no writer error, such as a layer that could not be rendered, is
    // reported with the generic layer error instead.
    if (!addLayersOfCanvas(page, size, sink)) {
        if (sink.error.name.isEmpty())
            failExport(error, QStringLiteral("PSDLayerUnavailable"), QStringLiteral("A layer of the page could not be made"));
        else if (error)
            *error = sink.error;
        return {};
    }
    return sink.writer.createPSDData(error);
}

bool savePSDImageToPath(const KXCanvas& page, const QString& path, const kx::Size& size, PSDError* error,
                        int dotsPerInch) {
    const QByteArray data = psdDataOfCanvas(page, size, error, dotsPerInch);
    // An empty buffer means failure, and psdDataOfCanvas has already filled *error, so nothing is
    // written.
    if (data.isEmpty())
        return false;
    QString reason;
    if (!kx::writeFileAtomically(path, data, &reason)) {
        failExport(error, QStringLiteral("NSFileWriteUnknownError"), reason);
        return false;
    }
    return true;
}
