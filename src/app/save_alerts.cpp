#include "app/save_alerts.h"

#include "images/failure_alert.h"
#include "platform/foundation/bundle.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>

namespace {

// The most photos the alert's text describes before it counts the rest.
constexpr std::size_t kPhotosDescribedInFull = 4;
constexpr std::size_t kPhotosBeforeTheCount = 3;

QString localizedText(const char* key) {
    return kx::Bundle::main().localizedString(QString::fromLatin1(key));
}

QString sizeInPixelsText(const kx::Size& size) {
    return localizedText("PixelSize").arg(std::lround(size.width)).arg(std::lround(size.height));
}

// One sentence for one photo: what the project keeps of it, and why. A picture saved without its picture comes
// back when its file is put into the project's "Data" under the name given; a template is no project the
// person opens and saves again.
QString photoSentence(const KXPhotoNotStored& photo, KXSavedAs savedAs) {
    const QString name = QFileInfo(photo.path).fileName();
    const QString why = localizedText(photo.fileMissing ? "PhotoFileMissing" : "PhotoFileUnreadable");
    if (!(photo.keptSize.width > 0))
        return savedAs == KXSavedAs::Template ? localizedText("PictureLeftOutOfTemplate").arg(name, why)
                                              : localizedText("PhotoStoredWithoutPicture").arg(name, why, photo.name);
    const kx::Size& full = photo.fullSize;
    if (!(full.width > 0) || !(full.height > 0))
        return localizedText("PhotoStoredAtSize").arg(name, sizeInPixelsText(photo.keptSize), why);
    if (photo.keptSize.width >= std::round(full.width) && photo.keptSize.height >= std::round(full.height))
        return localizedText("PhotoStoredWhole").arg(name, sizeInPixelsText(photo.keptSize), why);
    return localizedText("PhotoStoredSmaller").arg(name, sizeInPixelsText(photo.keptSize), sizeInPixelsText(full), why);
}

}  // namespace

void showPhotosNotStoredAlert(QObject* parent, const std::vector<KXPhotoNotStored>& photos, KXSavedAs savedAs) {
    if (photos.empty())
        return;
    QStringList sentences;
    for (const KXPhotoNotStored& photo : photos)
        sentences << photoSentence(photo, savedAs);
    const std::size_t shown = photos.size() <= kPhotosDescribedInFull ? photos.size() : kPhotosBeforeTheCount;
    QStringList described = sentences.mid(0, qsizetype(shown));
    if (shown < photos.size())
        described << localizedText("PhotosNotStoredMore").arg(photos.size() - shown);
    // The whole list waits under Show Details when the text leaves some out.
    showFailureAlert(parent, {localizedText(savedAs == KXSavedAs::Template ? "PicturesNotStoredInTemplate" : "PhotosNotStored"),
                              described.join(u'\n'),
                              shown < photos.size() ? sentences.join(u'\n') : QString()});
}
