// The names of the files in a package's "Data" folder, for the reading of a package and for its save alike.
//
// A package finds the file of an image again by the file's name alone: an image path whose own file cannot be
// read (a copied or moved package, a photo whose file went missing and is put back) is looked for in "Data"
// under the path's file name. So a path that a package keeps without a file waits on that name: the load
// leaves it waiting there, and a save keeps the name free for it, so that no other picture takes its place.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <set>

// The name in "Data" under which the file of an image path is kept and found again: the path's file name.
// Empty when the path gives no name of one file ("", ".", "..", a name holding a NUL).
QString dataNameOf(const QString& path);
// That name's place in the "Data" folder; empty without a folder or a name.
QString dataPlaceOf(const QString& path, const QString& dataFolder);
// The name of the same base as `name` with another extension: the file a frame of that name finds beside it.
QString companionName(const QString& name, const QString& extension);

// The names a save gives out in the "Data" folder it writes: each once. The names that files of the old
// "Data" keep and that images without a file wait on are taken first, as they are; every other file is given
// the first free name after them.
class KXDataNames {
public:
    // `isFreeOnDisk` says whether nothing takes the name in the folder being written.
    explicit KXDataNames(std::function<bool(const QString& name)> isFreeOnDisk);

    bool isTaken(const QString& name) const;
    // Takes the name as it is.
    void take(const QString& name);
    // The name when it is free, else the first free one of its base with "_1", "_2", ... before its
    // extension (photo.jpg, photo_1.jpg, photo_2.jpg); taken. With `companions` (extensions), the names of
    // the same base with those extensions must be free as well, and are taken with it: a frame finds its
    // mask and margins files by its own name.
    QString takeFree(const QString& wanted, const QStringList& companions = {});


private:
    std::function<bool(const QString&)> m_isFreeOnDisk;
    std::set<QString> m_taken;
};
