// Feeds arbitrary bytes to the image search's answer readers (the "images_results" form and a MediaWiki API's)
// as if a service had sent them: whatever comes back holds at most 100 records, and every address kept in a
// record is an http or https address.
#include "fuzz_support.h"
#include "library/image_search_mediawiki.h"
#include "library/image_search_searcher.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qInstallMessageHandler(kxfuzz::quiet);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto check = [](const std::vector<std::shared_ptr<KXGoogleImage>>& images) {
        kxfuzz::require(images.size() <= 100);
        for (const auto& image : images) {
            kxfuzz::require(image != nullptr);
            kxfuzz::require(image->url().isEmpty() || isWebImageAddress(image->url()));
            kxfuzz::require(image->tbUrl().isEmpty() || isWebImageAddress(image->tbUrl()));
            kxfuzz::require(image->url() == image->originalContextURL());
        }
    };
    check(KXImageSearcher::imagesFromAnswerData(bytes));
    if (const std::optional<kx::Value> answer = valueWithJSONData(bytes)) {
        const auto images = imagesFromMediaWikiAnswer(*answer);
        check(images);
        for (const auto& image : images) {
            // A MediaWiki record always has the original it was kept for, and sizes a drop can believe.
            kxfuzz::require(!image->url().isEmpty());
            kxfuzz::require(image->html().isEmpty() || isWebImageAddress(image->html()));
            kxfuzz::require(imageDimensionFromString(image->width()).has_value());
            kxfuzz::require(imageDimensionFromString(image->height()).has_value());
        }
    }
    return 0;
}
