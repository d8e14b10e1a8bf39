// The internet image search against a loopback server: the request line, the answer's records, superseded
// searches, failed answers, untrusted entries; and the search record with its archive and drag data.
#include "images/image_search_record.h"
#include "library/image_search_mediawiki.h"
#include "library/image_search_searcher.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/property_list.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

using kxtest::HttpTestServer;
using kxtest::Response;
using kxtest::waitFor;

namespace {

// Records the searcher's two callbacks so the tests can count how many searches cleared the list
// and how many finished, and keep the size and first title of the list as it stood at the last
// finish.
struct RecordingDelegate : KXImageSearcherDelegate {
    void clearSearchImage() override { ++clears; }
    // The snapshot is taken inside the callback because a later search replaces the searcher's
    // list; when the list is empty, imageAtIndex(0) gives null and firstTitle becomes a null
    // string instead of failing.
    void imageSearcherDidFinishSearching(KXImageSearcher* searcher) override {
        ++finishes;
        lastCount = int(searcher->imageList().size());
        firstTitle = searcher->imageAtIndex(0) ? searcher->imageAtIndex(0)->title() : QString();
    }
    int clears = 0;
    int finishes = 0;
    // Starts at -1 so a test can tell a search that never finished from one that finished with
    // zero results.
    int lastCount = -1;
    QString firstTitle;
};

// Builds a plain service answer with one entry per title. Each entry also has an html field and an
// unknown "extra" key, and the top object has an unknown "other" key, so the parser has to skip
// fields it does not use.
QByteArray answerWithTitles(const QStringList& titles) {
    QByteArrayList entries;
    int n = 0;
    for (const QString& title : titles) {
        // Incremented before use, so numbering starts at 1: the first title's original ends in
        // 1.jpg and its thumbnail in 1.png.
        ++n;
        // Titles are pasted in without JSON escaping, so callers must pass titles that contain no
        // quotes or backslashes.
        entries.append("{\"title\":\"" + title.toUtf8() + "\",\"html\":\"<b>" + title.toUtf8() +
                       "</b>\",\"original\":\"https://img.example.org/" + QByteArray::number(n) +
                       ".jpg\",\"thumbnail\":\"http://tb.example.org/" + QByteArray::number(n) +
                       ".png\",\"extra\":42}");
    }
    return "{\"images_results\":[" + entries.join(',') + "],\"other\":true}";
}

// queryWords splits the keywords at punctuation and spaces, percent-encodes each piece as UTF-8
// and joins the pieces with plus. For example, "red-roses & tulips" splits at the hyphen, the
// space, the ampersand and the second space into red, roses, two empty pieces and tulips, which
// gives red+roses+++tulips. Characters such as %, ?, # and = are not separators; they are escaped.
TEST(ImageSearchWordsTest, PiecesArePercentEncodedOneByOneAndJoinedWithPlus) {
    struct Case {
        QString keywords;
        QByteArray words;
    };
    const Case cases[] = {
        {QStringLiteral("red-roses & tulips"), "red+roses+++tulips"},
        {QStringLiteral("cat"), "cat"},
        {QStringLiteral(""), ""},
        {QStringLiteral("a,b.c;d/e\\f_g"), "a+b+c+d+e+f+g"},
        {QStringLiteral("caf\u00e9 au lait"), "caf%C3%A9+au+lait"},
        {QStringLiteral("50% off?#x=1"), "50%25+off%3F%23x%3D1"},
        {QStringLiteral("a+b"), "a+b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords.toStdString());
        EXPECT_EQ(KXImageSearcher::queryWords(c.keywords), c.words);
    }
    // The request line is the service address followed by search?tbm=isch&q=, the encoded words
    // and &&ijn=0. The doubled ampersand is part of the expected line.
    EXPECT_EQ(KXImageSearcher::searchRequestString(QStringLiteral("https://search.example.org/"),
                                                   QStringLiteral("red-roses & tulips")),
              QStringLiteral("https://search.example.org/search?tbm=isch&q=red+roses+++tulips&&ijn=0"));
}

// A full search against the loopback server: one GET request with the encoded line,
// clearSearchImage called at once, the finish callback delivered later from the event loop, and
// records filled from the answer's entries.
TEST(ImageSearchTest, SendsTheRequestLineAndTurnsEntriesIntoRecords) {
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.setRoute("/search", Response::json(answerWithTitles({QStringLiteral("Rose"), QStringLiteral("Tulip")})));
    KXImageSearcher searcher;
    RecordingDelegate delegate;
    searcher.setDelegate(&delegate);
    searcher.setServiceAddress(server.baseAddress());
    ASSERT_TRUE(searcher.isAvailable());

    searcher.searchPhotosWithKeyword(QStringLiteral("red-roses & tulips"));
    // The clear callback fires before the request is answered, so its count is already 1 without
    // waiting.
    EXPECT_EQ(delegate.clears, 1);
    ASSERT_TRUE(waitFor([&] { return delegate.finishes == 1; }));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, "/search?tbm=isch&q=red+roses+++tulips&&ijn=0");

    ASSERT_EQ(delegate.lastCount, 2);
    // imageCount is a fixed 100, however many results arrived. Indices past the list, or negative,
    // give null.
    EXPECT_EQ(KXImageSearcher::imageCount(), 100);
    EXPECT_EQ(searcher.imageAtIndex(-1), nullptr);
    EXPECT_EQ(searcher.imageAtIndex(2), nullptr);
    EXPECT_EQ(searcher.imageAtIndex(100), nullptr);
    const auto rose = searcher.imageAtIndex(0);
    ASSERT_TRUE(rose);
    // An entry's title fills all four text fields of the record, and its original address fills
    // all four address fields.
    for (const QString& s : {rose->content(), rose->contentNoFormatting(), rose->title(), rose->titleNoFormatting()})
        EXPECT_EQ(s, QStringLiteral("Rose"));
    EXPECT_EQ(rose->html(), QStringLiteral("<b>Rose</b>"));
    for (const QString& s : {rose->url(), rose->unescapedUrl(), rose->visibleUrl(), rose->originalContextURL()})
        EXPECT_EQ(s, QStringLiteral("https://img.example.org/1.jpg"));
    EXPECT_EQ(rose->tbUrl(), QStringLiteral("http://tb.example.org/1.png"));
    // The plain answer gives no sizes, so all four dimensions fall back to the string "100".
    for (const QString& s : {rose->width(), rose->height(), rose->tbWidth(), rose->tbHeight()})
        EXPECT_EQ(s, QStringLiteral("100"));
    EXPECT_EQ(searcher.imageAtIndex(1)->title(), QStringLiteral("Tulip"));
}

// The first search's answer is held back 600 ms, so the second search's answer arrives first. The
// late answer must then be dropped instead of replacing the newer results.
TEST(ImageSearchTest, AnAnswerOvertakenByANewerSearchIsDropped) {
    HttpTestServer server;
    // The first search's answer is slow; the second's comes at once.
    Response slow = Response::json(answerWithTitles({QStringLiteral("Old")}));
    slow.delay = std::chrono::milliseconds(600);
    // Routes match the full request line, so each keyword gets its own response.
    server.setRoute("/search?tbm=isch&q=first&&ijn=0", slow);
    server.setRoute("/search?tbm=isch&q=second&&ijn=0", Response::json(answerWithTitles({QStringLiteral("New")})));
    KXImageSearcher searcher;
    RecordingDelegate delegate;
    searcher.setDelegate(&delegate);
    searcher.setServiceAddress(server.baseAddress());

    searcher.searchPhotosWithKeyword(QStringLiteral("first"));
    // Waiting until the first request has reached the server makes sure the second search really
    // overtakes a request already sent.
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
    searcher.searchPhotosWithKeyword(QStringLiteral("second"));
    // searchesUnderWay counts requests that are not yet answered, so zero means the slow answer
    // has also come back and been ignored.
    ASSERT_TRUE(waitFor([&] { return searcher.searchesUnderWay() == 0; }));
    EXPECT_EQ(server.requests().size(), 2u);
    // Both searches cleared the list, but only the newer one reported finishing, and the
    // generation counted both starts.
    EXPECT_EQ(delegate.clears, 2);
    EXPECT_EQ(delegate.finishes, 1);
    EXPECT_EQ(delegate.firstTitle, QStringLiteral("New"));
    EXPECT_EQ(searcher.imageList().size(), 1u);
    EXPECT_EQ(searcher.searchGeneration(), 2u);
}

// Every bad answer ends in one finish callback and no records. lastSearchFailed is true for an
// error status (even the 500 whose body is valid JSON) and for a body that is not JSON. It is
// false when the body parses but has no usable images_results array, which counts as an empty
// result.
TEST(ImageSearchTest, FailedAnswersGiveNoResultsButAreReported) {
    // Whether the searcher says the service could not be had, as against an answer that lists nothing.
    const std::pair<Response, bool> cases[] = {
        {Response{500, "{\"images_results\":[]}", "application/json", {}, {}}, true},
        {Response{200, "<html>not json</html>", "text/html", {}, {}}, true},
        {Response{200, "[1, 2, 3]", "application/json", {}, {}}, false},
        {Response{200, "{\"images_results\":\"none\"}", "application/json", {}, {}}, false},
        {Response{404, "", "text/plain", {}, {}}, true},
    };
    for (const auto& [response, failed] : cases) {
        SCOPED_TRACE(response.status);
        // A fresh server, searcher and delegate for each case, so no route or count carries over
        // between cases.
        HttpTestServer server;
        server.setRoute("/search", response);
        KXImageSearcher searcher;
        RecordingDelegate delegate;
        searcher.setDelegate(&delegate);
        searcher.setServiceAddress(server.baseAddress());
        searcher.searchPhotosWithKeyword(QStringLiteral("x"));
        ASSERT_TRUE(waitFor([&] { return delegate.finishes == 1; }));
        EXPECT_EQ(delegate.lastCount, 0);
        EXPECT_EQ(searcher.imageAtIndex(0), nullptr);
        EXPECT_EQ(searcher.lastSearchFailed(), failed);
    }
}

// None of the four rejected address forms (empty, ftp, file, unparsable) makes the searcher
// available. A search while it is unavailable sends no request, yet still calls the finish
// callback at once with zero results.
TEST(ImageSearchTest, WithoutAServiceAddressNothingIsSent) {
    KXImageSearcher searcher;
    RecordingDelegate delegate;
    searcher.setDelegate(&delegate);
    for (const QString& address : {QString(), QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("file:///tmp"),
                                   QStringLiteral("not an address")}) {
        searcher.setServiceAddress(address);
        EXPECT_FALSE(searcher.isAvailable()) << address.toStdString();
    }
    searcher.searchPhotosWithKeyword(QStringLiteral("cat"));
    EXPECT_EQ(searcher.searchesUnderWay(), 0);
    EXPECT_EQ(delegate.finishes, 1);
    EXPECT_EQ(delegate.lastCount, 0);
}

// An answer of a MediaWiki API in its documented form (formatversion=2): the pages found by a File namespace
// search, in no particular order, each with its place in the search ("index") and its image information.
// Addresses point at `base`. One page is a PDF and one a video, which the program cannot place; one has no
// image information (a file that was deleted).
QByteArray mediaWikiAnswer(const QString& base) {
    // The pages come with indexes 3, 1, 2, 4 and 5, so a reader that kept the array order would
    // put the tulip before the rose. The continue block does not lead to a second request: the
    // test below expects exactly one.
    QByteArray answer = R"({"batchcomplete":true,"continue":{"gsroffset":50,"continue":"gsroffset||"},
"query":{"pages":[
 {"pageid":301,"ns":6,"title":"File:Tulip field.png","index":3,"imagerepository":"local","imageinfo":[
  {"size":52011,"width":1600,"height":900,"thumburl":"BASE/thumb/tulip-330px.png","thumbwidth":330,
   "thumbheight":186,"url":"BASE/orig/Tulip_field.png","descriptionurl":"BASE/wiki/File:Tulip_field.png",
   "descriptionshorturl":"BASE/w/index.php?curid=301","mime":"image/png"}]},
 {"pageid":102,"ns":6,"title":"File:Red rose.jpg","index":1,"imagerepository":"local","imageinfo":[
  {"size":2048000,"width":4000,"height":3000,"thumburl":"BASE/thumb/rose-330px.jpg","thumbwidth":330,
   "thumbheight":248,"url":"BASE/orig/Red_rose.jpg","descriptionurl":"BASE/wiki/File:Red_rose.jpg",
   "descriptionshorturl":"BASE/w/index.php?curid=102","mime":"image/jpeg"}]},
 {"pageid":205,"ns":6,"title":"File:Rose catalogue.pdf","index":2,"imagerepository":"local","imageinfo":[
  {"size":99000,"width":1240,"height":1754,"thumburl":"BASE/thumb/catalogue.jpg","thumbwidth":330,
   "thumbheight":467,"url":"BASE/orig/Rose_catalogue.pdf","descriptionurl":"BASE/wiki/File:Rose_catalogue.pdf",
   "mime":"application/pdf"}]},
 {"pageid":406,"ns":6,"title":"File:Roses in wind.webm","index":4,"imageinfo":[
  {"width":1920,"height":1080,"thumburl":"BASE/thumb/wind.jpg","url":"BASE/orig/Roses_in_wind.webm",
   "mime":"video/webm"}]},
 {"pageid":507,"ns":6,"title":"File:Gone.jpg","index":5,"missing":true}
]}})";
    // Every occurrence is replaced, so all addresses in the answer point under the given server.
    return answer.replace("BASE", base.toUtf8());
}

