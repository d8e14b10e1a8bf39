// Saving into the existing package folder, file by file, for saves that cannot build a new folder in its
// place (see PackageWrite). The package folder, and every file the save does not change, keep their owner,
// group, permissions, ACLs and extended attributes as they are.
//
// The new files are written and flushed in a hidden folder inside the package first (".saving-PID-UUID",
// locked while the save runs). They then move in with one rename each, in an order that keeps the package
// whole at every moment:
//   1. files under names the old package does not use (new images in "Data", new folders): the old
//      "info.xml" refers to none of them, so the package still reads as before;
//   2. "info.xml", in one rename: from here on the package is the new one, and everything the new
//      "info.xml" refers to is already in place and on the disk;
//   3. files that replace old ones of the same name (the Quick Look files), then the removal of what the new
//      package no longer holds inside its folders ("Data" images no page refers to any more).
// A failure before step 2 takes the files of step 1 out again, so the package is left as it was.
//
// After a crash or kill at any point, the package reads as the old project (before step 2) or the new one
// (after it). What is left over goes without anyone's help: the hidden folder inside the package (no longer
// locked) is removed by the next opening or save of the package, and files of step 1 that no "info.xml"
// refers to, or old ones step 3 did not remove, by the next save, which keeps in "Data" only what its pages
// refer to. Quick Look files a crash left old are written anew by the next save.
#pragma once

#include <QString>

#include <set>

namespace kx {

// Moves the files of `work` (a folder inside `package` that mirrors its layout) into the package in the order
// above. Files of `work` whose relative paths are in `unchanged` are the package's own files at that place
// and stay as they are. Waits for another save of the package in the same way to end first. False with
// *error when the package is left as it was; once "info.xml" is in, the save counts as done.
bool moveFilesIntoPackage(const QString& work, const QString& package, const std::set<QString>& unchanged,
                          QString* error);

}  // namespace kx
