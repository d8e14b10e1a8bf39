/*
 * Tests the path, file and folder helpers on real files that each test lays out in its own
 * temporary folder through Tree. Listings are compared as sets because the file system chooses
 * their order; only the test that checks a folder comes before its contents relies on order.
 * Symbolic links are made directly to cover two cases: dangling links, which do not count as
 * existing files, and links to folders, which test as folders but are never entered when listing
 * recursively. A dangling link's name still counts as taken when choosing a new file name.
 */
#include "images/file_utilities.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A temporary folder with helpers to lay out files and folders by relative path.
class Tree {
public:
    // QTemporaryDir creates the folder when constructed; a failure here is reported without
    // stopping the test.
    Tree() { EXPECT_TRUE(m_dir.isValid()); }
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    // Creates any missing parent folders first, so nested paths such as "sub/inner.txt" work. The
    // one-byte default content means files are not empty.
    QString file(const QString& relative, const QByteArray& content = "x") const {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(p);
        f.write(content);
        return p;
    }
    QString folder(const QString& relative) const {
        const QString p = path(relative);
        EXPECT_TRUE(QDir().mkpath(p));
        return p;
    }
    // The target is stored exactly as given and need not exist, which is how the dangling links
    // below are made.
    QString link(const QString& target, const QString& relative) const {
        const QString p = path(relative);
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(p).constData()), 0);
        return p;
    }

private:
    // QTemporaryDir removes the folder and everything in it when the Tree is destroyed.
    QTemporaryDir m_dir;
};

// Listings come in enumeration order, which the file system chooses; compare them as sets.
QSet<QString> asSet(const QStringList& list) {
    // Duplicates would collapse into one entry in the set, so the list's length is checked against
    // the set's size first.
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), list.size()) << "duplicates in listing";
    return QSet<QString>(list.begin(), list.end());
}

// A leading dot does not begin an extension. A trailing slash is ignored, a dot in a folder name
// is not the file's extension, a trailing dot gives an empty extension that is still removed, and
// "/" is its own last component.
TEST(PathPieces, ExtensionAndLastComponent) {
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
    };
    const Case cases[] = {
        {"/a/b/photo.JPG", "photo.JPG", "JPG", "/a/b/photo"},
        {"/a/b/archive.tar.gz", "archive.tar.gz", "gz", "/a/b/archive.tar"},
        {"/a/b/.hidden", ".hidden", "", "/a/b/.hidden"},
        {"/a/b/.hidden.png", ".hidden.png", "png", "/a/b/.hidden"},
        {"/a/b/folder.png/", "folder.png", "png", "/a/b/folder"},
        {"/a/b.c/name", "name", "", "/a/b.c/name"},
        {"name.", "name.", "", "name"},
        {"/", "/", "", "/"},
    };
    for (const auto& c : cases) {
        const QString p = QString::fromUtf8(c.path);
        EXPECT_EQ(lastPathComponent(p), QString::fromUtf8(c.last)) << c.path;
        EXPECT_EQ(pathExtension(p), QString::fromUtf8(c.extension)) << c.path;
        EXPECT_EQ(deletingPathExtension(p), QString::fromUtf8(c.withoutExtension)) << c.path;
    }
}

// fileExists follows links, so a dangling link does not exist; isDirectory also follows links, so
// a link to a folder is a folder.
TEST(FileTests, ExistenceAndFolders) {
    Tree t;
    const QString file = t.file(QStringLiteral("a.txt"));
    const QString folder = t.folder(QStringLiteral("sub"));
    const QString dangling = t.link(t.path(QStringLiteral("gone")), QStringLiteral("dangling"));
    const QString folderLink = t.link(folder, QStringLiteral("sublink"));
    EXPECT_TRUE(fileExists(file));
    EXPECT_TRUE(fileExists(folder));
    EXPECT_FALSE(fileExists(dangling));
    EXPECT_FALSE(fileExists(QString()));
    EXPECT_FALSE(fileExists(t.path(QStringLiteral("missing"))));
    EXPECT_TRUE(isDirectory(folder));
    EXPECT_TRUE(isDirectory(folderLink));
    EXPECT_FALSE(isDirectory(file));
    EXPECT_FALSE(isDirectory(QString()));
}