// With an address that ends in the API path, the searcher sends one query. It asks for a search in
// namespace 6 with url, size and mime image information and thumbnails 330 pixels wide, and builds
// records from the image pages only.
TEST(ImageSearchTest, AMediaWikiServiceIsAskedForFilesAndItsImageInformationBecomesRecords) {
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    const QString base = server.baseAddress();
    server.setRoute("/w/api.php", Response::json(mediaWikiAnswer(base)));
    KXImageSearcher searcher;
    RecordingDelegate delegate;
    searcher.setDelegate(&delegate);
    searcher.setServiceAddress(base + QStringLiteral("/w/api.php"));
    ASSERT_TRUE(searcher.isAvailable());
    searcher.searchPhotosWithKeyword(QStringLiteral("red-roses & tulips"));
    ASSERT_TRUE(waitFor([&] { return delegate.finishes == 1; }));

    ASSERT_EQ(server.requests().size(), 1u);
    const kxtest::Request& request = server.requests()[0];
    // The pipes in iiprop are sent as %7C. The keywords are encoded the same way as for the plain
    // service, which gives red+roses+++tulips again.
    EXPECT_EQ(request.path, "/w/api.php?action=query&format=json&formatversion=2&generator=search&gsrnamespace=6"
                            "&gsrlimit=50&gsrsearch=red+roses+++tulips&prop=imageinfo&iiprop=url%7Csize%7Cmime"
                            "&iiurlwidth=330");
    // Public services want to know which program asks.
    EXPECT_TRUE(request.headers.at("user-agent").startsWith("Kollage/")) << request.headers.at("user-agent").data();

    // The pictures, in the order of the search; the PDF, the video and the missing file are left out.
    EXPECT_FALSE(searcher.lastSearchFailed());
    // Of the five pages, only the two picture files remain, ordered by index: the rose (1) comes
    // before the tulip (3) even though the answer lists the tulip first.
    ASSERT_EQ(delegate.lastCount, 2);
    const auto rose = searcher.imageAtIndex(0);
    // The "File:" prefix is stripped from the page title before it fills the four text fields.
    for (const QString& s : {rose->content(), rose->contentNoFormatting(), rose->title(), rose->titleNoFormatting()})
        EXPECT_EQ(s, QStringLiteral("Red rose.jpg"));
    for (const QString& s : {rose->url(), rose->unescapedUrl(), rose->visibleUrl(), rose->originalContextURL()})
        EXPECT_EQ(s, base + QStringLiteral("/orig/Red_rose.jpg"));
    EXPECT_EQ(rose->tbUrl(), base + QStringLiteral("/thumb/rose-330px.jpg"));
    // In this mode html holds the address of the file's description page, not markup.
    EXPECT_EQ(rose->html(), base + QStringLiteral("/wiki/File:Red_rose.jpg"));
    EXPECT_EQ(rose->width(), QStringLiteral("4000"));
    EXPECT_EQ(rose->height(), QStringLiteral("3000"));
    EXPECT_EQ(rose->tbWidth(), QStringLiteral("330"));
    // The thumbnail sizes come from thumbwidth and thumbheight, so they are 330 and 248, not the
    // "100" fallback of the plain answer.
    EXPECT_EQ(rose->tbHeight(), QStringLiteral("248"));
    EXPECT_EQ(searcher.imageAtIndex(1)->title(), QStringLiteral("Tulip field.png"));
}

