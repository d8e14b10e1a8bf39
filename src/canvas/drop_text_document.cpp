#include "canvas/drop_text_document.h"

#include "images/image_loading.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <optional>

namespace {

// Pictures in dropped HTML larger than this are not read.
constexpr qint64 kMaxDroppedTextPictureBytes = qint64(256) << 20;

// The bytes of a data: address (RFC 2397): percent-encoded, or in base64 where its type says ";base64".
std::optional<QByteArray> bytesOfDataAddress(const QUrl& address) {
    const QByteArray text =
        QByteArray::fromPercentEncoding(address.toString(QUrl::FullyEncoded | QUrl::RemoveScheme).toLatin1());
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const QByteArray payload = text.mid(comma + 1);
    return text.left(comma).trimmed().endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

// The bytes of the picture at an address as Qt's document would read them: a data: address's own, or the
// local file it names (a relative name counts from the working folder, the document having no address).
std::optional<QByteArray> pictureBytes(const QUrl& name) {
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        return bytesOfDataAddress(name);
    QUrl local = name;
    if (local.isRelative())
        local.setScheme(QStringLiteral("file"));
    const QString path = local.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (file.size() > kMaxDroppedTextPictureBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// What Qt's document shows for a picture it cannot read: the file icon of Qt's styles (a transparent square
// of its size, should the styles not have it).
QImage unreadablePicture() {
    QImage icon(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
    if (icon.isNull()) {
        icon = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
    }
    return icon;
}

}  // namespace

QVariant KXDropTextDocument::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource)
        return QTextDocument::loadResource(type, name);
    // Every picture is answered here, one that cannot be read too: given nothing, Qt's document would go on
    // to read the file by its name itself.
    const std::optional<QByteArray> bytes = pictureBytes(name);
    const kx::Image picture = bytes ? decodeBitmapData(*bytes) : kx::Image();
    return QVariant(picture.isNull() ? unreadablePicture() : picture.qimage());
}
