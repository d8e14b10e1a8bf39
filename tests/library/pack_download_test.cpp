// A content pack served by a loopback server, fetched by the application's pack fetcher: downloaded, named
// after its address, unpacked into the packs folder and then listed by the template chooser and the
// resource panel; and the ways a fetch fails, each leaving the packs folder as it was.
#include "net/network_access.h"
#include "images/file_utilities.h"
#include "library/pack_download_fetcher.h"
#include "library/resource_folders.h"
#include "library/template_folders.h"
#include "library/template_listing.h"
#include "resource_fixture.h"
#include "support/http_test_server.h"
#include "support/outside_tools.h"
#include "support/run_program.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using kxtest::ResourceWorld;

// Each test gets a fresh world, loopback server, network manager and fetcher. Members are built in
// declaration order and destroyed in reverse, so the manager exists before the fetcher that is
// given its address and outlives it.
class PackDownload : public ::testing::Test {
protected:
    // The archives are built with the outside zip program, so that tool is required first. The
    // server must be listening before any route is fetched.
    void SetUp() override {
        KX_REQUIRE_TOOLS("zip");
        ASSERT_TRUE(server.isListening());
    }

    // A pack archive of the folder `pack` (a template, a clip-art and a mask), encrypted with the pack password.
    QByteArray packArchive(const QString& pack) {
        // One image per category (template, clip-art, mask), each under <Category>/<pack>. These
        // are the paths the listing checks read back after installation.
        const QString source = world.path("source");
        ResourceWorld::image(source + u'/' + pack + "/Templates/" + pack + "/Snow/Snow.jpg");
        ResourceWorld::image(source + u'/' + pack + "/Clipart/" + pack + "/flake.png");
        ResourceWorld::image(source + u'/' + pack + "/Mask/" + pack + "/round.png");
        const QString archive = world.path("archive.zip");
        // Runs zip through sh -c. The folder, password, archive and pack name arrive as $1 to $4
        // instead of being spliced into the command text, and the extra "sh" fills $0. Changing
        // into the source folder first makes every entry name start with the pack folder.
        const kxtest::ProgramResult zip = kxtest::runProgram(
            "sh", {"-c", R"(cd "$1" && zip -q -P "$2" -r "$3" "$4")", "sh", source,
                   QString::fromLatin1(KXPackDownloadFetcher::packPassword()), archive, pack});
        EXPECT_TRUE(zip.succeeded()) << zip.standardError.toStdString();
        QFile file(archive);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // If zip or the open failed, the expectations are recorded and the test goes on with
        // whatever bytes could be read, possibly none.
        return file.readAll();
    }

    // Starts a fetch and waits for its outcome.
    std::optional<KXPackFetchResult> fetch(const QString& identifier, const QUrl& url) {
        // Stays empty until the finished callback fills it.
        std::optional<KXPackFetchResult> outcome;
        KXPackFetcher::Callbacks callbacks;
        // Every (received, total) pair is appended to the fixture's vector, so a test can check
        // the last one the fetcher reported.
        callbacks.progress = [this](qint64 received, qint64 total) { progress.push_back({received, total}); };
        // Writes into the local outcome by reference. The outcome lives until waitFor below has
        // returned.
        callbacks.finished = [&](const KXPackFetchResult& result) { outcome = result; };
        fetcher.start(identifier, url, std::move(callbacks));
        // Every outcome comes later, never from within start().
        EXPECT_FALSE(outcome.has_value());
        // Waits until the finished callback has run. If it never runs, the returned optional is
        // empty and the caller's has_value check fails.
        kxtest::waitFor([&] { return outcome.has_value(); });
        return outcome;
    }

