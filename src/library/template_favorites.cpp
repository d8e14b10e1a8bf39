/*
 * Keeps the user's favourite template folders as an array of strings under the "Favorite" key of
 * the standard user defaults. Each call reads the whole list afresh, changes its own copy and
 * writes the whole list back, so nothing is held between calls.
 */
#include "library/template_favorites.h"

#include "platform/foundation/user_defaults.h"

namespace kx::templates {

namespace {

const QString kFavorite = QStringLiteral("Favorite");

void storeFavorites(const QStringList& folders) {
    ValueArray array;
    for (const QString& folder : folders)
        array.emplace_back(folder);
    UserDefaults::standard().setValue(kFavorite, Value(std::move(array)));
}

}  // namespace

QStringList favoriteFolders() {
    QStringList folders;
    const Value stored = UserDefaults::standard().value(kFavorite);
    // Stored entries that are not strings are skipped rather than converted.
    for (const Value& value : stored.toArray())
        if (value.type() == Value::Type::String)
            folders << value.toString();
    return folders;
}

bool isFavorite(const QString& folder) {
    return !folder.isEmpty() && favoriteFolders().contains(folder);
}

void addFavorite(const QString& folder) {
    if (folder.isEmpty())
        return;
    QStringList folders = favoriteFolders();
    // No duplicate check: the same folder can be stored twice, and isFavorite still answers true
    // for it.
    folders << folder;
    storeFavorites(folders);
}

bool removeFavorite(const QString& folder, Qt::CaseSensitivity sensitivity) {
    QStringList folders = favoriteFolders();
    const qsizetype removed =
        folders.removeIf([&](const QString& entry) { return entry.compare(folder, sensitivity) == 0; });
    if (removed == 0)
        return false;
    storeFavorites(folders);
    return true;
}

bool renameFavorite(const QString& oldFolder, const QString& newFolder) {
    QStringList folders = favoriteFolders();
    // Matched case-sensitively; the new name is appended at the end of the list, not put where the
    // old one stood.
    if (!folders.contains(oldFolder))
        return false;
    folders.removeAll(oldFolder);
    folders << newFolder;
    storeFavorites(folders);
    return true;
}

}  // namespace kx::templates
