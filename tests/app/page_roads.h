// Generated roads a page must come through showing what it showed. A seeded generator builds a project in a
// window whose page holds every kind of object (photos with crop, mask, frame, effect and filter, clip-art, a
// text, a calendar, every shape of the shape picker, a pen path, a group of a photo and a text inside another
// group) with every setting a person can change moved away from its default, and then walks random steps:
//   roads that keep the page: save and open again, save again, Save As (and open that file), autosave and open
//   the autosave, Page > Duplicate, copy and paste into another project of the same page size;
//   edits that are undone and redone: resize, turn and flip a group with the mouse and the menu, change one
//   setting of one object.
// Before each step the page's record is taken (page_record.h: its archive's keys, the page on screen and
// for output); after a road the page it leads to must have the same keys and pictures within 3 levels; after
// an edit, undo must give back the record before it and redo the record after it.
//
// The pieces serve other harnesses: ProjectRoads walks one road on a shown project and hands back the page it
// leads to, and page_record.h compares pages.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

class KXMainWindow;

namespace kxpageroads {

enum class Step {
    // Roads that keep the page.
    SaveAndReopen, SaveAgain, SaveAs, AutosaveAndReopen, DuplicatePage, PasteIntoAnotherProject,
    // Edits, undone and redone: a drag of a handle of the first unlocked group, a drag of its turning handle,
    // Arrange > Flip of it, a change of one setting of one object, and another rectangle for the group (a
    // wider one, as a page of other proportions gives it).
    ResizeGroup, TurnGroup, FlipGroup, ChangeSetting, ReshapeGroup,
};

struct Options {
    std::uint32_t seed = 1;
    int roads = 4;   // each from a new project
    int steps = 10;  // steps of each road, drawn at random (but ReshapeGroup)
    // When not empty, each road takes these steps in order instead.
    std::vector<Step> fixedSteps;
    // What the page of each road starts with; fillWithEveryKindOfObject (rich_page.h) when not set. False with
    // *why when it could not be made.
    std::function<bool(KXMainWindow& window, std::mt19937& random, const QStringList& pictures, QString* why)> fill;
    // An existing, empty folder the run may fill (projects, pictures, settings, and the pictures of a failure).
    QString folder;
    // Told each step as it starts, when set.
    std::function<void(const QString&)> trace;
};

struct Result {
    bool passed = false;
    // The first failure: seed, road, step and what differed.
    QString failure;
    int roadsRun = 0;
    int stepsRun = 0;
    std::map<QString, int> stepsByName;
};

// Runs the roads in the running QApplication.
Result runRoads(const Options& options);

}  // namespace kxpageroads