// imagesFromMediaWikiAnswer reads an already parsed value. It accepts pages either as an array or
// as an object keyed by page id, and orders them by index in both forms. An error answer or an
// answer without pages gives no records. Pages that are not objects, and pages with a numeric
// title, a javascript address or an image-information entry that is not an object, are dropped.
TEST(ImageSearchAnswerTest, MediaWikiAnswersInEitherFormAndUntrustedValuesAreReadDefensively) {
    struct Case {
        const char* name;
        QByteArray answer;
        QStringList titles;
    };
    const Case cases[] = {
        {"pages keyed by id, as in the older form",
         R"json({"query":{"pages":{"17":{"title":"File:B.gif","index":2,"imageinfo":[{"url":"https://e.org/b.gif",
            "mime":"image/gif"}]},"9":{"title":"File:A.webp","index":1,"imageinfo":[{"url":"https://e.org/a.webp",
            "thumburl":"https://e.org/a-t.webp","mime":"image/webp"}]}}}})json",
         {"A.webp", "B.gif"}},
        {"an error from the service", R"json({"error":{"code":"nosrsearch","info":"The search parameter must be set."}})json",
         {}},
        {"no pages", R"json({"batchcomplete":true})json", {}},
        {"odd values",
         R"json({"query":{"pages":[7,"x",null,{"title":5,"index":"first","imageinfo":[{"url":"javascript:alert(1)"}]},
            {"title":"File:Ok.jpg","imageinfo":[{"url":"https://e.org/ok.jpg","thumburl":"file:///etc/passwd",
            "width":-4,"height":1e300,"descriptionurl":"ftp://e.org/"}]},{"title":"No colon","imageinfo":[7]}]}})json",
         {"Ok.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<kx::Value> answer = valueWithJSONData(c.answer);
        ASSERT_TRUE(answer);
        const auto images = imagesFromMediaWikiAnswer(*answer);
        QStringList titles;
        for (const auto& image : images) {
            titles << image->title();
            // In every surviving record, the thumbnail and description addresses are either empty
            // or pass isWebImageAddress, so the file and ftp addresses of the Ok.jpg page are not
            // kept.
            EXPECT_TRUE(image->tbUrl().isEmpty() || isWebImageAddress(image->tbUrl()));
            EXPECT_TRUE(image->html().isEmpty() || isWebImageAddress(image->html()));
            // Sizes such as -4 and 1e300 do not pass strict parsing, so they must not survive as
            // they are: every record's width and height must read back as a valid dimension.
            EXPECT_TRUE(imageDimensionFromString(image->width()).has_value());
            EXPECT_TRUE(imageDimensionFromString(image->height()).has_value());
        }
        EXPECT_EQ(titles, c.titles);
    }
    // At most 100 records, however long the answer.
    QByteArray many = R"json({"query":{"pages":[)json";
    // 150 valid pages show that the cap cuts the list to 100 instead of rejecting the answer.
    for (int i = 0; i < 150; ++i)
        many += QByteArray(i ? "," : "") + R"json({"title":"File:x.png","imageinfo":[{"url":"https://e.org/x.png"}]})json";
    many += "]}}";
    EXPECT_EQ(imagesFromMediaWikiAnswer(*valueWithJSONData(many)).size(), 100u);
    // The address decides which request and which reader are used. The API path on a public wiki
    // counts as a MediaWiki address; a plain service root does not.
    EXPECT_TRUE(isMediaWikiSearchAddress(QStringLiteral("https://commons.wikimedia.org/w/api.php")));
    EXPECT_FALSE(isMediaWikiSearchAddress(QStringLiteral("https://search.example.org/")));
}

