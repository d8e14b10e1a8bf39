// The scan of the photos tab: the pictures in a folder and all its subfolders, found on a worker thread and
// handed to the main thread in small batches as the walk goes, so that a large library or a slow network
// folder never holds the window. Folders are walked depth first, each folder's entries by name without
// regard to case; hidden entries are skipped and links to folders are not followed.
//
// Threads: the walk runs on a pool thread and reads nothing but the file system and a cancel flag. Batches
// reach the scan on the main thread, which alone decides whether they still belong to the scan that is
// running; a scan that was stopped, restarted or destroyed meanwhile drops them.
#pragma once

#include "controls/image_browser_item.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// Pictures found in one step of the walk: their paths, and the browser cells that show them (made on the
// worker, so that the main thread only adds them).
struct KXPhotoBatch {
    QStringList paths;
    std::vector<kx::ImageBrowserItem> cells;
};

class KXPhotoFolderScan : public QObject {
    Q_OBJECT
public:
    // A batch goes to the main thread when it holds this many pictures or the walk has gone on this long
    // since the last one, whichever comes first: the first pictures show at once, and a large folder is
    // listed in few steps (each of which lays the list out again).
    static constexpr int kBatchSize = 1024;
    static constexpr std::chrono::milliseconds kBatchInterval{100};

    explicit KXPhotoFolderScan(QObject* parent = nullptr);
    ~KXPhotoFolderScan() override;

    // Stops a scan under way and starts one of the folder; an empty or missing folder finishes at once with
    // nothing found.
    void start(const QString& folder);
    // Stops the scan under way; nothing more is reported for it.
    void stop();
    bool isRunning() const { return m_running; }
    const QString& folder() const { return m_folder; }

signals:
    // Supported picture files found since the last batch, in walk order (main thread).
    void photosFound(const KXPhotoBatch& batch);
    // The walk has ended (main thread); not sent for a scan that was stopped.
    void finished();

private:
    struct Shared;
    void batchArrived(std::uint64_t generation, const KXPhotoBatch& batch, bool last);

    std::shared_ptr<Shared> m_shared;
    std::uint64_t m_generation = 0;
    bool m_running = false;
    QString m_folder;
};
