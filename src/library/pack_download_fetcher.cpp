/*
 * Runs one download per identifier, each kept as a Job that holds the download, the callbacks, the
 * archive path and the pack's folder name. When a download finishes, its job is removed, the
 * archive is installed with KXInstallPack, the archive file is deleted and the outcome goes to the
 * finished callback. Refusals found before any download starts are reported through a zero-delay
 * timer. cancel removes the job, so nothing more is reported for it.
 */
#include "library/pack_download_fetcher.h"

#include "net/network_access.h"

#include "images/file_utilities.h"
#include "library/pack_installer.h"
#include "net/url_download.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <utility>

KXPackDownloadFetcher::KXPackDownloadFetcher(KXNetworkAccess* manager, QObject* parent)
    : QObject(parent), m_manager(manager) {}

KXPackDownloadFetcher::~KXPackDownloadFetcher() {
    // Only unfinished downloads are still in the map. Each one is stopped and deleted here.
    for (auto& [identifier, job] : m_jobs) {
        job.download->cancel();
        delete job.download;
    }
}

void KXPackDownloadFetcher::setFolders(const QString& downloadFolder, const QString& packsFolder) {
    m_downloadFolder = downloadFolder;
    m_packsFolder = packsFolder;
}

const QByteArray& KXPackDownloadFetcher::packPassword() {
    static const QByteArray password("Tamarisklanes57");
    return password;
}

void KXPackDownloadFetcher::start(const QString& identifier, const QUrl& contentURL, Callbacks callbacks) {
    // Starting an identifier that is already running first drops the old job, so its callbacks
    // never fire.
    cancel(identifier);
    // A refusal is reported as DownloadFailed and still carries the folder name, which may be
    // empty.
    KXPackFetchResult refused;
    refused.status = KXPackFetchResult::Status::DownloadFailed;
    const QString folderName = KXPackFolderNameForURL(contentURL);
    refused.packFolderName = folderName;
    if (folderName.isEmpty()) {
        refused.errorText = tr("The pack's address does not name a pack.");
        reportLater(std::move(callbacks), refused);
        return;
    }
    // An empty download folder from setFolders means the application's temporary folder.
    const QString folder = m_downloadFolder.isEmpty() ? temporaryFolder() : m_downloadFolder;
    if (folder.isEmpty()) {
        refused.errorText = tr("There is no temporary folder to download the pack into.");
        reportLater(std::move(callbacks), refused);
        return;
    }
    // Each download has a file of its own: two packs whose addresses end alike never share one.
    const QString archivePath =
        QDir(folder).filePath(QStringLiteral("pack-%1-%2.zip").arg(++m_started).arg(QCoreApplication::applicationPid()));
    auto* download = new KXURLDownload(m_manager, contentURL, archivePath, this);
    if (callbacks.progress)
        connect(download, &KXURLDownload::progress, this, callbacks.progress);
    connect(download, &KXURLDownload::finished, this,
            [this, identifier](bool ok, const QString& errorText) { downloadFinished(identifier, ok, errorText); });
    // The job is stored before start(), so a finish reported at once still finds it.
    m_jobs[identifier] = Job{download, std::move(callbacks), archivePath, folderName};
    download->start();
}

void KXPackDownloadFetcher::cancel(const QString& identifier) {
    const auto found = m_jobs.find(identifier);
    if (found == m_jobs.end())
        return;
    KXURLDownload* download = found->second.download;
    // The job is erased before cancel(), so any finish the cancel reports finds no job.
    // deleteLater() is used because cancel may run inside the download's own signal.
    m_jobs.erase(found);
    download->cancel();
    download->deleteLater();
}

void KXPackDownloadFetcher::downloadFinished(const QString& identifier, bool ok, const QString& errorText) {
    const auto found = m_jobs.find(identifier);
    if (found == m_jobs.end())
        return;
    // The job is taken out of the map before the callback runs. A callback that starts or cancels
    // the same identifier then cannot touch this job.
    Job job = std::move(found->second);
    m_jobs.erase(found);
    job.download->deleteLater();

    KXPackFetchResult result;
    result.packFolderName = job.folderName;
    if (!ok) {
        result.status = KXPackFetchResult::Status::DownloadFailed;
        result.errorText = errorText;
    } else {
        const QString packs = m_packsFolder.isEmpty() ? boxesFolder() : m_packsFolder;
        const KXPackInstallResult installed = KXInstallPack(job.archivePath, packs, job.folderName, packPassword());
        // The install result decides between Installed and InstallFailed, and its error text is
        // passed on.
        result.status = installed.ok ? KXPackFetchResult::Status::Installed : KXPackFetchResult::Status::InstallFailed;
        result.errorText = installed.errorText;
    }
    // The archive has served its purpose once unpacked (or refused): it is not kept in the temporary folder.
    QFile::remove(job.archivePath);
    if (job.callbacks.finished)
        job.callbacks.finished(result);
}

void KXPackDownloadFetcher::reportLater(Callbacks callbacks, KXPackFetchResult result) {
    if (!callbacks.finished)
        return;
    // The result is copied into the lambda. With this fetcher as context, the call is dropped if
    // the fetcher is destroyed first.
    QTimer::singleShot(0, this, [finished = std::move(callbacks.finished), result] { finished(result); });
}