// A missing path, a plain file and the empty string all count as empty. A single hidden file makes
// a folder non-empty.
TEST(FileTests, EmptyFolder) {
    Tree t;
    EXPECT_TRUE(isEmptyFolder(t.folder(QStringLiteral("empty"))));
    EXPECT_TRUE(isEmptyFolder(t.path(QStringLiteral("missing"))));
    EXPECT_TRUE(isEmptyFolder(t.file(QStringLiteral("plain.txt"))));
    EXPECT_TRUE(isEmptyFolder(QString()));
    t.file(QStringLiteral("hiddenOnly/.secret"));
    EXPECT_FALSE(isEmptyFolder(t.path(QStringLiteral("hiddenOnly"))));
    t.folder(QStringLiteral("nested/inner"));
    EXPECT_FALSE(isEmptyFolder(t.path(QStringLiteral("nested"))));
}

// The extension is matched case-insensitively (JPG gives public.jpeg), and an unknown one gives
// "dyn." followed by the extension. A file without an extension, a folder, a missing path or an
// empty path gives a null string.
TEST(FileTests, TypeIdentifierOfFile) {
    Tree t;
    EXPECT_EQ(typeIdentifierOfFile(t.file(QStringLiteral("p.JPG"))), QStringLiteral("public.jpeg"));
    EXPECT_EQ(typeIdentifierOfFile(t.file(QStringLiteral("d.pdf"))), QStringLiteral("com.adobe.pdf"));
    EXPECT_EQ(typeIdentifierOfFile(t.file(QStringLiteral("x.zzq"))), QStringLiteral("dyn.zzq"));
    EXPECT_TRUE(typeIdentifierOfFile(t.file(QStringLiteral("README"))).isNull());
    EXPECT_TRUE(typeIdentifierOfFile(t.folder(QStringLiteral("folder.png"))).isNull());
    EXPECT_TRUE(typeIdentifierOfFile(t.path(QStringLiteral("missing.png"))).isNull());
    EXPECT_TRUE(typeIdentifierOfFile(QString()).isNull());
}

// Extension matching ignores case both ways. A folder named x.png is listed, hidden entries are
// skipped, and recursion enters x.png but never the hidden .secret.
TEST(Listings, FilesInFolderByExtension) {
    Tree t;
    const QString aPNG = t.file(QStringLiteral("a.PNG"));
    const QString bPng = t.file(QStringLiteral("b.png"));
    t.file(QStringLiteral("c.jpg"));
    const QString folderPng = t.folder(QStringLiteral("x.png"));
    t.file(QStringLiteral(".hidden.png"));
    const QString deep = t.file(QStringLiteral("x.png/deep.png"));
    t.file(QStringLiteral(".secret/inside.png"));

    EXPECT_EQ(asSet(filesInFolder(t.root(), QStringLiteral("png"), false)), (QSet<QString>{aPNG, bPng, folderPng}));
    EXPECT_EQ(asSet(filesInFolder(t.root(), QStringLiteral("PNG"), true)),
              (QSet<QString>{aPNG, bPng, folderPng, deep}));
}

// "*" matches folders and files without extensions but still skips the dotfile.
TEST(Listings, FilesInFolderEverythingTopLevelOrDeep) {
    Tree t;
    const QString a = t.file(QStringLiteral("a"));
    const QString sub = t.folder(QStringLiteral("sub"));
    const QString inner = t.file(QStringLiteral("sub/inner.txt"));
    t.file(QStringLiteral(".dot"));
    EXPECT_EQ(asSet(filesInFolder(t.root(), QStringLiteral("*"), false)), (QSet<QString>{a, sub}));
    EXPECT_EQ(asSet(filesInFolder(t.root(), QStringLiteral("*"), true)), (QSet<QString>{a, sub, inner}));
    // A folder is listed before its contents.
    const QStringList deep = filesInFolder(t.root(), QStringLiteral("*"), true);
    EXPECT_LT(deep.indexOf(sub), deep.indexOf(inner));
}

