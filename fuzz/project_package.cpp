// Feeds arbitrary bytes to the package reader as the "info.xml" of a package that has a "Data" folder, then
// saves what it read into a second package and opens that again. A damaged or hostile archive must give an
// error and leave the project as it was; one that reads must give pages that save and read back.
//
// The input may go on after a line "--QuickLook--" with the bytes of "QuickLook/PreviewFingerprints", and
// after a second such line with those of "QuickLook/Preview.pdf". A fingerprint file that is a dictionary
// gets the digest of the archive before it and this program's version, which the reader checks first, so
// that the rest of it is read; whatever it says, the save of the pages must succeed.
//
// An input that begins with the byte 0xA5 (which is then dropped) is read as an autosaved copy: the package
// lies in a slot of an autosave folder whose record names a saved package beside it, holding a photo, as the
// document's own file. The copy may read that package's images; it is then autosaved into its slot again and
// read back. A scratch file that cannot be written (a full disk) makes the input count as none.
#include "document/document_base.h"
#include "document/project.h"
#include "document/version_info.h"
#include "model/canvas.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/bundle_info.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/value.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The byte that makes the input an autosaved copy.
constexpr char kAutosaveFlag = char(0xA5);

// The saved package the autosaved copy's record names: a whole package with one photo in its "Data".
bool writeSavedPackage(const QString& package) {
    if (QFile::exists(package + QStringLiteral("/info.xml")))
        return true;
    KXProject project;
    const QString photo = QFileInfo(package).absolutePath() + QStringLiteral("/photo.png");
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(photo, "PNG"))
        return false;
    auto shape = std::make_shared<KXShape>();
    project.canvasAtIndex(0)->addGraph(shape);
    shape->setPhoto(std::make_shared<KXPhoto>());
    shape->photo()->setImagePath(photo);
    return project.saveAsProjectToPath(package, KXSaveOperationSave);
}

// The record of an autosave slot: its package's name and the document's own file.
QByteArray autosaveRecord(const QString& packageName, const QString& fileURL) {
    kx::ValueDictionary record;
    record[QStringLiteral("Package")] = kx::Value(packageName);
    record[QStringLiteral("FileURL")] = kx::Value(fileURL);
    record[QStringLiteral("Process")] = kx::Value(qint64(0));
    return kx::writePropertyList(kx::Value(std::move(record)), kx::PropertyListFormat::Xml);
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
    QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool autosaved = !input.isEmpty() && input.front() == kAutosaveFlag;
    if (autosaved)
        input = input.mid(1);
    const QString autosaveFolder = QDir(dir.path()).canonicalPath() + QStringLiteral("/Autosave");
    const QString saved = QDir(dir.path()).canonicalPath() + QStringLiteral("/Saved.vrtp3");
    const QString slot = autosaveFolder + QStringLiteral("/0b7e1d6c-5f3a-4e8b-9c2d-1a4f6e8b0c3d");
    const QString package = autosaved ? slot + QStringLiteral("/In.vrtp3") : dir.filePath(QStringLiteral("In.vrtp3"));
    QDir(package).removeRecursively();
    if (!QDir().mkpath(package + QStringLiteral("/Data")))
        return 0;
    if (autosaved) {
        kx::DocumentController::shared().setAutosaveFolder(autosaveFolder);
        if (!writeSavedPackage(saved) ||
            !writeFile(slot + QStringLiteral("/Autosave.plist"), autosaveRecord(QStringLiteral("In.vrtp3"), saved)))
            return 0;
    }
    const QByteArrayView marker("\n--QuickLook--\n");
    const qsizetype fingerprintsAt = input.indexOf(marker);
    const QByteArray archive = fingerprintsAt < 0 ? QByteArray(input) : input.left(fingerprintsAt);
    if (!writeFile(package + QStringLiteral("/info.xml"), archive))
        return 0;
    if (fingerprintsAt >= 0) {
        const QByteArray rest = input.mid(fingerprintsAt + marker.size());
        const qsizetype previewAt = rest.indexOf(marker);
        if (!QDir().mkpath(package + QStringLiteral("/QuickLook")) ||
            !writeFile(package + QStringLiteral("/QuickLook/PreviewFingerprints"),
                       fingerprintsFor(archive, previewAt < 0 ? rest : rest.left(previewAt))) ||
            (previewAt >= 0 && !writeFile(package + QStringLiteral("/QuickLook/Preview.pdf"), rest.mid(previewAt + marker.size()))))
            return 0;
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
    if (autosaved) {
        // Autosaved again into its slot: the images of the saved package stay there, and the copy reads back
        // with as many pages and graphs, its record still naming that package.
        require(project.saveAsProjectToPath(package, KXSaveOperationAutosaveElsewhere, &error));
        const auto again = KXProject::initWithPath(package, &error);
        require(again && again->canvasCount() == pages);
        for (std::int64_t i = 0; i < pages; ++i)
            require(again->canvasAtIndex(i)->graphCount() == project.canvasAtIndex(i)->graphCount());
    }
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
