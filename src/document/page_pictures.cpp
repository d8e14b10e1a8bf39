#include "document/page_pictures.h"

#include "document/version_info.h"
#include "model/canvas.h"
#include "platform/foundation/keyed_archiver.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageWriter>

namespace {

void addNumberToDigest(QCryptographicHash& hash, double value) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&value), sizeof value));
}

// What a drawing of the page into the box reads, as one digest; empty when the page cannot be archived (its
// picture is then drawn at every save).
QByteArray pageFingerprint(const std::shared_ptr<KXCanvas>& page, const kx::Size& box, std::uint64_t rendererGeneration) {
    registerDocumentClasses();
    const QByteArray archive = kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(page));
    if (archive.isEmpty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(archive);
    for (const double number : {box.width, box.height, page->previewSize().width, page->previewSize().height,
                                page->zoomValue(), double(rendererGeneration)})
        addNumberToDigest(hash, number);
    return hash.result();
}

}  // namespace

QByteArray pictureJpegData(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(70);
    return writer.write(image.convertToFormat(QImage::Format_RGB888)) ? bytes : QByteArray();
}

KXPagePictures::Picture KXPagePictures::pictureOfPage(const std::shared_ptr<KXCanvas>& page, const kx::Size& box,
                                                      const Renderer& render, std::uint64_t rendererGeneration) {
    const QByteArray key = pageFingerprint(page, box, rendererGeneration);
    if (!key.isEmpty()) {
        if (auto it = m_pictures.find(key); it != m_pictures.end()) {
            it->used = true;
            return it->picture;
        }
    }
    ++m_drawn;
    const QImage image = render(*page, box).qimage();
    Picture picture{image.isNull() ? QByteArray() : pictureJpegData(image), image.size()};
    // A page that gave no picture is drawn again next time: it may give one then.
    if (!key.isEmpty() && !picture.jpeg.isEmpty())
        m_pictures.insert(key, Entry{picture, true});
    return picture;
}

void KXPagePictures::forgetUnused() {
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        if (!it->used) {
            it = m_pictures.erase(it);
        } else {
            it->used = false;
            ++it;
        }
    }
}