TEST(Listings, MissingFolderOrFileGivesEmptyLists) {
    Tree t;
    const QString file = t.file(QStringLiteral("f.png"));
    for (const QString& folder : {t.path(QStringLiteral("missing")), file, QString()}) {
        EXPECT_TRUE(filesInFolder(folder, QStringLiteral("*"), true).isEmpty());
        EXPECT_TRUE(subfoldersInFolder(folder, true).isEmpty());
        EXPECT_TRUE(imageFilesInFolder(folder).isEmpty());
    }
}

// root/sub/loop points back at root, so following it would recurse forever; root/away leads out of
// the tree. The links themselves are listed, but escaped.png, reached only through away, is not.
TEST(Listings, RecursionNeverFollowsLinksToFolders) {
    Tree t;
    const QString outside = t.folder(QStringLiteral("outside"));
    t.file(QStringLiteral("outside/escaped.png"));
    const QString root = t.folder(QStringLiteral("root"));
    const QString sub = t.folder(QStringLiteral("root/sub"));
    const QString loop = t.link(root, QStringLiteral("root/sub/loop"));
    const QString away = t.link(outside, QStringLiteral("root/away"));
    const QString kept = t.file(QStringLiteral("root/sub/kept.png"));

    EXPECT_EQ(asSet(filesInFolder(root, QStringLiteral("*"), true)), (QSet<QString>{sub, loop, away, kept}));
    // The links are folders when tested, so they are listed as subfolders, but never entered.
    EXPECT_EQ(asSet(subfoldersInFolder(root, true)), (QSet<QString>{sub, loop, away}));
    EXPECT_EQ(asSet(imageFilesInFolder(root)), (QSet<QString>{kept}));
}

// Hidden folders and everything under them are skipped, and files are never listed as subfolders.
TEST(Listings, SubfoldersSkipHiddenAndFiles) {
    Tree t;
    const QString a = t.folder(QStringLiteral("a"));
    const QString ab = t.folder(QStringLiteral("a/b"));
    t.folder(QStringLiteral(".hidden/c"));
    t.file(QStringLiteral("a/file.txt"));
    EXPECT_EQ(asSet(subfoldersInFolder(t.root(), false)), (QSet<QString>{a}));
    EXPECT_EQ(asSet(subfoldersInFolder(t.root(), true)), (QSet<QString>{a, ab}));
}

// Unlike filesInFolder, this listing includes hidden files and files inside hidden folders. It
// matches TIF in any case and the jpng extension, and skips a folder whose name ends in .png.
TEST(Listings, ImageFilesInFolderIncludeHiddenOnesAndSkipFolders) {
    Tree t;
    const QString top = t.file(QStringLiteral("top.jpg"));
    const QString hidden = t.file(QStringLiteral(".hidden.png"));
    const QString inHidden = t.file(QStringLiteral(".cache/thumb.gif"));
    const QString deep = t.file(QStringLiteral("a/b/c/deep.TIF"));
    const QString jpng = t.file(QStringLiteral("a/pic.jpng"));
    t.folder(QStringLiteral("a/folder.png"));
    t.file(QStringLiteral("notes.txt"));
    t.file(QStringLiteral("noextension"));
    EXPECT_EQ(asSet(imageFilesInFolder(t.root())), (QSet<QString>{top, hidden, inHidden, deep, jpng}));
}

