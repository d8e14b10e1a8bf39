// The standard steps of the save roads (save_roads.h): what a person does with pictures, through the window's
// commands, its inspectors and the canvas's drops, and to the files on the disk meanwhile.
#include "save_roads.h"

#include "app/main_window.h"
#include "app/page_commands.h"
#include "canvas/canvas_drop.h"
#include "canvas/canvas_view.h"
#include "document/document.h"
#include "images/image_file_types.h"
#include "inspectors/fill_section.h"
#include "inspectors/graph_view_controller.h"
#include "inspectors/property_view_controller.h"
#include "inspectors/setting_view_controller.h"
#include "inspectors/style_values.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/photo.h"
#include "model/shape.h"
#include "page_layers/shape_layer.h"
#include "support/event_wait.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace kxroads {

namespace steps {

using namespace kx::inspectors;

// Whether the file holds a picture the program reads now (a deleted or spoilt one does not).
bool readable(const QString& path) {
    // canRead looks only at the file's header, so the full read is needed as well: a spoilt file
    // keeps its name and is still a file, but its first bytes are text, so it fails here just as a
    // deleted one fails isFile.
    QImageReader reader(path);
    return QFileInfo(path).isFile() && reader.canRead() && !reader.read().isNull();
}

// Keeps the order of the given paths and any duplicates; a path named twice stays twice, which
// doubles its chance when a step picks from the list.
QStringList readableOf(const QStringList& paths) {
    QStringList found;
    for (const QString& path : paths)
        if (readable(path))
            found << path;
    return found;
}

// The pictures of the document's own package.
QStringList dataFiles(const Road& road) {
    // An empty document file means the project belongs to no package yet (as after opening a
    // template), so there is no "Data" to look in.
    const QString file = road.documentFile();
    if (file.isEmpty())
        return {};
    QStringList files;
    // Only files lying directly in "Data" are listed; whether each still holds a picture is left
    // to the caller.
    for (const QFileInfo& entry : QDir(file + QStringLiteral("/Data")).entryInfoList(QDir::Files))
        if (isSupportedImageFile(entry.filePath()))
            files << entry.filePath();
    return files;
}

// The pictures a step may give an object: the person's, the package's own and the application's clip-art.
QStringList pictures(Road& road) {
    // A picture of the package that is also in the person's list appears twice and is picked more
    // often; readableOf drops whatever was deleted or spoilt since.
    return readableOf(road.world().pictures + dataFiles(road) + road.world().clipart);
}

// Locked objects are skipped so that no step acts on something a person could not change; with no
// page shown the list is empty.
std::vector<std::shared_ptr<KXGraph>> graphsWhere(Road& road, const std::function<bool(KXGraph&)>& test) {
    std::vector<std::shared_ptr<KXGraph>> found;
    if (KXCanvas* page = road.page())
        for (const auto& graph : page->graphs())
            if (!graph->isLocked() && test(*graph))
                found.push_back(graph);
    return found;
}

std::vector<std::shared_ptr<KXGraph>> photos(Road& road) {
    return graphsWhere(road, [](KXGraph& graph) { return graph.graphType() == KXGraphTypePhoto; });
}

std::vector<std::shared_ptr<KXGraph>> filled(Road& road) {
    // Lines are left out although they have a background.
    return graphsWhere(road, [](KXGraph& graph) { return graph.background() && graph.graphType() != KXGraphTypeLine; });
}

// The canvas's drop of a file on a photo: its picture, mask or frame replaced.
QString drop(Road& road, const QString& path, const std::shared_ptr<KXGraph>& graph, int resourceType) {
    // Only an object drawn by a shape layer can take a drop; the window's preview then replaces
    // the picture, mask or frame by `resourceType`.
    auto* layer = dynamic_cast<KXShapeLayer*>(graph->render());
    if (!layer)
        return QStringLiteral("the photo has no layer");
    // A refused drop fails the road rather than being skipped.
    if (!road.window()->preview()->replacePhotoWithPath(path, layer, resourceType))
        return QStringLiteral("the drop of %1 was refused").arg(path);
    return {};
}

// The style inspector's fill section, showing the object.
KXFillSection* fillSectionOf(Road& road, const std::shared_ptr<KXGraph>& graph) {
    // The inspector is loaded with the object first, so the fill section it returns acts on that
    // object and not on the last one shown.
    KXGraphViewController* inspector = road.window()->settingVC()->propertyVC()->graphVC();
    if (!inspector)
        return nullptr;
    inspector->updateUIWithGraph(graph);
    return inspector->fillView();
}

void chooseFill(KXFillSection& section, int item) {
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run the
    // section's handler as a person's choice would.
    section.pubFillType()->setCurrentIndex(item);
    emit section.pubFillType()->activated(item);
}

// Fill > Image Fill, then the picture chosen.
QString fillWithPicture(Road& road, const std::shared_ptr<KXGraph>& graph, const QString& picture) {
    KXFillSection* section = fillSectionOf(road, graph);
    if (!section)
        return QStringLiteral("no fill section");
    // The fill type becomes an image first; the custom picture is then chosen within that type.
    chooseFill(*section, FillImage);
    section->chooseCustomFillImage(picture);
    return {};
}

QString insertPicture(Road& road, const QString& path) {
    if (!road.window()->addImageWithPath(path))
        return QStringLiteral("the picture %1 was refused").arg(path);
    return {};
}

// The pages a road starts from: photos of the person's pictures (two of one name), clip-art, a shape whose
// fill shows a picture, a text whose fill keeps one hidden, a calendar with a picture fill, photos with a
// mask and frames of the home folder and of the resources, a group, a page background of the person's, and
// a second page. The project is then saved, so that pictures of its own "Data" exist.
QString buildPages(Road& road) {
    const World& world = road.world();
    KXMainWindow& window = *road.window();
    // QStringList::value gives an empty path where the world holds fewer pictures, so with two
    // pictures the third insertion is refused and the build fails there.
    for (const QString& picture : {world.pictures.value(0), world.pictures.value(1), world.clipart.value(0)})
        if (QString failure = insertPicture(road, picture); !failure.isEmpty())
            return failure;
    // One of the window's shapes, picked at random from the road's numbers, and the picture fill
    // goes to it as the newest object.
    window.chooseShapeAtIndex(road.randomInt(0, 10));
    if (QString failure = fillWithPicture(road, road.page()->graphs().back(), world.pictures.value(2)); !failure.isEmpty())
        return failure;
    window.addTextAction();
    if (QString failure = fillWithPicture(road, road.page()->graphs().back(), world.pictures.value(3)); !failure.isEmpty())
        return failure;
    // The text's fill is switched off after it took picture 3, so the path stays in the fill while
    // nothing shows it.
    chooseFill(*fillSectionOf(road, road.page()->graphs().back()), FillNone);
    window.addCalendarAction();
    if (QString failure = fillWithPicture(road, road.page()->graphs().back(), world.pictures.value(4)); !failure.isEmpty())
        return failure;
    // graphs[0] and graphs[1] are the first two inserted photos, and graphs[2] the clip-art, by
    // the order of the insertions above.
    const auto& graphs = road.page()->graphs();
    if (QString failure = drop(road, world.masks.value(0), graphs[0], KXResourceTypeMask); !failure.isEmpty())
        return failure;
    if (QString failure = drop(road, world.frames.value(0), graphs[1], KXResourceTypeFrame); !failure.isEmpty())
        return failure;
    // Only when the application has frames of its own: a further photo of picture 2, the newest
    // object, takes the first of them.
    if (!world.resourceFrames.isEmpty())
        if (QString failure = insertPicture(road, world.pictures.value(2)); !failure.isEmpty() ||
            !(failure = drop(road, world.resourceFrames.value(0), road.page()->graphs().back(), KXResourceTypeFrame)).isEmpty())
            return failure;
    // Everything is deselected first so the group holds exactly the first photo and the clip-art.
    road.page()->setAllGrpahsSelection(false);
    graphs[0]->setSelected(true);
    graphs[2]->setSelected(true);
    window.groupAction();
    road.settle();
    // The background is set on the model directly, not through the window's fill section.
    KXBackground* background = road.page()->background();
    background->setFillType(KXFillTypeCustomImage);
    background->setCustomImagePath(world.pictures.value(3));
    // After the duplicate a further picture is inserted, so the two pages no longer show the same
    // objects.
    window.pageCommands()->duplicatePage();
    road.settle();
    if (QString failure = insertPicture(road, world.pictures.value(4)); !failure.isEmpty())
        return failure;
    // The build ends in a save so that the package's "Data" holds pictures for the later steps to
    // pick, delete or spoil.
    return road.save(SaveKind::Save);
}

QString deleteOrSpoil(Road& road, bool spoil) {
    // Only files that still read as pictures are candidates, so one already deleted or spoilt is
    // not picked again; with none the step does nothing.
    QStringList candidates = road.world().spoilable + dataFiles(road);
    candidates = readableOf(candidates);
    if (candidates.isEmpty())
        return {};
    const QString path = road.pick(candidates);
    // Noted before the change: the drawing check after an opening compares this count with the one
    // its last save recorded and skips once they differ.
    road.noteFilesChanged();
    // Kept aside under a name of its path, to be put back.
    const QString kept = road.world().backup + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(path));
    // QFile::copy does not write over an existing file, so a copy kept from an earlier deletion of
    // the same path is removed first.
    QFile::remove(kept);
    if (!QFile::copy(path, kept))
        return QStringLiteral("cannot keep %1").arg(path);
    if (spoil) {
        QFile file(path);
        // The truncated file stays at its path under its name but holds text, so readable no
        // longer takes it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("not a picture any more\n") <= 0)
            return QStringLiteral("cannot spoil %1").arg(path);
    } else if (!QFile::remove(path)) {
        return QStringLiteral("cannot delete %1").arg(path);
    }
    return {};
}

