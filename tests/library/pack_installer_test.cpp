/*
 * Tests KXInstallPack and the zip reader under it: a password-protected archive is unpacked into
 * the packs folder under a given folder name, replaces any existing folder of that name whole, and
 * on any failure leaves the packs folder byte for byte as it was, with an error that says so.
 * Archives come either from the outside zip, 7z and python tools or from ZipWriter. Outcomes are
 * judged by comparing whole folder trees captured by tree() before and after. Lower-level tests
 * call KXZipSafeEntryName, KXDecodeCodePage437 and KXPackFolderNameForURL directly. They also
 * drive KXZipArchive in its call order: UnzipOpenFile (optionally with a password), then
 * UnzipFileTo, then UnzipCloseFile, with a delegate that hears overwrite questions and errors.
 */
#include "library/pack_installer.h"
#include "library/resource_folders.h"
#include "library/template_folders.h"
#include "library/template_listing.h"
#include "library/zip_archive.h"
#include "support/full_disk.h"
#include "support/outside_tools.h"
#include "resource_fixture.h"
#include "support/run_program.h"
#include "support/zip_writer.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using kxtest::ResourceWorld;
using kxtest::ZipEntry;
using kxtest::ZipWriter;

// The same password zips and installs the good archives; the mismatch cases use other passwords on
// purpose.
const QByteArray kPassword = "Tamarisklanes57";
const QString kPack = QStringLiteral("Sea Shells");

// Parent folders are created first so callers can write deep paths in one call. The ASSERT returns
// only from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing or unreadable file reads as an empty array, so content comparisons fail instead of
// stopping the test.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat does not follow links, so a dangling link still counts as existing here, where
// QFile::exists would say no.
bool lexists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Every path below a folder (hidden ones too, links not followed) with the contents of its files.
std::map<QString, QByteArray> tree(const QString& folder) {
    // Keys are paths relative to the folder; values record what each entry is. Links are checked
    // before folders because isDir follows a link. For example, with folder "/w/boxes",
    // "/w/boxes/Sea Shells/a.txt" is stored as "Sea Shells/a.txt" with its bytes. A link becomes
    // "link:<target>" and a folder becomes "dir", so a file swapped for a link or a changed byte
    // makes two trees differ.
    std::map<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        entries[path.mid(folder.size() + 1)] =
            info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8() : info.isDir() ? "dir" : readFile(path);
    }
    return entries;
}

// A content pack in the layout the chooser and the resource panel read.
class PackInstall : public ::testing::Test {
protected:
    // The packs folder, which the chooser and the resource panel both read.
    QString boxes() const { return kx::templates::boxesFolderPath(); }
    // Scratch paths for sources and archives, kept inside the world.
    QString work(const QString& name) const { return m_world.path("work/" + name); }

    // Writes a pack folder with a template, a clip-art image and `extra` files, under work/<version>.
    QString makePackSource(const QString& version, const std::map<QString, QByteArray>& extra = {}) {
        // Returns the root, not the pack folder, so zipping from the root gives entries that begin
        // with "Sea Shells/".
        const QString root = work(version);
        const QString pack = root + u'/' + kPack;
        ResourceWorld::image(pack + "/Templates/" + kPack + "/Beach/Beach.jpg");
        ResourceWorld::image(pack + "/Clipart/" + kPack + "/shell.png");
        for (const auto& [name, bytes] : extra)
            writeFile(pack + u'/' + name, bytes);
        return root;
    }
    // `zip -P <password> -r` of the pack folder inside `root`.
    QString zipWithPassword(const QString& root, const QByteArray& password, const QString& name = "pack.zip") {
        const QString archive = work(name);
        const kxtest::ProgramResult run = kxtest::runProgram(
            "sh", {"-c", R"(cd "$1" && zip -q -P "$2" -r "$3" "$4")", "sh", root, password, archive, kPack});
        EXPECT_TRUE(run.succeeded()) << run.standardError.toStdString();
        return archive;
    }
    // Installs a first version with version.txt "one" and an old.txt the second version lacks.
    // Later checks can then tell a whole replacement from a merge, and a failure from a partial
    // write.
    QString installedV1() {
        const QString archive =
            zipWithPassword(makePackSource("v1", {{"version.txt", "one"}, {"old.txt", "old"}}), kPassword, "v1.zip");
        const KXPackInstallResult result = KXInstallPack(archive, boxes(), kPack, kPassword);
        EXPECT_TRUE(result.ok) << result.errorText.toStdString();
        return result.installedFolder;
    }

