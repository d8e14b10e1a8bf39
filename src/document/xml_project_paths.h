// Files of older project packages and templates in the XML format: finding the XML file inside a
// package and the photos beside it. Every path built from a name in a file stays inside the folder
// it belongs to.
#pragma once

#include <QString>
#include <QStringList>

// The path, relative to the folder, of the first file below it whose extension, lower-cased, is
// "pwp", "vrtp", "vrtplite", "vrtp3" or "vrtplite3"; null when there is none. The entries of each
// folder are taken in name order, a sub-folder searched where it stands in that order, so the answer
// does not depend on the file system. Symbolic links are neither followed nor taken for the file, and a
// folder that is itself a link holds nothing.
QString xmlFilePathFromPath(const QString& folder);

// The folder that holds the photos of an older project whose package (or XML file) is at dataPath,
// by format version: up to 4 the sibling folder named after the package without its extension plus
// "-KX"; from 5 on "Contents/Resources" inside the package when the package is a folder with entries,
// otherwise null (the photos have no images).
QString xmlImageFolder(const QString& dataPath, int version);

// The photo file named in the XML file, inside the image folder. The name uses backslashes as
// separators; leading separators are dropped, so the name is always taken below the folder. Null when
// the folder or the name is empty, or when ".." in the name would lead out of the folder.
QString xmlImagePath(const QString& imageFolder, const QString& imageName);

// Where the pictures of an older project or of a template may lie: its photos, its custom backgrounds.
struct KXXMLPicturePlaces {
    // The folder of the photos (xmlImageFolder); empty for a template, whose photo frames stay empty.
    QString imageFolder;
    // The folders below which its pictures may lie, no symbolic link followed below any of them: a
    // project's package and image folder (beside the package up to version 4, inside it from 5 on), a
    // template's own folder.
    QStringList roots;
};
KXXMLPicturePlaces xmlPicturePlaces(const QString& dataPath, bool isTemplate, int version);

// The picture at the path when it lies below one of the places' roots with no symbolic link on the way and
// is a regular file; null otherwise.
QString xmlPictureFile(const KXXMLPicturePlaces& places, const QString& path);
// The picture of that file name in the places, where one written on another machine lies: in the image
// folder, else directly in a root; null when there is none.
QString xmlPictureByName(const KXXMLPicturePlaces& places, const QString& name);
