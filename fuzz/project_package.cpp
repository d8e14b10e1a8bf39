// Feeds arbitrary bytes to the package reader as the "info.xml" of a package that has a "Data" folder, then
// saves what it read into a second package and opens that again. A damaged or hostile archive must give an
// error and leave the project as it was; one that reads must give pages that save and read back.
//
// The input may go on after a line "--QuickLook--" with the bytes of "QuickLook/PreviewFingerprints", and
// after a second such line with those of "QuickLook/Preview.pdf". A fingerprint file that is a dictionary
// gets the digest of the archive before it and this program's version, which the reader checks first, so
// that the rest of it is read; whatever it says, the save of the pages must succeed.
#include "document/project.h"
#include "document/version_info.h"
#include "model/canvas.h"
#include "platform/foundation/bundle_info.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/value.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void require(bool condition) {
    if (!condition)
        std::abort();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    require(file.open(QIODevice::WriteOnly));
    require(file.write(bytes) == bytes.size());
}

// The fingerprint file as the package holds it: one that is a dictionary names the archive and the program.
QByteArray fingerprintsFor(const QByteArray& archive, const QByteArray& bytes) {
    const std::optional<kx::Value> root = kx::readPropertyList(bytes);
    if (!root || root->type() != kx::Value::Type::Dictionary)
        return bytes;
    kx::ValueDictionary dictionary = root->toDictionary();
    dictionary[QStringLiteral("archive")] = kx::Value(QCryptographicHash::hash(archive, QCryptographicHash::Sha256));
    dictionary[QStringLiteral("drawnBy")] = kx::Value(bundleVersion());
    return kx::writePropertyList(kx::Value(dictionary), kx::PropertyListFormat::Binary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (qInstallMessageHandler(quiet), registerDocumentClasses(), true);
    static QTemporaryDir dir;
    (void)ready;
    const QString package = dir.filePath(QStringLiteral("In.vrtp3"));
    QDir(package).removeRecursively();
    QDir().mkpath(package + QStringLiteral("/Data"));
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArrayView marker("\n--QuickLook--\n");
    const qsizetype fingerprintsAt = input.indexOf(marker);
    const QByteArray archive = fingerprintsAt < 0 ? QByteArray(input) : input.left(fingerprintsAt);
    writeFile(package + QStringLiteral("/info.xml"), archive);
    if (fingerprintsAt >= 0) {
        const QByteArray rest = input.mid(fingerprintsAt + marker.size());
        const qsizetype previewAt = rest.indexOf(marker);
        QDir().mkpath(package + QStringLiteral("/QuickLook"));
        writeFile(package + QStringLiteral("/QuickLook/PreviewFingerprints"),
                  fingerprintsFor(archive, previewAt < 0 ? rest : rest.left(previewAt)));
        if (previewAt >= 0)
            writeFile(package + QStringLiteral("/QuickLook/Preview.pdf"), rest.mid(previewAt + marker.size()));
    }

    KXProject project;
    const auto before = project.canvasLayerAtIndex(0);
    QString error;
    if (!project.loadProjectWithPath(package, &error)) {
        require(!error.isEmpty() && project.canvasCount() == 1 && project.canvasLayerAtIndex(0) == before);
        return 0;
    }
    const std::int64_t pages = project.canvasCount();
    require(pages > 0 && project.path() == package);
    const QString copy = dir.filePath(QStringLiteral("Out.vrtp3"));
    require(project.saveAsProjectToPath(copy, KXSaveOperationSaveTo, &error));
    const auto back = KXProject::initWithPath(copy, &error);
    require(back && back->canvasCount() == pages);
    for (std::int64_t i = 0; i < pages; ++i)
        require(back->canvasAtIndex(i)->graphCount() == project.canvasAtIndex(i)->graphCount());
    // Document attribute keys this version does not know travel through the save unchanged in number.
    require(back->docAttribute() && project.docAttribute() &&
            back->docAttribute()->otherFields.size() == project.docAttribute()->otherFields.size());
    // The copy's own fingerprints are taken by the save of the copy opened again.
    require(back->saveAsProjectToPath(copy, KXSaveOperationSave, &error));
    return 0;
}
