// How the file dialogs show project and template packages. A package is a folder on disk, which a file
// dialog would list as a "Folder" with a folder's icon; these dialogs list it as the document it is: the
// project's type name and a document icon.
#pragma once

#include <QFileIconProvider>
#include <QStringList>

// The package extensions of projects and templates: "vrtp3", "vrtplite3", "vrtpkg", "vrtplite", "vrtp".
const QStringList& openableProjectExtensions();
// The package a chosen path stands for: itself when it is a package folder, its folder for the "info.xml" of a
// package; empty otherwise.
QString openablePackageForPath(const QString& path);

// Shows package folders as documents: the project's icon (a file's icon where the desktop has none) and the
// kind "project".
class KXPackageIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
};

// The one provider the file dialogs share. It is never deleted: a dialog's file system model asks it from a
// worker thread, which may still run while the dialog is being destroyed.
KXPackageIconProvider* packageIconProvider();
