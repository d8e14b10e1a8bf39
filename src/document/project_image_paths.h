// Where the image paths a package stores may lead, and which files may be copied into a package.
//
// A package comes from anywhere (a download, a mail, another person's disk), so the paths it stores are
// checked before they are used: a stored path leads to a file inside the package (never through a
// symbolic link, never out of it by "..") or, written as an absolute path outside every package, to a
// file that is an image. A relative path is never read against the folder the program happens to run in.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

// Whether the file is an image the application reads, judged by its content: a regular file (a FIFO or a
// device is never opened for reading, so nothing waits on it) holding a picture in a bitmap format Qt's
// readers know (JPNG files start as JPEG), or a PDF (and AI), EPS or SVG drawing.
bool isImageFileByContent(const QString& path);
// The same for the file open at the descriptor (read from where the descriptor stands); `path` names it.
bool isImageFileByContent(int fd, const QString& path);

// The innermost project package or template that the path lies in: a folder on it that carries a package
// or template extension, or the folder of a "Data" folder beside an "info.xml" that holds the file. Empty
// when there is none.
QString enclosingPackage(const QString& path);
bool isInsideAnyPackage(const QString& path);

// Whether the file open for reading at the descriptor may be copied in for the path as far as links go: when
// the path lies inside a package, the open file is the very entry at the path and no symbolic link inside that
// package leads to it. A save copies a file into a package's "Data" when this holds and the open file is an
// image (isImageFileByContent); the copy is then made from the same descriptor, so a file that takes the path
// after the check is never copied in.
bool isOpenedWithoutLink(const QString& path, int fd);

// The file that an image path stored in the package at `package` stands for, or empty when it stands for
// none that may be read. `dataFolder` is the package's link-free "Data" folder, empty when it has none.
//  - A path inside the package (a relative one is taken from the package's folder) is its file when no
//    symbolic link lies on the way and it is a regular file.
//  - A path inside `referenced` (an autosaved copy's referenced package, autosaveReferencedPackage; empty
//    for none), under the same checks, is that package's file.
//  - Otherwise (a path outside, into another package, a relative path that leaves the package, a file that
//    is gone) the package's own copy in "Data" of a file of that name, when it has one. No other file
//    outside the package is read for what a package stores.
QString resolveStoredImagePath(const QString& stored, const QString& package, const QString& dataFolder,
                               const QString& referenced = {});

// What a picture path is to the folders where pictures are kept as references (referenceFolders: the
// application's resources of a kind, the installed content packs, the person's own clip-art and masks). The
// save, the opening and the search by name all ask this one question, so that what a save keeps as a
// reference is what an opening reads, and nothing else is read in those folders.
struct KXReference {
    // Kept by a save as it is, and found again where it is or by its name: an absolute path that lies, as
    // written, below one of the folders with no symbolic link among the folders on its way down (a linked
    // folder may lead anywhere: such a path is no reference, and its file is stored like any other).
    bool isReference = false;
    // The file it leads to now: the regular file at the path, where the entry there may be a link the
    // folder holds (a picture a person linked into their own folder). Empty when nothing may be read there.
    QString file;
};
KXReference referenceIn(const QString& path, const QStringList& folders);

// Whether nothing at all, not even a link, exists at an absolute path: a stored path that names nothing can
// be kept for the next save without anything being read through it.
bool nothingExistsAt(const QString& path);

// The application's resource folder of a category ("Clipart", "Mask", "Frame", "Background", "Pattern");
// empty without resources.
QString resourceCategoryFolder(const QString& category);
// Where the pictures of a category are kept as references, found again where they are or by their names
// rather than carried in a package: the application's folder of the category, the installed content packs
// and, for clip-art and masks, the person's own folder of them.
QStringList referenceFolders(const QString& category);
// The reference folders of each category, looked up once for each: finding some of them creates them, a call
// to the file system every time otherwise. One lives as long as one save or one opening.
class KXReferenceFolders {
public:
    const QStringList& of(const QString& category);

private:
    std::map<QString, QStringList> m_folders;
};
// The resource categories a fill's image is looked for in, the one its stored path names first: the pattern
// fills of objects and texts take their images from the patterns, page backgrounds from the backgrounds.
QStringList fillImageCategories(const QString& stored);
// The resource image that a fill's stored image path (a background or a pattern, never carried in a
// package) stands for: where it is among the reference folders of its categories (`folders` gives them),
// else found by its name through `byName` (name, category); empty when it is found nowhere. Nothing else is
// read for it.
QString resolveFillResourceImage(const QString& stored, const std::function<const QStringList&(const QString&)>& folders,
                                 const std::function<QString(const QString&, const QString&)>& byName);
