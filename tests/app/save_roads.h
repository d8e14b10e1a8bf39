// Generated roads of a person's work with pictures, seeded and repeatable: a project is opened in its window,
// given pages of every kind of object with pictures from the home folder, from the package's "Data", from the
// application's resources and missing ones, and then taken along random steps driven through the window's
// commands and the document framework: fills hidden and shown, pictures, frames and masks changed, the same
// file inserted again, files deleted, put back or spoilt, Save, Save As (into a new folder and over another
// package), Save To, autosave, close and open again, a user template and a project made from it, a page
// duplicated, undo and redo.
//
// After every save the written package (or template) is opened again on its own, with every file the opening
// opens below the run's folder recorded (opened_files.h), and the checks run: the standard ones
// (save_roads_checks.cpp) say that the archive names for every picture a file of the package's own "Data", a
// reference or a picture the save listed as not stored (and that it listed none it could store); that the
// opening draws each page as the save left it (within 3 levels), unless the page names a picture the save
// wrote from the one it held; and that the opening opened no file of the run's folder outside the package, the
// reference folders, the project's lock and an autosaved copy's record.
//
// Other tests plug in: Options::steps adds steps to the standard ones (or replaces them), Options::checks adds
// checks that run after every save and after every step, each with the Road to act on and to read.
#pragma once

#include "document/project.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

class KXCanvas;
class KXDocument;
class KXMainWindow;

namespace kxroads {

// The folders and files of a run, all inside its folder.
struct World {
    QString root;
    QString home;      // $HOME: the person's pictures, frames and masks
    QString projects;  // where the roads save their packages
    QString other;     // a package of another project, holding files named as the person's pictures
    QString backup;    // the bytes of each file a step deleted or spoilt, to put back
    QStringList pictures;         // of the home folder: some share their names, in different folders
    QStringList frames;           // single-image frames of the home folder, with their mask or margins files
    QStringList masks;            // masks of the home folder
    QStringList resourceFrames;   // single-image frames of the application's resources
    QStringList resourceMasks;    // masks of the application's resources
    QStringList clipart;          // clip-art of the application's resources
    QStringList spoilable;        // the files a step may delete or spoil (the person's pictures, frames, masks)
};

enum class SaveKind { Save, SaveAs, SaveAsOverOther, SaveTo, SaveToOverOther, Autosave, Template };
const char* saveKindName(SaveKind kind);

// What a save wrote and said.
struct SaveRecord {
    SaveKind kind = SaveKind::Save;
    QString package;                          // the package or template folder written
    std::vector<KXPhotoNotStored> notStored;  // what the save listed as not stored
    std::vector<QImage> pages;                // the project's pages as the save left them, drawn
    std::vector<QStringList> pagePictures;    // the picture paths each page named then
    int filesGeneration = 0;                  // Road::filesGeneration() at the save
};

// An opening of a package or template on its own, after a save or in the document.
struct OpenRecord {
    QString package;
    QStringList opened;                   // the files opened below the run's folder
    std::shared_ptr<KXProject> project;   // the project read
    std::vector<QImage> pages;            // its pages drawn
};

class Road;

// A step a road may take, picked at random by its weight. Returns a failure, or an empty string.
struct Step {
    QString name;
    int weight = 1;
    std::function<QString(Road&)> run;
};

// Checks run during the roads; each returns a failure, or an empty string.
struct Checks {
    QString name;
    // After every save, with the written package opened again on its own.
    std::function<QString(Road&, const SaveRecord&, const OpenRecord&)> afterSave;
    // After the document opened a package again in its window.
    std::function<QString(Road&, const OpenRecord&)> afterDocumentOpen;
    // After every step.
    std::function<QString(Road&, const QString& step)> afterStep;
};

struct Options {
    std::uint32_t seed = 1;
    int roads = 3;
    // The number of the first road: every road is seeded from the seed and its number, so a road of a longer
    // run is run again on its own with its number here and one road.
    int firstRoad = 1;
    int stepsPerRoad = 20;
    // An existing, empty folder the run may fill.
    QString folder;
    // Whether the standard steps and checks run; those of the options run besides.
    bool standardSteps = true;
    bool standardChecks = true;
    std::vector<Step> steps;
    std::vector<Checks> checks;
    // KX_ROADS_TRACE prints every step as it runs.
    bool trace = false;
};

struct Result {
    bool passed = false;
    QString failure;  // road, step and what failed
    int roads = 0;
    int steps = 0;
    int saves = 0;
    int openings = 0;
    std::map<QString, int> stepsTaken;  // by name
};

// Runs the roads in the running QApplication.
Result runRoads(const Options& options);

// The state of one road, for the steps and checks.
class Road {
public:
    virtual ~Road() = default;
    virtual const World& world() const = 0;
    virtual std::mt19937& random() = 0;
    int randomInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random()); }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[std::size_t(randomInt(0, int(items.size()) - 1))];
    }
    QString pick(const QStringList& items) { return items.value(randomInt(0, int(items.size()) - 1)); }

    virtual KXDocument* document() const = 0;
    virtual KXMainWindow* window() const = 0;
    KXProject* project() const;
    KXCanvas* page() const;
    // The file the document belongs to; empty while it is untitled.
    virtual QString documentFile() const = 0;

    // Lets the event loop run what is queued, and waits for the pictures decoded in the background.
    virtual void settle() = 0;
    // A save of the kind through the window or the document framework, and every check after it.
    virtual QString save(SaveKind kind) = 0;
    // Closes the document (saving it first when it has changes) and opens its file again in a new window,
    // with the checks after a document's opening.
    virtual QString closeAndOpen() = 0;
    // Opens a package or template on its own, recording the files it opens, and draws its pages.
    virtual OpenRecord openOnItsOwn(const QString& package) = 0;
    // The last save of each package, by path, and the package or template the last save wrote.
    virtual const SaveRecord* lastSaveOf(const QString& package) const = 0;
    virtual QString lastSaved() const = 0;
    // Counts the steps that changed files on the disk (deleted, spoilt, put back): an opening draws the save's
    // pages only while no file changed since.
    virtual void noteFilesChanged() = 0;
    virtual int filesGeneration() const = 0;
};

// The pages of a project drawn by the page output into a small box.
std::vector<QImage> drawPages(KXProject& project);
// The picture paths each page of a project names (photos, masks, frames, the own images of fills).
std::vector<QStringList> picturesOfPages(KXProject& project);

// The standard steps and checks (save_roads.cpp, save_roads_checks.cpp).
std::vector<Step> standardSteps();
std::vector<Checks> standardChecks();

}  // namespace kxroads
