/*
 * Fetches and caches the store's product catalogue and its images. KXStoreFetchQueue runs secure
 * downloads, at most kMaxConcurrent at a time, with a byte cap and retries. KXStoreImageLoader
 * sits on that queue, answering from a cache file when it can and joining callers who wait on the
 * same address. KXStoreCatalogue checks a small version document, then either uses the cached
 * products list or fetches a new one, and emits productsReady or failed. KXProductResourceEntity
 * is one product built from a list entry; it holds its logo and preview in a per-product cache
 * folder that is cleared when the product's version rises.
 */
#include "library/store_catalogue.h"

#include "images/bitmap_headers.h"
#include "images/file_utilities.h"
#include "images/image_loading.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/property_list.h"
#include "net/reply_bounds.h"
#include "platform/foundation/user_defaults.h"
#include "library/user_notifications.h"
#include "library/template_alerts.h"
#include "platform/foundation/web_address.h"
#include "net/secure_address.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTimer>

#include <algorithm>

using kx::Value;
using kx::ValueArray;
using kx::ValueDictionary;

namespace {

constexpr int kTransferTimeoutMs = 30000;
// The longest check interval honoured (a year): a hostile or broken document cannot switch checks off.
constexpr double kMaxIntervalSeconds = 365.0 * 86400.0;

}  // namespace

QString KXStoreFileNameForURL(const QString& address) {
    const QUrl url(address);
    if (!kx::isWebAddress(url))
        return {};
    const QString name = url.path().section(u'/', -1);
    return isPlainFileName(name) ? name : QString();
}

QString KXStoreParentFolderNameForURL(const QString& address) {
    const QUrl url(address);
    if (!kx::isWebAddress(url))
        return {};
    const QStringList parts = url.path().split(u'/');
    if (parts.size() < 3)  // "", folder, file at least
        return {};
    // The folder is the part before last: /folder/file splits into "", folder and file, while
    // /file has only two parts and is refused above.
    const QString name = parts.at(parts.size() - 2);
    return isPlainFileName(name) ? name : QString();
}

QString KXStoreSettingsKey(const QString& remoteIdentifier) {
    if (remoteIdentifier.isEmpty())
        return {};
    // Percent-encoding turns any '/' in the identifier into %2F, so each identifier is one key
    // directly under the group.
    return KXStoreRemoteKeysGroup + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(remoteIdentifier));
}

bool KXRemoveFolderInside(const QString& parent, const QString& name) {
    if (parent.isEmpty() || !isPlainFileName(name))
        return false;
    const QString path = parent + u'/' + name;
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);  // the link goes, never what it points at
    if (!info.isDir())
        return false;
    // A real folder must resolve to exactly <real parent>/<name>; if links in its path lead
    // anywhere else, the folder is left alone.
    const QString realParent = QFileInfo(parent).canonicalFilePath();
    if (realParent.isEmpty() || info.canonicalFilePath() != realParent + u'/' + name)
        return false;
    return QDir(path).removeRecursively();
}

// ---- fetch queue ----

KXStoreFetchQueue::KXStoreFetchQueue(KXNetworkAccess* network, KXStoreRetryPolicy retry, QObject* parent)
    : QObject(parent), m_network(network), m_retry(retry) {}

