// The image search through a MediaWiki API, such as Wikimedia Commons' (https://commons.wikimedia.org/w/
// api.php), which answers without a key. The words are searched in the File namespace and each page found
// comes back with its image information: the address and size of the original, of a thumbnail and of its
// description page. Each such page becomes a KXGoogleImage record as an entry of the other kind of service
// would: its title without the namespace, the original as `url` (and the addresses that repeat it), the
// thumbnail as `tbUrl`, the description page as `html`.
//
// The answer is untrusted, like any other: only http and https addresses are kept, only pictures the program
// can decode from the web (JPEG, PNG, GIF, WebP) are listed, and at most 100 records are made.
#pragma once

#include "images/image_search_record.h"
#include "platform/foundation/value.h"

#include <QString>

#include <memory>
#include <vector>

// How many pages one search asks for; the API scales at most 50 thumbnails per request.
inline constexpr int kMediaWikiSearchLimit = 50;
// The width thumbnails are asked for: a standard thumbnail step of Wikimedia's, as wide as the widest cell.
inline constexpr int kMediaWikiThumbnailWidth = 330;

// Whether the service address is a MediaWiki API: an address whose path ends in "/api.php".
bool isMediaWikiSearchAddress(const QString& serviceAddress);

// The request of a search for the keywords: the API address with the query of a File namespace search
// (generator=search, gsrnamespace=6) and the image information of the pages found (addresses, sizes, type,
// a thumbnail kMediaWikiThumbnailWidth wide), as JSON. The words are split as every search splits them.
QString mediaWikiSearchRequestString(const QString& apiAddress, const QString& keywords);

// The records of a parsed answer, in the order of the search (the pages' "index"); the pages may come as an
// array or as an object keyed by page id. Nothing when the answer is not such a document.
std::vector<std::shared_ptr<KXGoogleImage>> imagesFromMediaWikiAnswer(const kx::Value& answer);

// A string field of an answer's entry; empty when it is missing or not a string.
QString imageSearchString(const kx::ValueDictionary& entry, const char* key);
// An address field of an answer's entry that leads to a picture on the web (http or https); empty otherwise.
QString imageSearchWebAddress(const kx::ValueDictionary& entry, const char* key);