// A file deleted or spoilt before comes back: where it was, or into the document's own package's "Data" under
// its name (where a picture waiting on that name finds it).
QString putBack(Road& road) {
    const QStringList kept = QDir(road.world().backup).entryList(QDir::Files);
    if (kept.isEmpty())
        return {};
    const QString name = road.pick(kept);
    // The kept copy is not removed, so the same file may come back more than once.
    const QString original = QUrl::fromPercentEncoding(name.toLatin1());
    road.noteFilesChanged();
    // The old place is used only when it is an absolute path that holds no readable picture now,
    // such as a spoilt file or an empty spot.
    QString target = QFileInfo(original).isAbsolute() && !readable(original) ? original : QString();
    const QString file = road.documentFile();
    // With a package, its "Data" is taken when the old place is unusable, or otherwise at random
    // by one value of the road's numbers.
    if (!file.isEmpty() && (target.isEmpty() || road.randomInt(0, 2) == 0)) {
        target = file + QStringLiteral("/Data/") + QFileInfo(original).fileName();
        // Into the package only where its picture is missing: writing over a file the package holds would
        // change one of its pictures behind the window's back, which is not putting a file back.
        if (QFileInfo::exists(target))
            return {};
    }
    // No target, or a target whose folder no longer exists, leaves the step with nothing to do
    // rather than failing.
    if (target.isEmpty() || !QFileInfo(QFileInfo(target).path()).isDir())
        return {};
    // Removes a spoilt file at the target, since the copy would not write over it.
    QFile::remove(target);
    if (!QFile::copy(road.world().backup + QLatin1Char('/') + name, target))
        return QStringLiteral("cannot put %1 back at %2").arg(original, target);
    return {};
}

