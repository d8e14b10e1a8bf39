// The usage-analytics client hears what a project holds: each event is one form-encoded hit, and the hits
// reach the collect server only when the client has a tracking id.
#include "app/project_tracking.h"
#include "document/project.h"
#include "document/project_statistics.h"
#include "document/project_test_support.h"
#include "model/canvas.h"
#include "model/photo.h"
#include "model/shape.h"
#include "net/collect_server.h"
#include "net/ga_object.h"
#include "support/outside_tools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using Events = std::vector<KXTrackedEvent>;

// The tests take the res folder of resources from kxtest::ProjectTest.
class ProjectTrackingTest : public kxtest::ProjectTest {};

// ---- delivery through the analytics client ----

const QString knownClientID = QStringLiteral("0123456789abcdef0123456789abcdef");

// The client id is put in the defaults before the GAObject is made from them, so the cid field of
// every hit is knownClientID.
std::unique_ptr<GAObject> client(kxtest::Settings& settings, const QString& trackerID, const QUrl& url) {
    settings.defaults.setValue(GAObject::clientIDDefaultsKey, kx::Value(knownClientID));
    auto ga = std::make_unique<GAObject>(settings.defaults);
    ga->setTrackerID(trackerID);
    ga->setCollectURL(url);
    return ga;
}

// A project whose labels need encoding: a clip-art category and an effect with "&", "=", spaces and
// non-ASCII letters.
std::unique_ptr<KXProject> hostileProject(const QString& res) {
    auto project = std::make_unique<KXProject>();
    KXCanvas& page = *project->canvasAtIndex(0);
    auto shape = std::make_shared<KXShape>();
    shape->setText(nullptr);
    page.addGraph(shape);
    shape->photo()->setImagePath(kxtest::writeImage(res + QString::fromUtf8("/Clipart/Cats & Dogs=ü/cat.png")));
    shape->photo()->setMaskEnabled(false);
    shape->photo()->setEffectName(QStringLiteral("a&ev=9 +%"));
    return project;
}

// The tracker id holds "&" and "=", so a tid written without form encoding would split into extra
// fields or change the value, and the exact field comparison below would fail.
TEST_F(ProjectTrackingTest, FormDecodingOfEachQueuedHitRecoversExactlyTheFields) {
    KX_REQUIRE_TOOLS("/usr/bin/python3");
    const auto project = hostileProject(res);
    kxtest::Settings settings;
    auto ga = client(settings, "UA-1&x=y", {});
    // A caller empties the queue, queues its own event, then the project's.
    ga->trackEventType("Old", "Old", "Old", 1);
    // Without clearing, the "Old" hit would stay first in the queue and the queue would be one
    // longer than expected.
    ga->clearEvent();
    ga->trackEventType("Export", "Image", "JPEG", 1);
    trackProject(*project, *ga);

    // Expected order: the caller's Export event, then the project's events.
    Events expected = {{"Export", "Image", "JPEG", 1}};
    const Events events = projectStatisticsEvents(*project);
    expected.insert(expected.end(), events.begin(), events.end());
    ASSERT_EQ(ga->eventQueue().size(), qsizetype(expected.size()));
    // At least one label carries "&", "=", a space and "ü", so the decoding below really tests
    // their encoding.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [](const KXTrackedEvent& e) { return e.label == QString::fromUtf8("Cats & Dogs=ü"); }));

    QJsonArray input;
    for (const QByteArray& body : ga->eventQueue())
        input.append(QString::fromUtf8(body));
    QProcess python;
    // The hits go to Python as a JSON array on stdin. keep_blank_values keeps empty fields, and
    // strict_parsing raises on a malformed pair, which ends the process with a non-zero exit code.
    python.start("/usr/bin/python3",
                 {"-c",
                  "import json, sys, urllib.parse\n"
                  "hits = json.loads(sys.stdin.read())\n"
                  "print(json.dumps([urllib.parse.parse_qs(h, keep_blank_values=True, strict_parsing=True) for h in hits]))\n"});
    python.write(QJsonDocument(input).toJson());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    const QJsonArray parsed = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(parsed.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject fields = parsed[qsizetype(i)].toObject();
        const std::map<QString, QString> want = {
            {"v", "1"},          {"tid", "UA-1&x=y"}, {"cid", knownClientID},
            {"t", "event"},      {"ec", expected[i].category}, {"ea", expected[i].action},
            {"el", expected[i].label}, {"ev", "1"}};
        // Exactly eight fields, each with a single value, so a stray separator in any value shows
        // up as an extra or split field.
        EXPECT_EQ(std::size_t(fields.size()), want.size());
        for (const auto& [key, value] : want)
            EXPECT_EQ(fields[key].toArray(), QJsonArray{value}) << key.toStdString();
    }
}

TEST_F(ProjectTrackingTest, EventsReachTheServerOnlyWithATrackingId) {
    kxtest::CollectServer server;
    ASSERT_TRUE(server.isListening());
    const auto project = hostileProject(res);
    kxtest::Settings settings;
    // Without a tracking id nothing is sent, whatever is queued.
    auto silent = client(settings, "", server.url());
    trackProject(*project, *silent);
    EXPECT_FALSE(silent->eventQueue().isEmpty());
    EXPECT_EQ(kxtest::requestsUnderWay(*silent), 0);

    auto configured = client(settings, "UA-TEST-1", server.url());
    // Emptied first so that queued holds only the hits that trackProject adds.
    configured->clearEvent();
    trackProject(*project, *configured);
    const QList<QByteArray> queued = configured->eventQueue();
    // The wait ends once the server has seen at least as many requests as were queued and none are
    // still under way. The exact count is checked next, so extra requests still fail.
    ASSERT_TRUE(kxtest::waitFor([&] {
        return server.requests().size() >= std::size_t(queued.size()) && kxtest::requestsUnderWay(*configured) == 0;
    }));
    ASSERT_EQ(server.requests().size(), std::size_t(queued.size()));
    QList<QByteArray> bodies;
    for (const kxtest::Request& r : server.requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/collect");
        EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
        // The declared length must match the body the server received.
        EXPECT_EQ(r.headers.at("content-length"), QByteArray::number(r.body.size()));
        // The trailing "&" shows the whole id was sent as one field value.
        EXPECT_TRUE(r.body.contains("tid=UA-TEST-1&"));
        bodies.append(r.body);
    }
    // Each hit is its own request; connections may deliver them in any order.
    QList<QByteArray> expected = queued;
    // Both lists are sorted because the requests may arrive in any order; only the set of bodies
    // must match the queue.
    std::sort(bodies.begin(), bodies.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bodies, expected);
}

}  // namespace