// The plain reader keeps at most 100 records and drops entries that are not objects. It keeps
// object entries with bad fields and blanks only those fields: a numeric title, a javascript or
// ftp original and a file thumbnail become empty, while the https thumbnail and the http original
// are kept.
TEST(ImageSearchAnswerTest, UntrustedEntriesAreReadDefensively) {
    QByteArray many = "{\"images_results\":[";
    for (int i = 0; i < 150; ++i)
        many += QByteArray(i ? "," : "") + "{\"title\":\"t\",\"original\":\"https://e.org/a.png\"}";
    many += "]}";
    EXPECT_EQ(KXImageSearcher::imagesFromAnswerData(many).size(), 100u);

    const auto images = KXImageSearcher::imagesFromAnswerData(
        "{\"images_results\":[7, \"text\", null,"
        "{\"title\":5,\"original\":\"javascript:alert(1)\",\"thumbnail\":\"file:///etc/passwd\"},"
        "{\"original\":\"ftp://e.org/x.png\",\"thumbnail\":\"https://e.org/t.png\"},"
        "{\"title\":\"ok\",\"original\":\"http://e.org/x.png\"}]}");
    // Three of the six entries remain, because the number, the string and the null are dropped.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_TRUE(images[0]->title().isEmpty());
    EXPECT_TRUE(images[0]->url().isEmpty());
    EXPECT_TRUE(images[0]->tbUrl().isEmpty());
    EXPECT_TRUE(images[1]->url().isEmpty());
    EXPECT_EQ(images[1]->tbUrl(), QStringLiteral("https://e.org/t.png"));
    EXPECT_EQ(images[2]->url(), QStringLiteral("http://e.org/x.png"));
    // A missing thumbnail key leaves a null string, which this line checks more strictly than the
    // isEmpty checks above.
    EXPECT_TRUE(images[2]->tbUrl().isNull());
}