    // Lists everything in the folder the fetcher downloads into, hidden entries included, so a
    // kept archive or a partial file would show up.
    QStringList downloadFolderEntries() const {
        return QDir(temporaryFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    ResourceWorld world;
    kxtest::HttpTestServer server;
    KXNetworkAccess manager;
    KXPackDownloadFetcher fetcher{&manager};
    std::vector<std::pair<qint64, qint64>> progress;
};

TEST_F(PackDownload, AServedPackInstallsAndIsListed) {
    const QString pack = QStringLiteral("Winter Cards");
    const QByteArray archive = packArchive(pack);
    // The address names the pack "Winter_Cards.zip", and the expected folder name is "Winter
    // Cards": underscores turn into spaces and the extension is dropped.
    server.setRoute("/packs/Winter_Cards.zip", kxtest::Response{200, archive, "application/zip", {}, {}});

    const std::optional<KXPackFetchResult> result = fetch("winter", server.url("/packs/Winter_Cards.zip"));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->status, KXPackFetchResult::Status::Installed) << result->errorText.toStdString();
    EXPECT_EQ(result->packFolderName, pack);
    ASSERT_FALSE(progress.empty());
    // For an archive of N bytes, the final report must be (N, N): all of it received, and the
    // total known.
    EXPECT_EQ(progress.back(), std::make_pair(qint64(archive.size()), qint64(archive.size())));
    // The archive is not kept once unpacked.
    EXPECT_TRUE(downloadFolderEntries().isEmpty()) << downloadFolderEntries().join(", ").toStdString();

    const QString installed = kx::templates::boxesFolderPath() + u'/' + pack;
    EXPECT_TRUE(kx::templates::templateCategoryList({}).contains(pack));
    // The only template in the pack is Snow.
    EXPECT_EQ(kx::templates::listTemplates(pack, {}).items.size(), 1u);
    EXPECT_EQ(resourcePathsInCategory(KXResourceClipart, pack), QStringList{installed + "/Clipart/" + pack + "/flake.png"});
    EXPECT_EQ(resourcePathsInCategory(KXResourceMask, pack), QStringList{installed + "/Mask/" + pack + "/round.png"});
}

TEST_F(PackDownload, AFailedFetchSaysWhyAndLeavesTheInstalledPackAlone) {
    const QString pack = QStringLiteral("Winter Cards");
    // A first successful install puts the pack in place, so each failing case below can be checked
    // against it.
    server.setRoute("/Winter_Cards.zip", kxtest::Response{200, packArchive(pack), "application/zip", {}, {}});
    ASSERT_EQ(fetch("first", server.url("/Winter_Cards.zip"))->status, KXPackFetchResult::Status::Installed);
    const QString marker = kx::templates::boxesFolderPath() + u'/' + pack + "/Clipart/" + pack + "/flake.png";
    ASSERT_TRUE(QFile::exists(marker));

    server.setRoute("/gone/Winter_Cards.zip", kxtest::Response{404, "no such pack", "text/plain", {}, {}});
    // The server answers this route with 200, so the download itself succeeds; only the unpacking
    // of the non-archive body can fail.
    server.setRoute("/broken/Winter_Cards.zip", kxtest::Response{200, "not an archive", "application/zip", {}, {}});
    struct Case {
        const char* name;
        QUrl url;
        KXPackFetchResult::Status status;
    } cases[] = {
        {"not found", server.url("/gone/Winter_Cards.zip"), KXPackFetchResult::Status::DownloadFailed},
        {"not an archive", server.url("/broken/Winter_Cards.zip"), KXPackFetchResult::Status::InstallFailed},
        {"no pack name in the address", server.url("/packs/..zip"), KXPackFetchResult::Status::DownloadFailed},
        {"not a web address", QUrl("file:///etc/Winter_Cards.zip"), KXPackFetchResult::Status::DownloadFailed},
    };
    // Every case must name a reason, leave the earlier pack's clip-art in place and leave nothing
    // in the download folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<KXPackFetchResult> result = fetch(c.name, c.url);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->status, c.status);
        EXPECT_FALSE(result->errorText.isEmpty());
        EXPECT_TRUE(QFile::exists(marker));
        EXPECT_TRUE(downloadFolderEntries().isEmpty()) << downloadFolderEntries().join(", ").toStdString();
    }
}

TEST_F(PackDownload, ACancelledFetchReportsNothingAndInstallsNothing) {
    // The answer is held back for 1500 ms, so the cancel after 200 ms comes before the body
    // arrives.
    server.setRoute("/Slow_Pack.zip", kxtest::Response{200, packArchive("Slow Pack"), "application/zip", std::chrono::milliseconds(1500), {}});
    bool reported = false;
    KXPackFetcher::Callbacks callbacks;
    callbacks.finished = [&](const KXPackFetchResult&) { reported = true; };
    fetcher.start("slow", server.url("/Slow_Pack.zip"), std::move(callbacks));
    // The predicate is never true, so this just waits the full 200 ms.
    kxtest::waitFor([] { return false; }, std::chrono::milliseconds(200));
    fetcher.cancel("slow");
    // 2000 ms is longer than the 1500 ms delay, so a fetch that had not really been cancelled
    // would have finished and reported within this wait.
    kxtest::waitFor([] { return false; }, std::chrono::milliseconds(2000));
    EXPECT_FALSE(reported);
    // "Slow_Pack.zip" would install as "Slow Pack", so that folder must not exist.
    EXPECT_FALSE(QDir(kx::templates::boxesFolderPath() + "/Slow Pack").exists());
}

}  // namespace
