/*
 * Each search takes a new generation, builds the request for the configured kind of service and
 * runs the fetch on the global thread pool; the worker parses the JSON and queues the records to
 * the main thread through the shared Inbox. answerArrived keeps them only while the generation
 * still matches, so a slower older answer never overwrites a newer one, and the destructor clears
 * the Inbox's pointer so that a late answer finds no searcher.
 */
#include "library/image_search_searcher.h"

#include "library/image_search_mediawiki.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/thread_handover.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>

#include <functional>

struct KXImageSearcher::Inbox {
    KXImageSearcher* searcher = nullptr;
};

namespace {

constexpr int kMaxAnswerEntries = 100;
// The size every record starts with, until its thumbnail tells the real one.
const QString kInitialSize = QStringLiteral("100");

}  // namespace

KXImageSearcher::KXImageSearcher() : m_inbox(std::make_shared<Inbox>()) {
    m_inbox->searcher = this;
    setServiceAddress(kx::Bundle::main().infoValue(KXImageSearchURLKey).toString());
}

KXImageSearcher::~KXImageSearcher() {
    // Answers still on their way find no searcher.
    m_inbox->searcher = nullptr;
}

void KXImageSearcher::setServiceAddress(const QString& address) {
    // An address that is not a web address is stored empty, which makes isAvailable false and
    // keeps every search from being sent.
    m_serviceAddress = isWebImageAddress(address) ? address : QString();
}

QStringList KXImageSearcher::keywordPieces(const QString& keywords) {
    // Each separator splits on its own, so "red  rose" gives "red", "", "rose", which queryWords
    // turns into red++rose.
    static const QRegularExpression separators(QStringLiteral("[ +,.;/&\\\\\\-_]"));
    return keywords.split(separators);
}

QByteArray KXImageSearcher::queryWords(const QString& keywords) {
    QByteArrayList encoded;
    for (const QString& piece : keywordPieces(keywords))
        encoded.append(QUrl::toPercentEncoding(piece));
    return encoded.join('+');
}

QString KXImageSearcher::searchRequestString(const QString& serviceAddress, const QString& keywords) {
    QString address = serviceAddress;
    if (address.endsWith(u'/'))
        address.chop(1);
    return address + QStringLiteral("/search?tbm=isch&") +
           QStringLiteral("q=%1&&ijn=%2").arg(QString::fromLatin1(queryWords(keywords))).arg(0u);
}

KXImageSearcher::ImageList KXImageSearcher::imagesFromAnswer(const kx::Value& answer) {
    ImageList images;
    if (answer.type() != kx::Value::Type::Dictionary)
        return images;
    const auto& top = answer.toDictionary();
    const auto results = top.find(QStringLiteral("images_results"));
    if (results == top.end() || results->second.type() != kx::Value::Type::Array)
        return images;
    for (const kx::Value& value : results->second.toArray()) {
        // The cap counts records made; entries that are not objects are skipped uncounted, and an
        // entry lacking addresses still becomes a record with empty ones.
        if (int(images.size()) >= kMaxAnswerEntries)
            break;
        if (value.type() != kx::Value::Type::Dictionary)
            continue;
        const kx::ValueDictionary& entry = value.toDictionary();
        const QString title = imageSearchString(entry, "title");
        const QString original = imageSearchWebAddress(entry, "original");
        images.push_back(std::make_shared<KXGoogleImage>(
            title, title, kInitialSize, imageSearchString(entry, "html"), original, kInitialSize,
            imageSearchWebAddress(entry, "thumbnail"), kInitialSize, title, title, original, original, original,
            kInitialSize));
    }
    return images;
}

KXImageSearcher::ImageList KXImageSearcher::imagesFromAnswerData(const QByteArray& data) {
    const std::optional<kx::Value> answer = valueWithJSONData(data);
    return answer ? imagesFromAnswer(*answer) : ImageList();
}

void KXImageSearcher::searchPhotosWithKeyword(const QString& keywords) {
    if (m_delegate)
        m_delegate->clearSearchImage();
    m_imageList.clear();
    m_lastSearchFailed = false;
    // The generation rises even when nothing is sent, so an answer still on its way from an
    // earlier search is dropped on arrival.
    const std::uint64_t generation = ++m_generation;
    if (!isAvailable()) {
        if (m_delegate)
            m_delegate->imageSearcherDidFinishSearching(this);
        return;
    }
    ++m_underWay;
    const bool mediaWiki = isMediaWikiSearchAddress(m_serviceAddress);
    const QString request = mediaWiki ? mediaWikiSearchRequestString(m_serviceAddress, keywords)
                                      : searchRequestString(m_serviceAddress, keywords);
    // The worker gets copies of the request and limits and only a weak pointer to the inbox, never
    // the searcher itself.
    const JSONFetchLimits limits = m_limits;
    std::weak_ptr<Inbox> inbox = m_inbox;
    std::function<void()> job = [request, mediaWiki, limits, inbox, generation] {
        kx::takePoolHandOver();
        const std::optional<kx::Value> answer = dictionaryWithContentsOfJSONURLString(request, limits);
        ImageList images;
        if (answer)
            images = mediaWiki ? imagesFromMediaWikiAnswer(*answer) : imagesFromAnswer(*answer);
        // reached tells a failed fetch from an answer with no usable entries; both leave images
        // empty.
        const bool reached = answer.has_value();
        // The records go to the main thread, which alone decides whether this search is still the latest.
        kx::announcePoolHandOver();
        // Posting to the application object runs the lambda in the main thread's event loop, where
        // the inbox is locked and its searcher checked before anything is touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [inbox, generation, reached, images = std::move(images)]() mutable {
                kx::takePoolHandOver();
                if (const std::shared_ptr<Inbox> box = inbox.lock(); box && box->searcher)
                    box->searcher->answerArrived(generation, reached, std::move(images));
            },
            Qt::QueuedConnection);
    };
    kx::announcePoolHandOver();
    QThreadPool::globalInstance()->start(std::move(job));
}

void KXImageSearcher::answerArrived(std::uint64_t generation, bool reached, ImageList images) {
    --m_underWay;
    // A mismatch leaves the results and failure flag as the newer search set them and tells no
    // delegate.
    if (generation != m_generation)
        return;  // a newer search has started since
    m_lastSearchFailed = !reached;
    m_imageList = std::move(images);
    if (m_delegate)
        m_delegate->imageSearcherDidFinishSearching(this);
}

std::shared_ptr<KXGoogleImage> KXImageSearcher::imageAtIndex(std::int64_t index) const {
    if (index < 0 || index >= std::int64_t(m_imageList.size()))
        return nullptr;
    return m_imageList[size_t(index)];
}
