/*
 * Tests the archiving of a BezierPath wrapped in CodableBezierPath through the keyed archiver and
 * unarchiver. One group checks that a round trip gives back an equal path, stroke settings
 * included, and that the archive's root keys have the types Python's plistlib reports. Another
 * checks that the encode and decode helpers store a path under a caller's key. The rest feed in
 * damaged data and expect it to be refused: packed element bytes through unpackBezierPathElements,
 * and whole archives, forged with out-of-range settings, through the unarchiver. The fixture
 * registers the path class before every test, so no test depends on the order the tests run in.
 */
#include "platform/gfx/bezier_path_coding.h"

#include "model/archive_probe.h"
#include "support/outside_tools.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

using kx::BezierPath;
using kx::CodableBezierPath;

namespace {

class BezierPathArchiveTest : public ::testing::Test {
protected:
    // Runs before each test, so every test unarchives with the class already registered.
    void SetUp() override { kx::registerBezierPathClass(); }
};

// Two subpaths: a closed one with a line and a curve, then an open one. A tiny negative and a very
// large coordinate make the exact EXPECT_EQ show that doubles come back unchanged.
BezierPath samplePath() {
    BezierPath path;
    path.moveTo({0, 0});
    path.lineTo({100, 0.1});
    path.curveTo({50, 80}, {120, 30}, {90, 70.25});
    path.closePath();
    path.moveTo({-5, -5});
    path.lineTo({-1e-9, 3e12});
    return path;
}

// Archives the path as the root object and decodes it again. Gives nullopt if unarchiving fails or
// the root is not a CodableBezierPath; error, when given, receives the unarchiver's message.
std::optional<BezierPath> roundTrip(const BezierPath& path, QString* error = nullptr) {
    const QByteArray data = kx::KeyedArchiver::archivedDataWithRootObject(std::make_shared<CodableBezierPath>(path));
    const auto value = kx::KeyedUnarchiver::unarchiveObjectWithData(data, error);
    if (!value)
        return std::nullopt;
    const auto holder = value->objectAs<CodableBezierPath>();
    if (!holder)
        return std::nullopt;
    return holder->path;
}

// Compared three times: with default settings, after every stroke setting is changed from its
// default, and for an empty path.
TEST_F(BezierPathArchiveTest, RoundTripGivesAnEqualPath) {
    BezierPath path = samplePath();
    EXPECT_EQ(roundTrip(path), path);
    path.setWindingRule(kx::FillRule::EvenOdd);
    path.setLineWidth(3.5);
    path.setLineCapStyle(BezierPath::LineCapStyle::Round);
    path.setLineJoinStyle(BezierPath::LineJoinStyle::Bevel);
    path.setMiterLimit(4);
    path.setFlatness(0.1);
    path.setLineDash({4, 2, 1}, 1.5);
    EXPECT_EQ(roundTrip(path), path);
    EXPECT_EQ(roundTrip(BezierPath()), BezierPath());
}

TEST_F(BezierPathArchiveTest, KeysAsPlistlibSeesThem) {
    // plistlib reads the archive, so the check needs the Python interpreter.
    KX_REQUIRE_TOOLS("/usr/bin/python3");
    BezierPath path;
    path.moveTo({1, 2});
    path.lineTo({3, 4});
    path.closePath();
    // kindOf reports each key's value type as plistlib sees it, and "missing" for a key that is
    // absent.
    const QJsonObject keys = kxtest::rootKeysSeenByPlistlib(kxtest::archiveOf(CodableBezierPath(path)));
    EXPECT_EQ(kxtest::valueOf(keys, "$class").toString(), "NSBezierPath");
    EXPECT_EQ(kxtest::kindOf(keys, "NSWindingRule"), "int");
    EXPECT_EQ(kxtest::kindOf(keys, "NSLineWidth"), "real");
    EXPECT_EQ(kxtest::kindOf(keys, "NSSegments"), "data");
    EXPECT_EQ(kxtest::kindOf(keys, "NSLineCapStyle"), "missing");  // defaults are left out
    // move (1, 2), line (3, 4), close: kind bytes and big-endian doubles.
    EXPECT_EQ(kxtest::valueOf(keys, "NSSegments").toString(),
              "00" "3ff0000000000000" "4000000000000000"
              "01" "4008000000000000" "4010000000000000"
              "03");
}

// The path goes under the key "path"; reading an absent key gives nullopt without putting the
// reader into a failed state.
TEST_F(BezierPathArchiveTest, HelpersStoreAPathUnderAKey) {
    kx::KeyedArchiver archiver;
    kx::encodeBezierPath(archiver, samplePath(), QStringLiteral("path"));
    kx::KeyedUnarchiver reader(archiver.encodedData());
    EXPECT_EQ(kx::decodeBezierPath(reader, QStringLiteral("path")), samplePath());
    EXPECT_FALSE(kx::decodeBezierPath(reader, QStringLiteral("nothing")).has_value());
    EXPECT_FALSE(reader.failed());
}

// The IEEE bit pattern of v in big-endian byte order, which is how the packed element list stores
// each coordinate.
QByteArray doubleBytes(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    QByteArray out(8, 0);
    qToBigEndian(bits, out.data());
    return out;
}

// Each case must make unpackBezierPathElements give nullopt, which is checked only after the
// packing of the sample path is shown to unpack.
TEST_F(BezierPathArchiveTest, DamagedElementListsAreRefused) {
    const QByteArray good = kx::packBezierPathElements(samplePath());
    ASSERT_TRUE(kx::unpackBezierPathElements(good));
    // Cutting 3 bytes leaves the last double incomplete. Each other case is a single kind byte,
    // followed in some cases by one point.
    const QByteArray cases[] = {
        good.left(good.size() - 3),                                                  // truncated point
        QByteArray(1, char(2)) + doubleBytes(1) + doubleBytes(2),                    // curve missing points
        QByteArray(1, char(7)),                                                      // unknown kind
        QByteArray(1, char(0)) + doubleBytes(std::nan("")) + doubleBytes(1),         // not a number
        QByteArray(1, char(1)) + doubleBytes(1) + doubleBytes(std::numeric_limits<double>::infinity()),
    };
    // The hex dump in the failure message names the case that was accepted.
    for (const QByteArray& data : cases)
        EXPECT_FALSE(kx::unpackBezierPathElements(data).has_value()) << data.toHex().toStdString();
    // A path that starts without a move begins at (0, 0).
    const auto lineFirst = kx::unpackBezierPathElements(QByteArray(1, char(1)) + doubleBytes(5) + doubleBytes(6));
    // Element 0 is the implicit move to the origin, inserted ahead of the line.
    ASSERT_TRUE(lineFirst);
    EXPECT_EQ(lineFirst->elementAtIndex(0).type, BezierPath::ElementType::MoveTo);
    EXPECT_EQ(lineFirst->elementAtIndex(0).points[0], kx::Point(0, 0));
}

// An archive of a path whose settings are out of range.
class ForgedPath : public kx::Object, public kx::Coding {
public:
    // The writer decides which keys and values are stored. className gives the path's archived
    // class name, so the unarchiver decodes these keys as a path. initWithCoder does nothing,
    // because this object is only ever encoded.
    explicit ForgedPath(std::function<void(kx::KeyedArchiver&)> write) : m_write(std::move(write)) {}
    QString className() const override { return QStringLiteral("NSBezierPath"); }
    void encodeWithCoder(kx::KeyedArchiver& coder) const override { m_write(coder); }
    void initWithCoder(kx::KeyedUnarchiver&) override {}

private:
    std::function<void(kx::KeyedArchiver&)> m_write;
};

// Each writer stores one value of the wrong range or type; unarchiving must fail and leave a
// non-empty error message.
TEST_F(BezierPathArchiveTest, DamagedArchivesFail) {
    const std::function<void(kx::KeyedArchiver&)> writers[] = {
        [](kx::KeyedArchiver& c) { c.encodeInteger(9, "NSWindingRule"); },
        [](kx::KeyedArchiver& c) { c.encodeInteger(-1, "NSLineCapStyle"); },
        [](kx::KeyedArchiver& c) { c.encodeDouble(std::nan(""), "NSLineWidth"); },
        [](kx::KeyedArchiver& c) { c.encodeObject(kx::Value(QByteArray(3, 'x')), "NSLineDash"); },
        [](kx::KeyedArchiver& c) { c.encodeObject(kx::Value(QByteArray(1, char(9))), "NSSegments"); },
        [](kx::KeyedArchiver& c) { c.encodeObject(kx::Value(QStringLiteral("text")), "NSSegments"); },
    };
    // A new archive per writer, so each damaged value is the only damage in it.
    for (const auto& write : writers) {
        const QByteArray data = kx::KeyedArchiver::archivedDataWithRootObject(std::make_shared<ForgedPath>(write));
        QString error;
        EXPECT_FALSE(kx::KeyedUnarchiver::unarchiveObjectWithData(data, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

}  // namespace
