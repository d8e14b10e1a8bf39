// Who may open a package across a save: the new package takes the owner, group, permissions, ACLs and
// extended attributes of the old one, entry by entry, and a package the person made read-only is not replaced.
#pragma once

#include <QString>

namespace kx {

// Whether the package (or whatever is at its path) may not be replaced: the entry itself or its "info.xml"
// has no write permission for anyone, or this process may not write it. False when nothing is there.
bool isReadOnlyPackage(const QString& package);

// Whether a new folder that this process makes can be given the owner and group of every entry of the
// package (symbolic links aside): always for root, otherwise only when every entry belongs to this user and
// to a group of theirs. True when there is no package folder.
bool mayRebuildPackage(const QString& package);

// Gives every entry of the new package the attributes of the old package's entry at the same place; a file
// the old package did not have takes those of the old "info.xml", a folder those of the old package folder.
// The new package folder itself takes the old one's when `withRoot`. Owners and groups go as far as this
// process may give them (see applyFileAttributes). Symbolic links are left alone. Nothing changes when there
// is no old package folder.
bool keepPackageAttributes(const QString& oldPackage, const QString& newPackage, bool withRoot, QString* error);

}  // namespace kx