// googleImageArchive writes a keyed-archive property list. The record's dictionary is read from
// index 1 of its $objects array, and each of the fourteen string fields must appear there under
// its own key.
TEST(GoogleImageRecordTest, ArchivesEveryStringUnderItsOwnName) {
    // The arguments follow the fields in alphabetical order: content c, contentNoFormatting cnf,
    // height 20, html h, originalContextURL, tbHeight th, tbUrl, tbWidth tw, title t,
    // titleNoFormatting tnf, unescapedUrl uu, url, visibleUrl vu, width 30. The copy checks below
    // depend on this order.
    const KXGoogleImage image(QStringLiteral("c"), QStringLiteral("cnf"), QStringLiteral("20"),
                              QStringLiteral("h"), QStringLiteral("https://p.org/a.jpg"), QStringLiteral("th"),
                              QStringLiteral("https://p.org/t.jpg"), QStringLiteral("tw"), QStringLiteral("t"),
                              QStringLiteral("tnf"), QStringLiteral("uu"), QStringLiteral("https://p.org/a.jpg"),
                              QStringLiteral("vu"), QStringLiteral("30"));
    const QByteArray archive = googleImageArchive(image);
    const std::optional<kx::Value> plist = kx::readPropertyList(archive);
    ASSERT_TRUE(plist);
    const kx::ValueArray& objects = plist->toDictionary().at(QStringLiteral("$objects")).toArray();
    ASSERT_GE(objects.size(), 2u);
    const kx::ValueDictionary& record = objects[1].toDictionary();
    for (const char* key : {"content", "contentNoFormatting", "height", "html", "originalContextURL", "tbHeight",
                            "tbUrl", "tbWidth", "title", "titleNoFormatting", "unescapedUrl", "url", "visibleUrl",
                            "width"})
        EXPECT_TRUE(record.count(QString::fromLatin1(key))) << key;

    // copy gives a record with the same field values, checked here through five of its fields.
    const auto copy = image.copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->url(), copy->originalContextURL());
    EXPECT_EQ(copy->contentNoFormatting(), QStringLiteral("cnf"));
    EXPECT_EQ(copy->tbWidth(), QStringLiteral("tw"));
    EXPECT_EQ(copy->width(), QStringLiteral("30"));
    EXPECT_EQ(copy->visibleUrl(), QStringLiteral("vu"));

    // Several archives packed into one drag payload come back out in order. Garbage gives an empty
    // list, and a truncated binary property list gives null instead of a partly filled record.
    const QByteArray drag = googleImagePasteboardData({archive, archive});
    const auto archives = googleImageArchivesFromPasteboardData(drag);
    ASSERT_EQ(archives.size(), 2u);
    EXPECT_EQ(googleImageFromArchive(archives[1])->html(), QStringLiteral("h"));
    EXPECT_TRUE(googleImageArchivesFromPasteboardData("garbage").empty());
    EXPECT_EQ(googleImageFromArchive("bplist00 broken"), nullptr);
}

// imageDimensionFromString accepts only plain positive decimal numbers below some limit. A
// fraction such as 186.5 is kept as it is. Zero in any spelling, negatives, empty text, units,
// exponents, nan, a leading space and 999999999 all give no value.
TEST(GoogleImageRecordTest, SizesAreReadStrictly) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {{"100", 100.0}, {"186.5", 186.5}, {"0", std::nullopt}, {"-5", std::nullopt},
                          {"", std::nullopt}, {"12px", std::nullopt}, {"1e3", std::nullopt},
                          {"nan", std::nullopt}, {"999999999", std::nullopt}, {" 10", std::nullopt},
                          {"0.0", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(imageDimensionFromString(QString::fromLatin1(c.text)), c.value) << c.text;
}

}  // namespace
