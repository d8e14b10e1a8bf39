// Who may open a package after a save: its owner, group, permissions, ACLs and extended attributes stay
// what they were, whoever saves it (its owner, another member of its group, root), and everyone who could
// save it before still can. The saves run in a helper process as two users the test makes.
#include "package_test_support.h"

#include "support/file_acl.h"
#include "support/test_users.h"

#include <QProcess>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace kxtest;

namespace {

const char* const kAccessACL = "system.posix_acl_access";
const char* const kDefaultACL = "system.posix_acl_default";
const char* const kNote = "user.kollage.note";

// What decides who may open an entry.
struct Access {
    uid_t owner = 0;
    gid_t group = 0;
    int mode = 0;
    std::map<std::string, QByteArray> attributes;  // ACLs and extended attributes by name
    bool operator==(const Access&) const = default;
};

void PrintTo(const Access& access, std::ostream* out) {
    *out << "owner " << access.owner << ", group " << access.group << ", mode " << std::oct << access.mode << std::dec;
    for (const auto& [name, value] : access.attributes)
        *out << ", " << name << " (" << value.size() << " bytes)";
}

Access accessOf(const QString& path) {
    Access access;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    EXPECT_EQ(::lstat(native.constData(), &st), 0) << path.toStdString();
    access.owner = st.st_uid;
    access.group = st.st_gid;
    access.mode = int(st.st_mode & 07777);
    for (const char* name : {kAccessACL, kDefaultACL, kNote}) {
        QByteArray value(4096, '\0');
        const ssize_t size = ::lgetxattr(native.constData(), name, value.data(), std::size_t(value.size()));
        if (size >= 0)
            access.attributes[name] = value.left(size);
    }
    return access;
}

void setAttribute(const QString& path, const char* name, const QByteArray& value) {
    ASSERT_EQ(::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(), std::size_t(value.size()), 0), 0)
        << name << " on " << path.toStdString() << ": " << std::strerror(errno);
}

// Every entry of the package (the package itself as ""), folders and files.
QStringList entriesOf(const QString& package) {
    QStringList entries{QString()};
    entries << QStringLiteral("Data") << QStringLiteral("QuickLook") << treeFiles(package);
    return entries;
}

enum class Saver { Owner, Member, Root };

const char* nameOf(Saver saver) {
    switch (saver) {
    case Saver::Owner: return "its owner";
    case Saver::Member: return "another member of its group";
    case Saver::Root: return "root";
    }
    return "";
}

class PackageOwnershipTest : public PackageTest {
protected:
    // Opens the package, adds a photo of the image and saves it, as the user (root saves in this process).
    void saveAs(Saver saver, const TestUsers& users, const QString& package, const QString& image) {
        if (saver == Saver::Root) {
            auto project = reopen(package);
            ASSERT_TRUE(project);
            addPhoto(*project->canvasAtIndex(0), image);
            QString error;
            ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
            return;
        }
        const TestUser& user = saver == Saver::Owner ? users.owner : users.member;
        const RunResult result = runAs(user, QStringLiteral(KX_SAVE_HELPER), {package, QStringLiteral("add"), image, QStringLiteral("0")});
        ASSERT_EQ(result.exitCode, 0) << "the save as " << user.name.toStdString() << " failed: " << result.output.toStdString();
    }
};

struct OwnershipCase {
    const char* what;
    bool sharedGroup;  // the group is the shared one, else the owner's own
    int folderMode, fileMode;
    bool aclAndNote;   // an ACL that lets the member in, and a note in an extended attribute
    Saver saver;
    Saver then;        // who saves it next, to show the first save shut nobody out
};

void PrintTo(const OwnershipCase& c, std::ostream* out) {
    *out << c.what << " saved by " << nameOf(c.saver) << ", then by " << nameOf(c.then);
}

class PackageOwnershipCaseTest : public PackageOwnershipTest, public testing::WithParamInterface<OwnershipCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageOwnershipCaseTest,
    testing::Values(OwnershipCase{"a shared package", true, 02775, 0664, false, Saver::Member, Saver::Owner},
                    OwnershipCase{"a shared package", true, 02775, 0664, false, Saver::Owner, Saver::Member},
                    OwnershipCase{"a private package", false, 0700, 0600, false, Saver::Root, Saver::Owner},
                    OwnershipCase{"a package with an ACL and a note", false, 0750, 0640, true, Saver::Owner, Saver::Member},
                    OwnershipCase{"a package with an ACL and a note", false, 0750, 0640, true, Saver::Member, Saver::Owner}));