// A user template of the project, and sometimes a new project from it in the window.
QString userTemplate(Road& road) {
    if (QString failure = road.save(SaveKind::Template); !failure.isEmpty())
        return failure;
    // The folder of the template just written, read before any further save replaces it.
    const QString folder = road.lastSaved();
    if (road.randomInt(0, 1) == 0)
        return {};
    // An edited project is saved first, so the window holds no unsaved change when the template
    // opens in it.
    if (road.document()->isDocumentEdited())
        if (QString failure = road.save(SaveKind::Save); !failure.isEmpty())
            return failure;
    if (!folder.endsWith(QLatin1String(".tpl")))
        return QStringLiteral("no template was saved");
    const KXProject* before = road.project();
    road.window()->templateWindowControllerOpenTemplate(nullptr, folder, 0);
    // The window counts as having opened the template once it holds a project other than the one
    // before.
    if (!kxtest::processEventsUntil([&] { return road.project() != before; }))
        return QStringLiteral("the template %1 never opened").arg(folder);
    road.settle();
    // The project made from the template must have no package of its own until it is saved.
    return road.documentFile().isEmpty() ? QString() : QStringLiteral("a project from a template belongs to a file");
}

}  // namespace steps

// A step returns an empty string when it passed or found nothing to act on, and any other string
// as its failure.
std::vector<Step> standardSteps() {
    using namespace steps;
    using namespace kx::inspectors;
    return {
        {QStringLiteral("build the pages"), 0, buildPages},
        {QStringLiteral("insert a picture"), 3,
         [](Road& road) {
             const QStringList pool = pictures(road);
             return pool.isEmpty() ? QString() : insertPicture(road, road.pick(pool));
         }},
        {QStringLiteral("give a photo another picture"), 3,
         [](Road& road) {
             const auto targets = photos(road);
             const QStringList pool = pictures(road);
             return targets.empty() || pool.isEmpty() ? QString() : drop(road, road.pick(pool), road.pick(targets), KXResourceTypePhoto);
         }},
        {QStringLiteral("give a photo a mask"), 2,
         [](Road& road) {
             const auto targets = photos(road);
             const QStringList pool = readableOf(road.world().masks + road.world().resourceMasks);
             return targets.empty() || pool.isEmpty() ? QString() : drop(road, road.pick(pool), road.pick(targets), KXResourceTypeMask);
         }},
        {QStringLiteral("give a photo a frame"), 2,
         [](Road& road) {
             const auto targets = photos(road);
             const QStringList pool = readableOf(road.world().frames + road.world().resourceFrames);
             return targets.empty() || pool.isEmpty() ? QString() : drop(road, road.pick(pool), road.pick(targets), KXResourceTypeFrame);
         }},
        {QStringLiteral("fill an object with a picture"), 2,
         [](Road& road) {
             const auto targets = filled(road);
             const QStringList pool = pictures(road);
             return targets.empty() || pool.isEmpty() ? QString() : fillWithPicture(road, road.pick(targets), road.pick(pool));
         }},
        {QStringLiteral("fill an object with a picture and hide it"), 2,
         [](Road& road) {
             const auto targets = filled(road);
             const QStringList pool = pictures(road);
             if (targets.empty() || pool.isEmpty())
                 return QString();
             const std::shared_ptr<KXGraph> target = road.pick(targets);
             if (QString failure = fillWithPicture(road, target, road.pick(pool)); !failure.isEmpty())
                 return failure;
             // Switching to no fill, a solid colour or a pattern hides the picture while the fill
             // keeps its path.
             chooseFill(*fillSectionOf(road, target), road.pick(std::vector<int>{FillNone, FillSolid, FillPattern}));
             return QString();
         }},
        {QStringLiteral("hide or show a fill"), 3,
         [](Road& road) {
             const auto targets = filled(road);
             if (targets.empty())
                 return QString();
             KXFillSection* section = fillSectionOf(road, road.pick(targets));
             if (!section)
                 return QStringLiteral("no fill section");
             chooseFill(*section, road.pick(std::vector<int>{FillNone, FillSolid, FillImage, FillPattern}));
             return QString();
         }},
        {QStringLiteral("change the page background"), 1,
         [](Road& road) {
             KXBackground* background = road.page()->background();
             const QStringList pool = pictures(road);
             // The background goes to a plain colour on one value of the random number, or
             // whenever there is no picture to show.
             if (road.randomInt(0, 1) == 0 || pool.isEmpty()) {
                 background->setFillType(KXFillTypeColor);
             } else {
                 background->setFillType(KXFillTypeCustomImage);
                 background->setCustomImagePath(road.pick(pool));
             }
             return QString();
         }},
        {QStringLiteral("delete a file"), 2, [](Road& road) { return deleteOrSpoil(road, false); }},
        {QStringLiteral("spoil a file"), 1, [](Road& road) { return deleteOrSpoil(road, true); }},
        {QStringLiteral("put a file back"), 2, putBack},
        {QStringLiteral("save"), 3, [](Road& road) { return road.save(SaveKind::Save); }},
        {QStringLiteral("save as"), 1, [](Road& road) { return road.save(SaveKind::SaveAs); }},
        {QStringLiteral("save as over another package"), 1, [](Road& road) { return road.save(SaveKind::SaveAsOverOther); }},
        {QStringLiteral("save to"), 1, [](Road& road) { return road.save(SaveKind::SaveTo); }},
        {QStringLiteral("save to over another package"), 1, [](Road& road) { return road.save(SaveKind::SaveToOverOther); }},
        {QStringLiteral("autosave"), 2, [](Road& road) { return road.save(SaveKind::Autosave); }},
        {QStringLiteral("close and open"), 2, [](Road& road) { return road.closeAndOpen(); }},
        {QStringLiteral("user template"), 1, userTemplate},
        {QStringLiteral("duplicate a page"), 1,
         [](Road& road) {
             // Pages are duplicated only while the project holds fewer than four, so the count
             // stays bounded over a long road.
             if (road.project()->canvasCount() < 4)
                 road.window()->pageCommands()->duplicatePage();
             return QString();
         }},
        {QStringLiteral("show another page"), 1,
         [](Road& road) {
             // Any page from the first to the last by its index, the shown one included.
             road.window()->switchCanvasToIndex(road.randomInt(0, int(road.project()->canvasCount()) - 1));
             return QString();
         }},
        {QStringLiteral("undo"), 2,
         [](Road& road) {
             // A few undos in a row, so a step can take back more than the last change.
             for (int i = road.randomInt(1, 4); i > 0; --i)
                 road.window()->undoAction();
             return QString();
         }},
        {QStringLiteral("redo"), 1,
         [](Road& road) {
             for (int i = road.randomInt(1, 3); i > 0; --i)
                 road.window()->redoAction();
             return QString();
         }},
    };
}

}  // namespace kxroads
