/*
 * Lists the rows of the template browser and, for a chosen row, builds its template items. Each
 * template is first gathered as a list of files, either a subfolder's page files or a single pack
 * file. makeTemplateItem turns each non-empty list into an item, so empty lists simply vanish. The
 * "All" row fills one shared item vector with groups in order: built-in categories with a
 * same-named pack's files, then packs not named like a category, then the user's templates. Each
 * group records its first index and count in that vector.
 */
#include "library/template_listing.h"

#include "images/file_utilities.h"
#include "library/template_favorites.h"
#include "library/template_folders.h"

#include <QDir>
#include <QFileInfo>

namespace kx::templates {

namespace {

// The pack folder named exactly like the category, if one is installed.
QString packFolderNamed(const QString& name) {
    const QString boxes = boxesFolderPath();
    if (boxes.isEmpty())
        return {};
    // Exact, case-sensitive match; the first matching folder in subfoldersInFolder's order wins.
    for (const QString& pack : subfoldersInFolder(boxes, false))
        if (lastPathComponent(pack) == name)
            return pack;
    return {};
}

// The templates of a category found in the content packs: every PDF below the pack, one entry each; else
// its JPGs below <pack>/Templates/<name>.
QStringList loadIAPTemplateWithTemplateCategory(const QString& name) {
    const QString pack = packFolderNamed(name);
    if (pack.isEmpty())
        return {};
    QStringList files = filesInFolder(pack, QStringLiteral("pdf"), true);
    // JPGs are looked for only when no PDF exists anywhere below the pack.
    if (files.isEmpty())
        files = filesInFolder(pack + QStringLiteral("/Templates/") + name, QStringLiteral("jpg"), true);
    return files;
}

std::vector<QStringList> fileListsOfSubfolders(const QString& folder) {
    std::vector<QStringList> lists;
    if (folder.isEmpty())
        return lists;
    for (const QString& sub : subfoldersInFolder(folder, false))
        lists.push_back(templateFileList(sub));
    return lists;
}

class ListingBuilder {
public:
    explicit ListingBuilder(TemplateListing& listing) : m_listing(listing) {}
    // Adds items for entries; answers how many made an item.
    int add(const std::vector<QStringList>& entries) {
        int made = 0;
        for (const QStringList& files : entries)
            if (std::optional<KXTemplateItem> item = makeTemplateItem(files)) {
                m_listing.items.push_back(std::move(*item));
                ++made;
            }
        return made;
    }
    void group(const QString& name, const std::vector<QStringList>& entries, bool evenWhenEmpty = true) {
        // The index is taken before adding, so a group covers items[first, first + count). For
        // example, a category of 3 items added after 4 earlier items gets first 4 and count 3.
        const int first = int(m_listing.items.size());
        const int count = add(entries);
        if (count > 0 || evenWhenEmpty)
            m_listing.groups.push_back({name, first, count});
    }

private:
    TemplateListing& m_listing;
};

std::vector<QStringList> oneEntryPerFile(const QStringList& files) {
    std::vector<QStringList> entries;
    for (const QString& file : files)
        entries.push_back({file});
    return entries;
}

void listAll(TemplateListing& listing, const QStringList& categories) {
    ListingBuilder builder(listing);
    const QString templates = builtInTemplatesFolder();
    for (const QString& category : categories) {
        std::vector<QStringList> entries = fileListsOfSubfolders(templates + u'/' + category);
        // The pack's files follow the category's own folders, one template per file.
        for (QStringList& entry : oneEntryPerFile(loadIAPTemplateWithTemplateCategory(category)))
            entries.push_back(std::move(entry));
        builder.group(category, entries);
    }
    if (const QString boxes = boxesFolderPath(); !boxes.isEmpty())
        for (const QString& pack : subfoldersInFolder(boxes, false)) {
            const QString name = lastPathComponent(pack);
            // Packs already shown under a category of the same name are not listed again.
            if (!categories.contains(name))
                builder.group(name, oneEntryPerFile(loadIAPTemplateWithTemplateCategory(name)));
        }
    const QString mine = userTemplateFolderPath();
    // Uses the path without creating the folder. The group is added only when the folder has
    // subfolders and at least one of them made an item.
    if (!mine.isEmpty() && !subfoldersInFolder(mine, false).isEmpty())
        builder.group(kMyTemplatesRow, fileListsOfSubfolders(mine), false);
}

}  // namespace

QStringList templateCategoryList(const QStringList& categories) {
    QStringList rows{kAllRow};
    rows << categories;
    // Every pack folder's name is appended, even one that repeats a category; the My Templates and
    // Favorites rows always come last.
    if (const QString boxes = boxesFolderPath(); !boxes.isEmpty())
        for (const QString& pack : subfoldersInFolder(boxes, false))
            rows << lastPathComponent(pack);
    rows << kMyTemplatesRow << kFavoritesRow;
    return rows;
}

TemplateListing listTemplates(const QString& row, const QStringList& categories) {
    TemplateListing listing;
    ListingBuilder builder(listing);
    if (row == kAllRow) {
        listAll(listing, categories);
    } else if (row == kFavoritesRow) {
        std::vector<QStringList> entries;
        for (const QString& folder : favoriteFolders())
            entries.push_back(templateFileList(folder));
        builder.add(entries);
    } else if (row == kMyTemplatesRow) {
        // Choosing this row creates the user's folder when it is missing.
        builder.add(fileListsOfSubfolders(userTemplateFolder()));
    } else if (categories.contains(row)) {
        std::vector<QStringList> entries = fileListsOfSubfolders(builtInTemplatesFolder() + u'/' + row);
        // A pack named like the category adds its templates after the category's own.
        if (const QString pack = packFolderNamed(row); !pack.isEmpty()) {
            // Unlike in the All row, the pack's files below "Templates" form a single entry, that
            // is, one multi-page template.
            QStringList files = filesInFolder(pack + QStringLiteral("/Templates"), QStringLiteral("pdf"), true);
            if (files.isEmpty())
                files = filesInFolder(pack + QStringLiteral("/Templates"), QStringLiteral("jpg"), true);
            entries.push_back(files);
        }
        builder.add(entries);
    } else {
        const QString boxes = boxesFolderPath();
        // The row name becomes part of a path, so names that could step outside the packs folder
        // give an empty listing.
        if (!boxes.isEmpty() && !row.isEmpty() && !row.contains(u'/') && row != QLatin1String("..") &&
            row != QLatin1String("."))
            builder.add(fileListsOfSubfolders(boxes + u'/' + row + QStringLiteral("/Templates/") + row));
    }
    return listing;
}

std::optional<KXTemplateItem> makeTemplateItem(const QStringList& files) {
    if (files.isEmpty())
        return std::nullopt;
    KXTemplateItem item;
    // Only the first file's extension decides the kind. A PDF first makes a one-file item, so
    // {"a.pdf", "b.pdf"} keeps only a.pdf; any other first file makes an image item of all the
    // files.
    if (pathExtension(files.first()).toLower() == QLatin1String("pdf"))
        item.setPath(files.first());
    else
        item.addImagePaths(files);
    // For example, ".../Card.tpl/QuickLook/Preview.pdf" maps to the folder "Card.tpl", giving the
    // name "Card".
    item.setName(deletingPathExtension(lastPathComponent(templateFolderOfFile(files.first()))));
    item.setCurrentPage(1);
    return item;
}

}  // namespace kx::templates