TEST_P(PackageOwnershipCaseTest, ASaveKeepsWhoMayOpenThePackageWhoeverSavesIt) {
    KX_REQUIRE_TEST_USERS(users);
    const OwnershipCase& c = GetParam();
    // The folders on the way are open to the users, their images readable, and the folder around the
    // package is the owner's, as a home folder would be.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = at(QStringLiteral("home"));
    QDir().mkpath(folder);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), users.owner.uid, users.owner.gid), 0);
    const QString package = folder + QStringLiteral("/P.vrtp3");
    savedProject(package, {writeImage(at("images/a.jpg"))});
    const auto pathOf = [&](const QString& entry) { return entry.isEmpty() ? package : package + QLatin1Char('/') + entry; };
    const gid_t group = c.sharedGroup ? users.shared : users.owner.gid;
    for (const QString& entry : entriesOf(package)) {
        const QString path = pathOf(entry);
        const bool isFolder = QFileInfo(path).isDir();
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), users.owner.uid, group), 0);
        setMode(path, isFolder ? c.folderMode : c.fileMode);
        if (c.aclAndNote) {
            // The owner all, the member rwx (folders) or rw (files), the group read, others nothing.
            setAttribute(path, kAccessACL,
                         aclGivingUser(isFolder ? 7 : 6, isFolder ? 5 : 4, users.member.uid, isFolder ? 7 : 6, isFolder ? 7 : 6, 0));
            if (isFolder)
                setAttribute(path, kDefaultACL, aclGivingUser(7, 5, users.member.uid, 7, 7, 0));
            setAttribute(path, kNote, QByteArray("kept with ") + entry.toUtf8());
        }
    }
    std::map<QString, Access> before;
    for (const QString& entry : entriesOf(package))
        before[entry] = accessOf(pathOf(entry));

    saveAs(c.saver, users, package, writeImage(at("images/b.jpg"), 60, 40, Qt::blue));

    // The files the save wrote anew belong to whoever saved, where only root could give them away; all else
    // is as it was, and the new image takes what "info.xml" had. A member outside the package's group cannot
    // give a file that group: the file's ACL names the former owner and group instead.
    const uid_t writer = c.saver == Saver::Member ? users.member.uid : users.owner.uid;
    const bool groupKept = c.saver != Saver::Member || c.sharedGroup;
    const QStringList rewritten{"info.xml", "QuickLook/Preview.pdf", "QuickLook/PreviewFingerprints", "QuickLook/Thumbnail.jpg", "Data/b.jpg"};
    EXPECT_EQ(entriesOf(package).join(", ").toStdString(),
              ", Data, QuickLook, Data/a.jpg, Data/b.jpg, QuickLook/Preview.pdf, QuickLook/PreviewFingerprints, "
              "QuickLook/Thumbnail.jpg, info.xml");
    for (const QString& entry : entriesOf(package)) {
        SCOPED_TRACE(entry.isEmpty() ? std::string("the package") : entry.toStdString());
        Access expected = before.count(entry) ? before[entry] : before[QStringLiteral("info.xml")];
        if (!rewritten.contains(entry) || groupKept) {
            if (rewritten.contains(entry))
                expected.owner = writer;
            EXPECT_EQ(accessOf(pathOf(entry)), expected);
            continue;
        }
        const Access now = accessOf(pathOf(entry));
        EXPECT_EQ(now.owner, writer);
        EXPECT_EQ(now.mode & 0707, expected.mode & 0707);
        EXPECT_EQ(now.attributes.at(kNote), expected.attributes.at(kNote));
        EXPECT_EQ(runAs(users.owner, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("test -r \"$0\" && test -w \"$0\""), pathOf(entry)})
                      .exitCode,
                  0)
            << "the owner can no longer read and write it";
    }
    EXPECT_EQ(sideEntries(folder), QStringList());
    EXPECT_EQ(QDir(package).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name).join(", ").toStdString(),
              "Data, QuickLook, info.xml");

    // The next one who saves it can, and afterwards the package folder is still as it was.
    saveAs(c.then, users, package, writeImage(at("images/c.jpg"), 30, 20, Qt::green));
    EXPECT_EQ(accessOf(package), before[QString()]);
    auto back = reopen(package);
    ASSERT_TRUE(back);
    EXPECT_EQ(photoPaths(*back).size(), 3);
}

}  // namespace
