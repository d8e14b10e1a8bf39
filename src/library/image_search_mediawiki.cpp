#include "library/image_search_mediawiki.h"

#include "library/image_search_searcher.h"

#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr int kMaxRecords = 100;
// What a record's sizes say when the answer says nothing usable, as for every other service.
const QString kUnknownSize = QStringLiteral("100");

const kx::Value* valueOf(const kx::ValueDictionary& dictionary, const char* key) {
    const auto it = dictionary.find(QString::fromLatin1(key));
    return it != dictionary.end() ? &it->second : nullptr;
}

// A whole number of pixels the answer states plainly; the unknown size otherwise.
QString sizeOf(const kx::ValueDictionary& dictionary, const char* key) {
    const kx::Value* value = valueOf(dictionary, key);
    if (!value || value->type() != kx::Value::Type::Integer)
        return kUnknownSize;
    const std::int64_t pixels = value->toInteger();
    return pixels > 0 && pixels <= 100000 ? QString::number(pixels) : kUnknownSize;
}

// The pictures a remote original is decoded from; documents, drawings, sound and video are left out.
bool isDecodableType(const QString& mime) {
    static const QStringList types{QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                                   QStringLiteral("image/gif"), QStringLiteral("image/webp")};
    return mime.isEmpty() || types.contains(mime.toLower());
}

// "File:Red rose.jpg" is shown as "Red rose.jpg"; the namespace's name differs between wikis.
QString titleWithoutNamespace(const QString& title) {
    const qsizetype colon = title.indexOf(u':');
    return colon >= 0 ? title.mid(colon + 1) : title;
}

struct Found {
    std::int64_t index = std::numeric_limits<std::int64_t>::max();
    std::shared_ptr<KXGoogleImage> image;
};

std::shared_ptr<KXGoogleImage> recordOfPage(const kx::ValueDictionary& page) {
    const kx::Value* infos = valueOf(page, "imageinfo");
    if (!infos || infos->type() != kx::Value::Type::Array || infos->toArray().empty())
        return nullptr;
    const kx::Value& first = infos->toArray().front();
    if (first.type() != kx::Value::Type::Dictionary)
        return nullptr;
    const kx::ValueDictionary& info = first.toDictionary();
    const QString original = imageSearchWebAddress(info, "url");
    if (original.isEmpty() || !isDecodableType(imageSearchString(info, "mime")))
        return nullptr;
    const QString title = titleWithoutNamespace(imageSearchString(page, "title"));
    return std::make_shared<KXGoogleImage>(title, title, sizeOf(info, "height"), imageSearchWebAddress(info, "descriptionurl"),
                                           original, sizeOf(info, "thumbheight"), imageSearchWebAddress(info, "thumburl"),
                                           sizeOf(info, "thumbwidth"), title, title, original, original, original,
                                           sizeOf(info, "width"));
}

}  // namespace

bool isMediaWikiSearchAddress(const QString& serviceAddress) {
    return QUrl(serviceAddress).path().endsWith(QLatin1String("/api.php"));
}

QString mediaWikiSearchRequestString(const QString& apiAddress, const QString& keywords) {
    QUrl url(apiAddress);
    // The query is written out whole, so that the words keep the encoding every search gives them.
    const QByteArray query = "action=query&format=json&formatversion=2&generator=search&gsrnamespace=6&gsrlimit=" +
                             QByteArray::number(kMediaWikiSearchLimit) +
                             "&gsrsearch=" + KXImageSearcher::queryWords(keywords) +
                             "&prop=imageinfo&iiprop=url%7Csize%7Cmime&iiurlwidth=" +
                             QByteArray::number(kMediaWikiThumbnailWidth);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

std::vector<std::shared_ptr<KXGoogleImage>> imagesFromMediaWikiAnswer(const kx::Value& answer) {
    std::vector<std::shared_ptr<KXGoogleImage>> images;
    const kx::Value* query = valueOf(answer.toDictionary(), "query");
    const kx::Value* pages = query ? valueOf(query->toDictionary(), "pages") : nullptr;
    if (!pages)
        return images;
    // Newer answers list the pages in an array, older ones in an object keyed by page id.
    std::vector<const kx::Value*> entries;
    if (pages->type() == kx::Value::Type::Array) {
        for (const kx::Value& page : pages->toArray())
            entries.push_back(&page);
    } else {
        for (const auto& [id, page] : pages->toDictionary())
            entries.push_back(&page);
    }
    std::vector<Found> found;
    for (const kx::Value* entry : entries) {
        if (entry->type() != kx::Value::Type::Dictionary)
            continue;
        const kx::ValueDictionary& page = entry->toDictionary();
        Found item;
        item.image = recordOfPage(page);
        if (!item.image)
            continue;
        if (const kx::Value* index = valueOf(page, "index"); index && index->type() == kx::Value::Type::Integer)
            item.index = index->toInteger();
        found.push_back(std::move(item));
    }
    // The pages come in no particular order; "index" is their place in the search.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.index < b.index; });
    for (Found& item : found) {
        if (int(images.size()) >= kMaxRecords)
            break;
        images.push_back(std::move(item.image));
    }
    return images;
}

QString imageSearchString(const kx::ValueDictionary& entry, const char* key) {
    const kx::Value* value = valueOf(entry, key);
    return value && value->type() == kx::Value::Type::String ? value->toString() : QString();
}

QString imageSearchWebAddress(const kx::ValueDictionary& entry, const char* key) {
    const QString address = imageSearchString(entry, key);
    return isWebImageAddress(address) ? address : QString();
}