    ResourceWorld m_world;
};

TEST_F(PackInstall, RealArchiveAppearsInTheChooserAndTheResourcePanel) {
    KX_REQUIRE_TOOLS("zip");
    const QString source = makePackSource("v1");
    // A third category, Frame, so the panel check covers more than clip-art.
    ResourceWorld::image(source + u'/' + kPack + "/Frame/" + kPack + "/wood.png");
    // A fixed modification time on shell.png, checked after unpacking to show that entry times are
    // carried through.
    const QDateTime stamp(QDate(2024, 3, 9), QTime(14, 30, 12));
    {
        QFile shell(source + u'/' + kPack + "/Clipart/" + kPack + "/shell.png");
        ASSERT_TRUE(shell.open(QIODevice::ReadWrite));
        ASSERT_TRUE(shell.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const QString archive = zipWithPassword(source, kPassword);

    const KXPackInstallResult result = KXInstallPack(archive, boxes(), kPack, kPassword);
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_EQ(result.installedFolder, boxes() + u'/' + kPack);
    // Equal trees mean the same folders and the same file contents, with nothing extra such as a
    // scratch folder inside the pack.
    EXPECT_EQ(tree(result.installedFolder), tree(source + u'/' + kPack));
    // Only the pack is left in the packs folder: no scratch folder.
    EXPECT_EQ(QDir(boxes()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{kPack});
    const QString shell = result.installedFolder + "/Clipart/" + kPack + "/shell.png";
    EXPECT_EQ(QFileInfo(shell).lastModified(), stamp);

    // The chooser lists the pack as a row with its template; the resource panel offers its categories.
    EXPECT_TRUE(kx::templates::templateCategoryList({}).contains(kPack));
    const kx::templates::TemplateListing listing = kx::templates::listTemplates(kPack, {});
    ASSERT_EQ(listing.items.size(), 1u);
    // The world holds no other clip-art, so this pack's category is the only one.
    EXPECT_EQ(categoriesOfResource(KXResourceClipart), QStringList{kPack});
    EXPECT_EQ(resourcePathsInCategory(KXResourceClipart, kPack), QStringList{shell});
    EXPECT_EQ(resourcePathsInCategory(KXResourceFrame, kPack),
              QStringList{result.installedFolder + "/Frame/" + kPack + "/wood.png"});
}

TEST_F(PackInstall, ReinstallReplacesTheOldFolderWhole) {
    KX_REQUIRE_TOOLS("zip");
    const QString installed = installedV1();
    const QString archive = zipWithPassword(makePackSource("v2", {{"version.txt", "two"}}), kPassword, "v2.zip");
    const KXPackInstallResult result = KXInstallPack(archive, boxes(), kPack, kPassword);
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_EQ(readFile(installed + "/version.txt"), "two");
    // old.txt existed only in the first version; its absence shows the folder was replaced, not
    // merged.
    EXPECT_FALSE(QFile::exists(installed + "/old.txt"));
    EXPECT_EQ(QDir(boxes()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{kPack});
}

// Each way an archive can fail leaves the installed pack exactly as it was, says so, and leaves no scratch.
TEST_F(PackInstall, FailuresLeaveTheOldPackIntact) {
    KX_REQUIRE_TOOLS("zip", "7z");
    const QString installed = installedV1();
    // Snapshot of the whole packs folder, hidden entries included, so leftover scratch folders
    // would also break the comparison.
    const auto before = tree(boxes());
    // A 5000-byte version.txt makes the archive large enough that cutting it to two thirds lands
    // inside the entry data.
    const QString v2 = makePackSource("v2", {{"version.txt", QByteArray(5000, 'x')}});

    const QString wrongPassword = zipWithPassword(v2, "not-the-password", "wrong.zip");
    const QString aes = work("aes.zip");
    // 7z with -mem=AES256 writes AES-encrypted entries, which the installer must refuse with a
    // message naming AES.
    const kxtest::ProgramResult sevenZip = kxtest::runProgram(
        "sh", {"-c", R"(cd "$1" && 7z a -bd -p"$2" -mem=AES256 "$3" "$4" >/dev/null)", "sh", v2, kPassword, aes, kPack});
    ASSERT_TRUE(sevenZip.succeeded()) << sevenZip.standardError.toStdString();
    const QByteArray good = readFile(zipWithPassword(v2, kPassword, "good.zip"));
    const QString truncated = work("truncated.zip");
    // Keeps size*2/3 bytes in integer arithmetic; for example, 9000 bytes keep the first 6000.
    writeFile(truncated, good.left(good.size() * 2 / 3));
    const QString garbage = work("garbage.zip");
    writeFile(garbage, "PK\x03\x04 this is not an archive");
    // Holds only "Another Pack", so the expected "Sea Shells" folder is absent.
    ZipWriter otherFolder;
    otherFolder.add({"Another Pack/readme.txt", "hello"});
    const QString wrongFolder = work("other.zip");
    ASSERT_TRUE(otherFolder.write(wrongFolder));
    const QString unencrypted = work("plain.zip");
    ZipWriter plainWriter;
    plainWriter.add({(kPack + "/a.txt").toUtf8(), "plain"});
    ASSERT_TRUE(plainWriter.write(unencrypted));
    // A stored entry whose checksum does not match its data.
    QByteArray corrupted = readFile(unencrypted);
    // The entry name holds no "plain", so the first match is the entry's data. Changing one letter
    // keeps the size but no longer matches the stored checksum.
    corrupted[corrupted.indexOf("plain")] = 'P';
    const QString badChecksum = work("crc.zip");
    writeFile(badChecksum, corrupted);

    // Each case names a word the error text must contain, besides the shared "left as it was".
    const struct {
        const char* what;
        QString archive;
        const char* mentions;
    } cases[] = {
        {"wrong password", wrongPassword, "password"},
        {"AES from 7z", aes, "AES"},
        {"truncated", truncated, "cannot be opened"},
        {"not an archive", garbage, "cannot be opened"},
        {"missing pack folder", wrongFolder, "does not hold the folder"},
        {"bad checksum", badChecksum, "checksum"},
        {"missing archive", work("absent.zip"), "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KXPackInstallResult result = KXInstallPack(c.archive, boxes(), kPack, kPassword);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.errorText.contains(c.mentions)) << result.errorText.toStdString();
        EXPECT_TRUE(result.errorText.contains("left as it was")) << result.errorText.toStdString();
        // Nothing in the packs folder may be added, removed or changed by a failed install,
        // scratch folders included.
        EXPECT_EQ(tree(boxes()), before);
    }
    EXPECT_EQ(readFile(installed + "/version.txt"), "one");
}

// A disk that fills up while the new pack is unpacked, in any of its files, whether it says so at the write,
// at the flush or not at all: the installation fails with the reason and the installed pack stays as it was.
TEST_F(PackInstall, ADiskThatFillsUpWhileAPackUnpacksLeavesTheOldPackIntact) {
    KX_REQUIRE_TOOLS("zip");
    const QString archive = zipWithPassword(makePackSource("v2", {{"version.txt", QByteArray(9000, 'x')}}), kPassword, "v2.zip");
    // What the unpacking writes, learned from an installation with all the room it needs.
    std::vector<std::pair<QString, qint64>> plan;
    {
        const kxtest::FullDisk disk;
        ASSERT_TRUE(KXInstallPack(archive, boxes(), kPack, kPassword).ok);
        // The recorded list of written files and sizes is taken while the disk object still
        // exists, before the block ends.
        plan = disk.files();
    }
    // The pack writes at least Beach.jpg, shell.png and version.txt.
    ASSERT_GE(plan.size(), 3u);
    // Installed after the planning run, so the snapshot below holds version one, replacing the
    // second version that run put there.
    const QString installed = installedV1();
    const auto before = tree(boxes());
    struct Case {
        qint64 room;
        kxtest::FullDisk::Failure failure;
    };
    std::vector<Case> cases;
    // Each room from roomsAcrossFiles becomes a case in which the write itself reports the full
    // disk.
    for (const qint64 room : kxtest::roomsAcrossFiles(plan, 2))
        cases.push_back({room, kxtest::FullDisk::Failure::AtTheWrite});
    // Room for all but one byte, so the shortfall surfaces only at the very end, at the flush. For
    // example, a plan of 20000 bytes gives room for 19999.
    cases.push_back({kxtest::totalBytes(plan) - 1, kxtest::FullDisk::Failure::AtTheFlush});
    // Room for half, with the disk reporting nothing. The expected message then comes from the
    // installer's own check ("bytes reached the disk") rather than from the ENOSPC text.
    cases.push_back({kxtest::totalBytes(plan) / 2, kxtest::FullDisk::Failure::Silently});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room for " << c.room << " of " << kxtest::totalBytes(plan) << " bytes, the disk "
                                        << kxtest::FullDisk::name(c.failure));
        KXPackInstallResult result;
        {
            // The limited disk lasts only for this block, so the tree comparison and reads below
            // see the real disk.
            const kxtest::FullDisk disk(c.room, c.failure);
            result = KXInstallPack(archive, boxes(), kPack, kPassword);
        }
        EXPECT_FALSE(result.ok);
        // The reported reason is the system's text for ENOSPC in the current locale, except in the
        // silent case.
        EXPECT_TRUE(result.errorText.contains(c.failure == kxtest::FullDisk::Failure::Silently ? QStringLiteral("bytes reached the disk")
                                                                                              : QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << result.errorText.toStdString();
        EXPECT_TRUE(result.errorText.contains("left as it was")) << result.errorText.toStdString();
        EXPECT_EQ(tree(boxes()), before);
    }
    EXPECT_EQ(readFile(installed + "/version.txt"), "one");
}

TEST_F(PackInstall, HostileNamesWriteNothingOutsideThePacksFolder) {
    // A unique path in the system temp folder, so a file left by an earlier run cannot decide the
    // check.
    const QString absolute = QDir::tempPath() + "/kx-abs-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The names escape with parent steps in both separator styles or start from an absolute, UNC
    // or drive path. The last one climbs out after passing through a file name.
    const QByteArray names[] = {
        "../x", "../../x", "Sea Shells/../../x", "..\\x", "Sea Shells\\..\\..\\x", absolute.toUtf8(),
        "\\\\server\\share\\x", "C:\\x", "c:x", "Sea Shells/ok.txt/../../../x",
    };
    // The world's own folder: the parent of any path the world hands out.
    const QString root = QFileInfo(m_world.path("x")).path();
    // The packs folder relative to the world's folder, used to leave it and its ancestors out of
    // the snapshot.
    const QString boxesRelative = boxes().mid(root.size() + 1);
    // The world's files, apart from the packs folder and the folders holding it.
    auto world = [&] {
        auto entries = tree(root);
        std::erase_if(entries, [&](const auto& entry) {
            // Drops only the packs folder itself and the folders above it. Anything written inside
            // the packs folder still changes the snapshot.
            return boxesRelative == entry.first || boxesRelative.startsWith(entry.first + u'/');
        });
        return entries;
    };
    const QString archive = m_world.path("work/hostile.zip");
    QDir().mkpath(QFileInfo(archive).path());
    const auto before = world();
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toStdString());
        ZipWriter writer;
        writer.add({(kPack + "/fine.txt").toUtf8(), "fine"});
        // A harmless entry comes first, so the refusal must cover the whole archive: not even
        // fine.txt may be installed.
        writer.add({name, "escaped"});
        ASSERT_TRUE(writer.write(archive));
        // No password, since ZipWriter entries here are not encrypted.
        const KXPackInstallResult result = KXInstallPack(archive, boxes(), kPack, {});
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.errorText.contains("outside")) << result.errorText.toStdString();
        // Removed so the next name is written into a fresh archive.
        QFile::remove(archive);
        EXPECT_FALSE(lexists(absolute));
        EXPECT_EQ(world(), before);
        // The packs folder stays empty: a refused archive installs nothing at all.
        EXPECT_TRUE(QDir(boxes()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

// Names that are odd but harmless are kept; links and resource-fork litter are not unpacked.
TEST_F(PackInstall, SeparatorsEncodingsLinksAndMacLitter) {
    // Backslashes must act as separators, __MACOSX entries are dropped, links are not created, an
    // explicit folder entry makes a folder, and "./" and "//" are collapsed.
    ZipWriter writer;
    writer.add({"Sea Shells\\Clipart\\Shells\\c.png", "backslashes"});
    writer.add({"__MACOSX/._x", "litter"});
    writer.add({"__MACOSX/Sea Shells/._c.png", "litter"});
    writer.add({"Sea Shells/caf\x82 \x94.txt", "code page 437"});  // "café ö"
    ZipEntry utf8{"Sea Shells/na\xc3\xafve \xe2\x82\xac.txt", "utf-8"};
    utf8.flags = 0x800;
    writer.add(utf8);
    writer.add(ZipEntry::symbolicLink("Sea Shells/link", "../../../../outside"));
    writer.add(ZipEntry::symbolicLink("Sea Shells/Clipart/Shells/link.png", "/etc/passwd"));
    writer.add({"Sea Shells/Templates/", {}});
    writer.add({"Sea Shells/./deep//file.txt", "deep", true});
    const QString archive = m_world.path("odd.zip");
    ASSERT_TRUE(writer.write(archive));

    const KXPackInstallResult result = KXInstallPack(archive, boxes(), kPack, {});
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    // Paths are relative to the installed pack folder, so the "Sea Shells/" prefix is gone. There
    // are no link or __MACOSX entries.
    const std::map<QString, QByteArray> expected = {
        {"Clipart", "dir"},
        {"Clipart/Shells", "dir"},
        {"Clipart/Shells/c.png", "backslashes"},
        {QString::fromUtf8("caf\u00e9 \u00f6.txt"), "code page 437"},
        {QString::fromUtf8("na\u00efve \u20ac.txt"), "utf-8"},
        {"Templates", "dir"},
        {"deep", "dir"},
        {"deep/file.txt", "deep"},
    };
    EXPECT_EQ(tree(result.installedFolder), expected);
    EXPECT_FALSE(lexists(boxes() + "/__MACOSX"));
}

// KXZipSafeEntryName sorts a raw name into File, Folder, Skipped or Refused and gives its cleaned
// path. Refused and Skipped names carry an empty path. A trailing separator of either kind makes a
// Folder. Only a leading __MACOSX is skipped, and ".." is refused only as a whole component.
// Without the UTF-8 flag, bytes are read as code page 437.
TEST(ZipEntryNames, AreJudgedAfterDecoding) {
    using Kind = KXZipEntryName::Kind;
    const struct {
        QByteArray raw;
        bool utf8;
        Kind kind;
        QString path;
    } cases[] = {
        {"a/b.png", false, Kind::File, "a/b.png"},
        {"a\\b\\", false, Kind::Folder, "a/b"},
        {"a/./b", false, Kind::File, "a/b"},
        {"a/b\0/../../x", false, Kind::File, "a/b"},  // the name ends at the first zero byte
        {"./", false, Kind::Skipped, ""},
        {"__MACOSX/a", false, Kind::Skipped, ""},
        {"a/__MACOSX/b", false, Kind::File, "a/__MACOSX/b"},
        {"a/..b", false, Kind::File, "a/..b"},
        {"../a", false, Kind::Refused, ""},
        {"a/..", false, Kind::Refused, ""},
        {"/a", false, Kind::Refused, ""},
        {"\\a", false, Kind::Refused, ""},
        {"D:/a", false, Kind::Refused, ""},
        {"\xff\xfe", true, Kind::Refused, ""},  // not UTF-8 although flagged so
        {"\xe9t\xe9", false, Kind::File, QString::fromUtf8("\u0398t\u0398")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        const KXZipEntryName name = KXZipSafeEntryName(c.raw, c.utf8);
        EXPECT_EQ(name.kind, c.kind);
        EXPECT_EQ(name.path, c.path);
    }
    // Each byte decodes to exactly one character, so four bytes give four characters.
    EXPECT_EQ(KXDecodeCodePage437("\x80\xe1\xfe\xff"), QString::fromUtf8("\u00c7\u00df\u25a0\u00a0"));
}

// Folders and files that already exist as links are never written through.
TEST(ZipArchive, NeverWritesThroughAnExistingLink) {
    // Everything lives in a temporary folder that is removed when the test ends.
    QTemporaryDir dir;
    const QString target = dir.path() + "/target";
    const QString outside = dir.path() + "/outside";
    QDir().mkpath(target);
    QDir().mkpath(outside);
    writeFile(outside + "/f.txt", "outside");
    // target/Linked points to the outside folder, and Real/f.txt points to the outside file.
    ASSERT_TRUE(QFile::link(outside, target + "/Linked"));
    QDir().mkpath(target + "/Real");
    ASSERT_TRUE(QFile::link(outside + "/f.txt", target + "/Real/f.txt"));
    // A hard link to a file elsewhere is replaced, not written into.
    writeFile(outside + "/hard.txt", "outside");
    // A hard link shares one file with outside/hard.txt, so writing into it in place would also
    // change the outside copy.
    ASSERT_EQ(::link(QFile::encodeName(outside + "/hard.txt").constData(),
                     QFile::encodeName(target + "/Real/hard.txt").constData()),
              0);

    ZipWriter writer;
    writer.add({"Real/f.txt", "new"});
    writer.add({"Real/hard.txt", "new"});
    const QString replacing = dir.path() + "/replacing.zip";
    ASSERT_TRUE(writer.write(replacing));
    KXZipArchive archive;
    ASSERT_TRUE(archive.UnzipOpenFile(replacing));
    // The second argument turns overwriting on, so existing names are replaced without asking a
    // delegate.
    EXPECT_TRUE(archive.UnzipFileTo(target, true)) << archive.lastError().toStdString();
    EXPECT_EQ(readFile(target + "/Real/f.txt"), "new");
    EXPECT_FALSE(QFileInfo(target + "/Real/f.txt").isSymLink());
    EXPECT_EQ(readFile(target + "/Real/hard.txt"), "new");

    ZipWriter through;
    through.add({"Linked/g.txt", "new"});
    const QString throughLink = dir.path() + "/through.zip";
    ASSERT_TRUE(through.write(throughLink));
    ASSERT_TRUE(archive.UnzipOpenFile(throughLink));
    // Linked is a link to a folder. Unpacking Linked/g.txt must fail rather than create g.txt in
    // the outside folder.
    EXPECT_FALSE(archive.UnzipFileTo(target, true));
    // The outside folder still holds only its two files, both unchanged.
    EXPECT_EQ(tree(outside), (std::map<QString, QByteArray>{{"f.txt", "outside"}, {"hard.txt", "outside"}}));
}

// Records every message and every overwrite question, and allows an overwrite only for paths
// ending in yes.txt.
struct InstallerRecordingDelegate : KXZipArchiveDelegate {
    void ErrorMessage(const QString& message) override { messages.append(message); }
    bool OverWriteOperation(const QString& path) override {
        asked.append(path);
        return path.endsWith("yes.txt");
    }
    QStringList messages;
    QStringList asked;
};

// `s.txt` ("secret") made by `zip -P right`. A wrong password is refused by one check byte of the
// encryption header, so one wrong password in 256 passes it; the archive is fixed so that "wrong" is caught
// by the check and "wrong-110" passes it and is caught only by the checksum.
const QByteArray kEncryptedArchive = QByteArray::fromHex(
    "504b03040a00090000008318225ce5e8a25c120000000600000005000000732e747874105f95f97ba49b83b68dac48fc"
    "6f6aa72650504b0708e5e8a25c1200000006000000504b01021e030a00090000008318225ce5e8a25c12000000060000"
    "00050000000000000001000000a48100000000732e747874504b0506000000000100010033000000450000000000");

// With overwriting off the delegate decides for each existing file; errors reach it in the archive's words.
TEST(ZipArchive, TheDelegateDecidesOverwritesAndHearsErrors) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/out/yes.txt", "old");
    writeFile(dir.path() + "/out/no.txt", "old");
    ZipWriter writer;
    writer.add({"yes.txt", "new"});
    writer.add({"no.txt", "new"});
    writer.add({"fresh.txt", "new"});
    ASSERT_TRUE(writer.write(dir.path() + "/a.zip"));
    InstallerRecordingDelegate delegate;
    KXZipArchive archive;
    archive.setDelegate(&delegate);
    ASSERT_TRUE(archive.UnzipOpenFile(dir.path() + "/a.zip"));
    EXPECT_TRUE(archive.UnzipFileTo(dir.path() + "/out", false));
    EXPECT_EQ(readFile(dir.path() + "/out/yes.txt"), "new");
    EXPECT_EQ(readFile(dir.path() + "/out/no.txt"), "old");
    EXPECT_EQ(readFile(dir.path() + "/out/fresh.txt"), "new");
    // Only the two names that already existed are asked about, in archive order; fresh.txt is
    // written without asking.
    EXPECT_EQ(delegate.asked, QStringList({dir.path() + "/out/yes.txt", dir.path() + "/out/no.txt"}));
    EXPECT_TRUE(delegate.messages.isEmpty());
    EXPECT_TRUE(archive.UnzipCloseFile());

    const QString encrypted = dir.path() + "/e.zip";
    writeFile(encrypted, kEncryptedArchive);
    // "wrong" fails the check byte, so the failure is reported as a wrong password.
    ASSERT_TRUE(archive.UnzipOpenFile(encrypted, "wrong"));
    EXPECT_FALSE(archive.UnzipFileTo(dir.path() + "/out", true));
    EXPECT_EQ(delegate.messages, QStringList{"Error occurs"});
    EXPECT_TRUE(archive.lastError().contains("password is wrong")) << archive.lastError().toStdString();
    // A wrong password that passes the check byte inflates garbage: nothing of it is kept.
    delegate.messages.clear();
    // "wrong-110" passes the check byte, so the failure shows up only at the checksum.
    ASSERT_TRUE(archive.UnzipOpenFile(encrypted, "wrong-110"));
    EXPECT_FALSE(archive.UnzipFileTo(dir.path() + "/out", true));
    EXPECT_EQ(delegate.messages, QStringList{"Failed to reading zip file"});
    EXPECT_TRUE(archive.lastError().contains("or the password is wrong")) << archive.lastError().toStdString();
    // The garbage inflated under the wrong password is not left behind as s.txt.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/out/s.txt"));
    ASSERT_TRUE(archive.UnzipOpenFile(encrypted, "right"));
    EXPECT_TRUE(archive.UnzipFileTo(dir.path() + "/out", true)) << archive.lastError().toStdString();
    EXPECT_EQ(readFile(dir.path() + "/out/s.txt"), "secret");
    // Closing forgets the password; without one an encrypted entry is not attempted.
    EXPECT_TRUE(archive.UnzipCloseFile());
    // Opened again without a password after closing.
    ASSERT_TRUE(archive.UnzipOpenFile(encrypted));
    EXPECT_FALSE(archive.UnzipFileTo(dir.path() + "/out", true));
    EXPECT_TRUE(archive.lastError().contains("no password")) << archive.lastError().toStdString();
}

// The pack folder itself a link: the link is replaced, what it points to is left alone.
TEST_F(PackInstall, AnInstalledLinkIsReplacedNotFollowed) {
    const QString outside = m_world.path("outside");
    writeFile(outside + "/keep.txt", "keep");
    QDir().mkpath(boxes());
    ASSERT_TRUE(QFile::link(outside, boxes() + u'/' + kPack));
    ZipWriter writer;
    writer.add({(kPack + "/new.txt").toUtf8(), "new"});
    const QString archive = m_world.path("pack.zip");
    ASSERT_TRUE(writer.write(archive));
    const KXPackInstallResult result = KXInstallPack(archive, boxes(), kPack, {});
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_FALSE(QFileInfo(result.installedFolder).isSymLink());
    EXPECT_EQ(readFile(result.installedFolder + "/new.txt"), "new");
    // The folder the link pointed to keeps exactly its one file.
    EXPECT_EQ(tree(outside), (std::map<QString, QByteArray>{{"keep.txt", "keep"}}));
}

TEST_F(PackInstall, ZipBombsAreRefusedBeforeFillingTheDisk) {
    KX_REQUIRE_TOOLS("/usr/bin/python3");
    const QString manyEntries = m_world.path("many.zip");
    // Writes 100,000 empty entries under the pack folder; these must be refused by the entry count
    // alone.
    const kxtest::ProgramResult python = kxtest::runProgram(
        "/usr/bin/python3", {"-c",
                             "import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                             "    for i in range(100000): z.writestr('Sea Shells/%d' % i, b'')\n",
                             manyEntries});
    ASSERT_TRUE(python.succeeded()) << python.standardError.toStdString();

    ZipWriter gigabyte;
    // 1 << 30 bytes of zeros, one gigabyte, which must compress to under 8 << 20 bytes, 8 MiB, so
    // the archive itself is small.
    gigabyte.addZeros((kPack + "/zeros.bin").toUtf8(), std::int64_t(1) << 30);
    const QString honest = m_world.path("gigabyte.zip");
    ASSERT_TRUE(gigabyte.write(honest));
    EXPECT_LT(QFileInfo(honest).size(), 8 << 20);

    // Sizes in the table of contents that lie are caught by counting what is inflated.
    ZipWriter liar;
    liar.add({(kPack + "/small.txt").toUtf8(), "small"});
    // 64 MiB of zeros. The limit is set to 16 MiB, so the refusal must come from counting the
    // bytes as they inflate.
    liar.addZeros((kPack + "/zeros.bin").toUtf8(), std::int64_t(64) << 20, 10);
    const QString lying = m_world.path("lying.zip");
    ASSERT_TRUE(liar.write(lying));
    KXZipLimits small;
    small.maxTotalBytes = std::int64_t(16) << 20;

    const struct {
        const char* what;
        QString archive;
        KXZipLimits limits;
        const char* mentions;
    } cases[] = {
        {"100,000 entries", manyEntries, {}, "entries"},
        {"1 GB expansion", honest, {}, "bytes allowed"},
        {"lying sizes", lying, small, "bytes allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KXPackInstallResult result = KXInstallPack(c.archive, boxes(), kPack, {}, c.limits);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.errorText.contains(c.mentions)) << result.errorText.toStdString();
        // A refused archive leaves no partial pack and no scratch folder behind.
        EXPECT_TRUE(QDir(boxes()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST_F(PackInstall, LeftoversOfAKilledUnpackingGoOnceOld) {
    // Names in the form of scratch left by an unpacking that was killed. Only stale, staleAside
    // and the link are dated back; fresh keeps the current time.
    const QString stale = boxes() + "/.unpacking-AbCdEf";
    const QString fresh = boxes() + "/.unpacking-GhIjKl";
    const QString staleAside = boxes() + "/.replaced-1234";
    writeFile(stale + "/Sea Shells/a.txt", "a");
    writeFile(fresh + "/Sea Shells/a.txt", "a");
    writeFile(staleAside + "/a.txt", "a");
    const QString outside = m_world.path("outside");
    writeFile(outside + "/keep.txt", "keep");
    ASSERT_TRUE(QFile::link(outside, boxes() + "/.replaced-link"));
    // Two hours old; the link's own date, not its target's.
    const time_t old = QDateTime::currentDateTime().addSecs(-2 * 3600).toSecsSinceEpoch();
    // Access and modification times both set two hours back. AT_SYMLINK_NOFOLLOW dates the link
    // itself rather than the folder it points to.
    const timespec times[2] = {{old, 0}, {old, 0}};
    for (const QString& path : {stale, staleAside, boxes() + "/.replaced-link"})
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);

    ZipWriter writer;
    writer.add({(kPack + "/a.txt").toUtf8(), "a"});
    const QString archive = m_world.path("pack.zip");
    ASSERT_TRUE(writer.write(archive));
    ASSERT_TRUE(KXInstallPack(archive, boxes(), kPack, {}).ok);
    QStringList left = QDir(boxes()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    // After sorting, the dot-led name comes before "Sea Shells". The young scratch folder
    // survives, while the old ones and the old link are gone.
    EXPECT_EQ(left, QStringList({".unpacking-GhIjKl", kPack}));
    // Removing the old link leaves the folder it pointed to untouched.
    EXPECT_EQ(tree(outside), (std::map<QString, QByteArray>{{"keep.txt", "keep"}}));
}

// KXPackFolderNameForURL takes the last path component, percent-decoded, with underscores turned
// into spaces and a final ".zip" removed. Query and fragment are ignored. The result is empty when
// the name would be empty, starts with a dot, or holds a separator or a zero byte.
TEST(PackFolderNames, ComeFromTheLastPathComponent) {
    const struct {
        const char* url;
        QString name;
    } cases[] = {
        {"http://h/packs/Sea_Shells.zip", "Sea Shells"},
        {"https://h/Pack.v2.zip?x=1#y", "Pack.v2"},
        {"http://h/Caf%C3%A9_Bar.zip", QString::fromUtf8("Caf\u00e9 Bar")},
        {"http://h/NoExtension", "NoExtension"},
        {"http://h/packs/", ""},
        {"http://h", ""},
        {"http://h/..", ""},
        {"http://h/.", ""},
        {"http://h/%2E%2E", ""},
        {"http://h/.zip", ""},
        {"http://h/.hidden.zip", ""},
        {"http://h/a%2Fb.zip", ""},
        {"http://h/a%5Cb.zip", ""},
        {"http://h/a%00b.zip", ""},
        {"http://h/..%2F..%2Fx.zip", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(KXPackFolderNameForURL(QUrl(c.url)), c.name);
    }
}

TEST_F(PackInstall, RefusedFolderNamesCreateNothing) {
    ZipWriter writer;
    writer.add({"x/a.txt", "a"});
    const QString archive = m_world.path("pack.zip");
    ASSERT_TRUE(writer.write(archive));
    for (const QString& name : {QString(), QString("."), QString(".."), QString("a/b"), QString("a\\b"),
                                QString(".hidden"), QString("a") + QChar(0) + "b"}) {
        const KXPackInstallResult result = KXInstallPack(archive, boxes(), name, {});
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.errorText.isEmpty());
    }
    // No refused name creates even the packs folder itself.
    EXPECT_FALSE(QFileInfo::exists(boxes()));
}

}  // namespace