KXStoreFetchQueue::~KXStoreFetchQueue() {
    for (const QPointer<KXNetReply>& reply : m_replies)
        if (reply) {
            // The reply is disconnected first so that the finished handlers, which use this queue,
            // cannot run while or after it is destroyed.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
}

void KXStoreFetchQueue::fetch(const QUrl& url, qint64 maxBytes, Callback callback, int attempts) {
    // A negative count takes the policy's attempts, and any count is raised to at least one.
    Job job{url, maxBytes, std::move(callback), std::max(1, attempts < 0 ? m_retry.attempts : attempts), 0};
    if (!kx::isSecureWebAddress(url) || !m_network) {
        // Refused requests still answer through the event loop and never inside fetch, so callers
        // see the same order either way.
        QTimer::singleShot(0, this, [callback = std::move(job.callback)] { callback(false, {}); });
        return;
    }
    m_waiting.push_back(std::move(job));
    startNext();
}

void KXStoreFetchQueue::startNext() {
    // At most kMaxConcurrent replies run; the rest wait in arrival order, and each finish starts
    // the next one.
    while (m_running < kMaxConcurrent && !m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        run(std::move(job));
    }
}

void KXStoreFetchQueue::run(Job job) {
    ++m_running;
    // m_highest records the peak number of replies running at once.
    m_highest = std::max(m_highest, m_running);
    KXNetRequest request;
    request.url = job.url;
    request.transferTimeoutMs = kTransferTimeoutMs;
    kx::followOnlySecureRedirects(request);
    KXNetReply* reply = m_network->send(request);
    kx::setReplyDeadline(reply, m_deadline);
    // Pointers to replies already deleted are dropped, so the list holds only live replies for the
    // destructor to abort.
    std::erase_if(m_replies, [](const QPointer<KXNetReply>& r) { return r.isNull(); });
    m_replies.emplace_back(reply);
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // This handler is bound to the reply, so it goes away with it. The body is counted as it
    // streams, and the reply is aborted as soon as it passes maxBytes.
    connect(reply, &KXNetReply::readyRead, reply, [reply, body, tooLarge, max = job.maxBytes] {
        *body += reply->readAll();
        if (body->size() > max) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &KXNetReply::finished, this, [this, reply, body, tooLarge, job = std::move(job)]() mutable {
        reply->deleteLater();
        --m_running;
        if (!*tooLarge)
            *body += reply->readAll();
        const int status = reply->status();
        // Success needs no error, no oversize abort, a body within maxBytes after the last read,
        // and a status of 0 or 200–299.
        const bool ok = reply->error() == KXNetError::None && !*tooLarge && body->size() <= job.maxBytes &&
                        (status == 0 || (status >= 200 && status < 300));
        if (ok)
            job.callback(true, *body);
        else if (*tooLarge)
            job.callback(false, {});  // the same answer would come again: no retry
        else
            attemptFailed(std::move(job));
        // The slot this reply held is free again, so a waiting job can start.
        startNext();
    });
}

void KXStoreFetchQueue::attemptFailed(Job job) {
    // Each failure spends one attempt: with 3 attempts, the first two failures retry after
    // pauseBefore(0) and pauseBefore(1), and the third answers false.
    if (--job.attemptsLeft <= 0) {
        job.callback(false, {});
        return;
    }
    const auto pause = m_retry.pauseBefore(job.retries++);
    // The job goes into a shared pointer so the lambda stays copyable, as std::function requires.
    std::function<void()> again = [this, job = std::make_shared<Job>(std::move(job))] {
        m_waiting.push_back(std::move(*job));
        startNext();
    };
    // An injected timer replaces QTimer when the policy supplies one.
    if (m_retry.timer)
        m_retry.timer(pause, this, std::move(again));
    else
        QTimer::singleShot(pause, this, std::move(again));
}

// ---- images ----

KXStoreImageLoader::KXStoreImageLoader(KXStoreFetchQueue* queue, QObject* parent) : QObject(parent), m_queue(queue) {}

QImage KXStoreImageLoader::readImage(const QByteArray& bytes) {
    // Pictures beyond the memory allowed for one are refused before they are decoded.
    const QSize size = kx::readBitmapHeaderOfData(bytes).size;
    // Width × height × 4 bytes is compared, in 64 bits, with kMaxDecodedMegabytes mebibytes: 4000
    // × 3000 gives 48,000,000 bytes, about 45.8 MiB. A header that yields no valid size is refused
    // too.
    if (!size.isValid() || qint64(size.width()) * size.height() * 4 > (qint64(kMaxDecodedMegabytes) << 20))
        return {};
    return decodeBitmapData(bytes).qimage();
}

QImage KXStoreImageLoader::readImageFile(const QString& path) {
    QFile file(path);
    // Files over kMaxImageBytes are refused before anything is read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImageBytes)
        return {};
    return readImage(file.readAll());
}

void KXStoreImageLoader::load(const QUrl& url, const QString& cachePath, std::function<void(const QImage&)> done) {
    // A readable cache file answers at once, inside load; an unreadable one falls through to a
    // fetch.
    if (!cachePath.isEmpty() && QFileInfo(cachePath).isFile()) {
        const QImage cached = readImageFile(cachePath);
        if (!cached.isNull()) {
            done(cached);
            return;
        }
    }
    const QString key = url.toString();
    // Askers are grouped by the address string, and only the first one starts a fetch.
    auto& waiting = m_pending[key];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1)
        return;  // the running fetch answers this asker too
    m_queue->fetch(url, kMaxImageBytes, [this, key, cachePath](bool ok, const QByteArray& body) {
        QImage image = ok ? readImage(body) : QImage();
        if (!image.isNull() && !cachePath.isEmpty()) {
            // Encoded by the file's extension; a file that cannot be written is fetched again next time.
            const QByteArray format = QFileInfo(cachePath).suffix().toLower().toLatin1();
            QByteArray encoded;
            QBuffer buffer(&encoded);
            buffer.open(QIODevice::WriteOnly);
            // The extension picks the encoder; an unsupported extension falls back to PNG data
            // under the same name.
            QImageWriter writer(&buffer, QImageWriter::supportedImageFormats().contains(format) ? format : "png");
            if (writer.write(image))
                kx::writeFileAtomically(cachePath, encoded);
        }
        // The waiters are taken out before being called, so a callback that loads the same address
        // again starts a new fetch. A failed fetch hands every waiter a null image.
        const auto callbacks = m_pending.take(key);
        for (const auto& callback : callbacks)
            callback(image);
    });
}

// ---- catalogue ----

KXStoreCatalogue::KXStoreCatalogue(KXStoreCatalogueSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {
    m_queue = new KXStoreFetchQueue(m_settings.network, m_settings.retry, this);
}

QDateTime KXStoreCatalogue::now() const {
    // An injected clock lets the settings fix the time; without one, the current UTC time is used.
    return m_settings.now ? m_settings.now() : QDateTime::currentDateTimeUtc();
}

QString KXStoreCatalogue::listCachePath() const {
    // The list's cache file is named after the list address last stored in the defaults, so the
    // name changes when that address does.
    const QString name = KXStoreFileNameForURL(m_settings.defaults->stringValue(KXProductsListURL));
    if (name.isEmpty() || m_settings.dataFolder.isEmpty())
        return {};
    return m_settings.dataFolder + u'/' + name;
}

void KXStoreCatalogue::load() {
    const QString cachePath = listCachePath();
    const bool cacheExists = !cachePath.isEmpty() && QFileInfo(cachePath).isFile();
    const QDateTime updateTime = m_settings.defaults->value(KXProductsListUpdateTime).toDate();
    // Until the stored update time passes, the cached list is used with no network traffic.
    if (cacheExists && updateTime.isValid() && updateTime >= now()) {
        loadProductsListFromCache();
        return;
    }
    checkVersion(cacheExists);
}

void KXStoreCatalogue::checkVersion(bool cacheExisted) {
    // One attempt: without an answer the cached list serves.
    m_queue->fetch(m_settings.versionURL, m_settings.maxDocumentBytes,
                   [this, cacheExisted](bool ok, const QByteArray& body) { versionArrived(cacheExisted, ok, body); },
                   1);
}

void KXStoreCatalogue::versionArrived(bool cacheExisted, bool ok, const QByteArray& body) {
    const std::optional<Value> document = ok ? kx::readPropertyList(body) : std::nullopt;
    // A failed or unparseable version document falls back to the cached list when there is one.
    if (!document || document->type() != Value::Type::Dictionary) {
        if (cacheExisted)
            loadProductsListFromCache();
        else
            emit failed();
        return;
    }
    const ValueDictionary& dictionary = document->toDictionary();
    const auto field = [&](const char* key) {
        const auto it = dictionary.find(QString::fromLatin1(key));
        return it == dictionary.end() ? Value() : it->second;
    };
    const std::int64_t version = field("Version").toInteger();
    // Interval is in seconds; a negative value becomes 0, so the next load checks again.
    const double interval = std::clamp(field("Interval").toDouble(), 0.0, kMaxIntervalSeconds);
    // When the version is not newer than the stored one, only the next check time is pushed on and
    // the cached list serves.
    if (cacheExisted && m_settings.defaults->integerValue(KXProductsListVersion) >= version) {
        storeCheck(version, interval);
        loadProductsListFromCache();
        return;
    }
    const QString listAddress = field("URL").toString();
    if (KXStoreFileNameForURL(listAddress).isEmpty()) {
        // An address we will not fetch or whose name cannot name the cache file.
        if (cacheExisted)
            loadProductsListFromCache();
        else
            emit failed();
        return;
    }
    // The address is stored before the request because requestProductData and listCachePath read
    // it back from the defaults.
    m_settings.defaults->setValue(KXProductsListURL, listAddress);
    requestProductData(version, interval);
}

void KXStoreCatalogue::storeCheck(std::int64_t version, double interval) {
    m_settings.defaults->setValue(KXProductsListVersion, Value(version));
    // Interval seconds become milliseconds: an interval of 86400 puts the next check one day after
    // now.
    m_settings.defaults->setValue(KXProductsListUpdateTime, Value(now().addMSecs(qint64(interval * 1000.0))));
}

void KXStoreCatalogue::requestProductData(std::int64_t version, double interval) {
    const QUrl url(m_settings.defaults->stringValue(KXProductsListURL));
    const QString cachePath = listCachePath();
    m_queue->fetch(url, m_settings.maxDocumentBytes, [this, cachePath, version, interval](bool ok, const QByteArray& body) {
        const std::optional<Value> list = ok ? kx::readPropertyList(body) : std::nullopt;
        if (!list || list->type() != Value::Type::Dictionary) {
            emit failed();
            return;
        }
        // The version is recorded only once the list it names is on disk, so that a failed fetch is retried
        // at the next opening instead of leaving an older list in use until the next version.
        if (kx::writeFileAtomically(cachePath, body))
            storeCheck(version, interval);
        // The list is shown even when writing the cache failed.
        productsArrived(list->toDictionary());
    });
}

void KXStoreCatalogue::loadProductsListFromCache() {
    QFile file(listCachePath());
    // An empty cache path fails to open and also ends in failed.
    if (!file.open(QIODevice::ReadOnly) || file.size() > m_settings.maxDocumentBytes) {
        emit failed();
        return;
    }
    const std::optional<Value> list = kx::readPropertyList(file.readAll());
    if (!list || list->type() != Value::Type::Dictionary) {
        emit failed();
        return;
    }
    productsArrived(list->toDictionary());
}

void KXStoreCatalogue::productsArrived(const ValueDictionary& list) {
    const auto news = list.find(QStringLiteral("IAPNewsIdentifier"));
    // News is announced before Products is checked, so a list without products can still announce
    // it.
    if (news != list.end())
        announceNews(news->second.toString());
    const auto products = list.find(QStringLiteral("Products"));
    if (products == list.end() || products->second.type() != Value::Type::Array) {
        emit failed();
        return;
    }
    emit productsReady(products->second.toArray());
}

void KXStoreCatalogue::announceNews(const QString& identifier) {
    const QString key = KXStoreSettingsKey(identifier);
    // Each identifier is announced once, because the flag under its settings key is set after
    // scheduling. Without a notification service, nothing is scheduled or flagged.
    if (key.isEmpty() || m_settings.defaults->boolValue(key) || !m_settings.notifications)
        return;
    KXUserNotification notice;
    notice.identifier = identifier;
    notice.title = kx::localized(QStringLiteral("NewIAP"));
    notice.informativeText = kx::localized(QStringLiteral("NewIAPTip"));
    notice.actionButtonTitle = kx::localized(QStringLiteral("Check"));
    notice.deliveryDelay = m_settings.newsDelay;
    m_settings.notifications->scheduleNotification(notice);
    m_settings.defaults->setValue(key, Value(true));
}

// ---- entries ----

KXProductResourceEntity::KXProductResourceEntity(QString dataFolder, kx::UserDefaults* defaults, QObject* parent)
    : QObject(parent), m_dataFolder(std::move(dataFolder)), m_defaults(defaults) {}

QString KXProductResourceEntity::imageFolderName() const {
    // Both product images share the folder named after the logo address's parent: /a/logos/x.png
    // gives logos.
    return KXStoreParentFolderNameForURL(m_logoURL);
}

QString KXProductResourceEntity::cacheFolder() const {
    const QString name = imageFolderName();
    if (name.isEmpty() || m_dataFolder.isEmpty())
        return {};
    const QString path = m_dataFolder + u'/' + name;
    const QFileInfo info(path);
    if (info.isSymLink())
        return {};  // never write through a link planted in the cache
    // The folder is created on demand; a path that is neither a folder nor creatable gives empty,
    // and then no image is cached.
    if (!info.isDir() && !QDir().mkpath(path))
        return {};
    return path;
}

QString KXProductResourceEntity::cachePathFor(const QString& url) const {
    const QString name = KXStoreFileNameForURL(url);
    // Empty when the address has no usable file name or there is no cache folder.
    const QString folder = name.isEmpty() ? QString() : cacheFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + name;
}

QString KXProductResourceEntity::logoCachePath() const {
    return cachePathFor(m_logoURL);
}

QString KXProductResourceEntity::previewCachePath() const {
    return cachePathFor(m_previewURL);
}

void KXProductResourceEntity::setLogoURL(const QString& url) {
    m_logoURL = url;
    loadCachedImage(logoCachePath(), m_logoImage, &KXProductResourceEntity::logoImageChanged);
}

void KXProductResourceEntity::setPreviewURL(const QString& url) {
    m_previewURL = url;
    loadCachedImage(previewCachePath(), m_previewImage, &KXProductResourceEntity::previewImageChanged);
}

void KXProductResourceEntity::loadCachedImage(const QString& path, QImage& image,
                                              void (KXProductResourceEntity::*changed)()) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // Whatever the read gives, even a null image, replaces the held one before the change is
    // signalled.
    image = KXStoreImageLoader::readImageFile(path);
    emit(this->*changed)();
}

void KXProductResourceEntity::checkVersion(std::int64_t version) {
    const QString key = KXStoreSettingsKey(productIdentifier);
    // Only a version above the stored one clears the image folder and records the new version, so
    // the images are fetched anew. With no identifier there is no key and nothing is cleared.
    if (key.isEmpty() || m_defaults->integerValue(key) >= version)
        return;
    KXRemoveFolderInside(m_dataFolder, imageFolderName());
    m_defaults->setValue(key, Value(version));
}

void KXProductResourceEntity::downloadLogoImage(KXStoreImageLoader& loader) {
    downloadImage(loader, m_logoURL, logoCachePath(), m_logoImage, m_downloadingLogo,
                  &KXProductResourceEntity::logoImageChanged);
}

void KXProductResourceEntity::downloadPreviewImage(KXStoreImageLoader& loader) {
    downloadImage(loader, m_previewURL, previewCachePath(), m_previewImage, m_downloadingPreview,
                  &KXProductResourceEntity::previewImageChanged);
}

void KXProductResourceEntity::downloadImage(KXStoreImageLoader& loader, const QString& url, const QString& cachePath,
                                            QImage& image, bool& downloading, void (KXProductResourceEntity::*changed)()) {
    // Nothing is done when an image is already held, a download is running or the address is
    // empty.
    if (!image.isNull() || downloading || url.isEmpty())
        return;
    downloading = true;
    // The fields live as long as the entry; the entry may go before the fetch ends.
    QPointer<KXProductResourceEntity> self(this);
    loader.load(QUrl(url), cachePath, [self, &image, &downloading, changed](const QImage& loaded) {
        if (!self)
            return;
        // The flag clears even on failure, so a later call can try again.
        downloading = false;
        if (loaded.isNull())
            return;
        image = loaded;
        emit(self->*changed)();
    });
}

KXProductResourceEntity* KXProductResourceEntity::fromDictionary(const ValueDictionary& product,
                                                                 const QString& dataFolder,
                                                                 kx::UserDefaults* defaults, QObject* parent) {
    // Missing keys give empty strings, and a missing Version counts as 0.
    const auto text = [&](const char* key) {
        const auto it = product.find(QString::fromLatin1(key));
        return it == product.end() ? QString() : it->second.toString();
    };
    auto* entry = new KXProductResourceEntity(dataFolder, defaults, parent);
    entry->productName = text("Name");
    entry->productDescription = text("Description");
    entry->productIdentifier = text("Identifier");
    entry->contentURL = text("Content URL");
    // The logo first: the image folder is named from its address.
    entry->setLogoURL(text("Logo URL"));
    entry->setPreviewURL(text("Preview URL"));
    const auto version = product.find(QStringLiteral("Version"));
    entry->checkVersion(version == product.end() ? 0 : version->second.toInteger());
    return entry;
}