// The first extension in the given order that exists wins: jpng is missing and jpg exists, so jpg
// is returned even though png exists too. No match, no extensions, or an empty base gives a null
// string.
TEST(Lookups, FirstExistingPathWithExtensions) {
    Tree t;
    t.file(QStringLiteral("frame.png"));
    t.file(QStringLiteral("frame.jpg"));
    const QString base = t.path(QStringLiteral("frame"));
    const QStringList order{QStringLiteral("jpng"), QStringLiteral("jpg"), QStringLiteral("png")};
    EXPECT_EQ(firstExistingPathWithExtensions(base, order), base + QStringLiteral(".jpg"));
    EXPECT_TRUE(firstExistingPathWithExtensions(base, {QStringLiteral("gif")}).isNull());
    EXPECT_TRUE(firstExistingPathWithExtensions(base, {}).isNull());
    EXPECT_TRUE(firstExistingPathWithExtensions(QString(), order).isNull());
}

// Matching ignores case. Without recursion, sub is not searched, and hidden folders are never
// searched even with recursion.
TEST(Lookups, FindFileInFolderIgnoresCaseAndHiddenEntries) {
    Tree t;
    const QString top = t.file(QStringLiteral("Card.PNG"));
    const QString deep = t.file(QStringLiteral("sub/Inner.Jpg"));
    t.file(QStringLiteral(".private/secret.png"));
    EXPECT_EQ(findFileInFolder(QStringLiteral("card.png"), t.root(), false), top);
    EXPECT_TRUE(findFileInFolder(QStringLiteral("inner.jpg"), t.root(), false).isNull());
    EXPECT_EQ(findFileInFolder(QStringLiteral("INNER.JPG"), t.root(), true), deep);
    EXPECT_TRUE(findFileInFolder(QStringLiteral("secret.png"), t.root(), true).isNull());
    EXPECT_TRUE(findFileInFolder(QStringLiteral("missing"), t.root(), true).isNull());
    EXPECT_TRUE(findFileInFolder(QString(), t.root(), true).isNull());
}

// A counter is added only once the plain name is taken. Page_001 as a file and Page_002 as a
// folder both count as taken, giving Page_003. A trailing slash on the folder is not doubled in
// the result.
TEST(Lookups, UniqueFilePathCountsWithThreeDigits) {
    Tree t;
    const QString folder = t.root();
    EXPECT_EQ(uniqueFilePath(folder, QStringLiteral("Page"), QStringLiteral("jpg")), folder + "/Page.jpg");
    t.file(QStringLiteral("Page.jpg"));
    EXPECT_EQ(uniqueFilePath(folder, QStringLiteral("Page"), QStringLiteral("jpg")), folder + "/Page_001.jpg");
    t.file(QStringLiteral("Page_001.jpg"));
    t.folder(QStringLiteral("Page_002.jpg"));
    EXPECT_EQ(uniqueFilePath(folder, QStringLiteral("Page"), QStringLiteral("jpg")), folder + "/Page_003.jpg");
    EXPECT_EQ(uniqueFilePath(folder + "/", QStringLiteral("Other"), QStringLiteral("png")), folder + "/Other.png");
    EXPECT_TRUE(uniqueFilePath(QString(), QStringLiteral("Page"), QStringLiteral("jpg")).isNull());
}

// After Page_999 the counter grows to four digits, giving P_1000, rather than wrapping or
// stopping.
TEST(Lookups, UniqueFilePathPassesFourDigitsAndSkipsDanglingLinks) {
    Tree t;
    t.file(QStringLiteral("P.png"));
    for (int i = 1; i <= 999; ++i)
        t.file(QStringLiteral("P_%1.png").arg(i, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(uniqueFilePath(t.root(), QStringLiteral("P"), QStringLiteral("png")), t.path(QStringLiteral("P_1000.png")));

    // Writing to a dangling link's name would create its target elsewhere: the name counts as taken.
    t.link(t.path(QStringLiteral("elsewhere.png")), QStringLiteral("L.png"));
    EXPECT_EQ(uniqueFilePath(t.root(), QStringLiteral("L"), QStringLiteral("png")), t.path(QStringLiteral("L_001.png")));
}

}  // namespace
