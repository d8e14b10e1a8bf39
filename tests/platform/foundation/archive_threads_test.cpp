// Archives written with work alongside on another thread, and the entries they free on another thread.
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/release_elsewhere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

using namespace kx;

namespace {

// An archivable link of a chain: a name, a number and the link before it.
class ChainLink : public Object, public Coding {
public:
    QString className() const override { return QStringLiteral("TestChainLink"); }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(name, "name");
        coder.encodeInteger(count, "count");
        coder.encodeRect(rect, "rect");
        coder.encodeObject(extra, "extra");
        coder.encodeObject(before, "before");
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        name = coder.decodeObject("name");
        count = coder.decodeInteger("count");
    }
    Value name;
    std::int64_t count = 0;
    Rect rect{0.1, 0.2, 0.3, 0.4};
    Value extra = Value(ValueDictionary{{"list", Value(ValueArray{Value(1), Value("two"), Value()})}});
    std::shared_ptr<ChainLink> before;
};

// Six links, each reaching every link before it: their archives share entries.
std::vector<std::shared_ptr<ChainLink>> chain() {
    std::vector<std::shared_ptr<ChainLink>> links;
    for (int i = 0; i < 6; ++i) {
        auto link = std::make_shared<ChainLink>();
        link->name = Value(QStringLiteral("a name"));
        link->count = i;
        if (!links.empty())
            link->before = links.back();
        links.push_back(std::move(link));
    }
    return links;
}

// Work alongside the writing reads the entries through objectDigest while another thread writes them: the
// bytes are those of a copy and every digest is the one the archive gave before, also when digests of
// objects that share entries follow each other (each digest meets every entry anew).
TEST(ArchiveThreads, DigestsAlongsideTheWritingAreThoseOfTheArchive) {
    const auto links = chain();
    ValueArray list;
    for (const auto& link : links)
        list.push_back(Value(link));
    KeyedArchiver archiver;
    archiver.encodeObject(Value(list), "root", CollectionClass::Mutable);
    const QByteArray copied = archiver.encodedData();
    ASSERT_FALSE(copied.isEmpty());
    std::vector<QByteArray> before;
    for (const auto& link : links)
        before.push_back(archiver.objectDigest(*link));
    // Asked again, in another order, each digest is the same; links that differ give different ones.
    for (std::size_t i = links.size(); i-- > 0;)
        EXPECT_EQ(archiver.objectDigest(*links[i]), before[i]) << i;
    EXPECT_NE(before[1], before[2]);
    // The last link archived alone gives the digest it gives among the others.
    KeyedArchiver alone;
    alone.encodeObject(Value(links.back()), "root");
    EXPECT_EQ(alone.objectDigest(*links.back()), before.back());

    std::vector<QByteArray> alongside;
    std::vector<QString> strings;
    const QByteArray taken = archiver.takeEncodedData(PropertyListFormat::Binary, [&] {
        for (const auto& link : links)
            alongside.push_back(archiver.objectDigest(*link));
        archiver.objectDigest(*links.back(), &strings);
    });
    EXPECT_EQ(taken, copied);
    EXPECT_EQ(alongside, before);
    EXPECT_TRUE(std::count(strings.begin(), strings.end(), QStringLiteral("a name")) >= 1);
    EXPECT_TRUE(archiver.objectDigest(*links.front()).isEmpty()) << "the archiver holds no entries once they are taken";
}

// The entries taken are freed on another thread: a string the archives shared is the caller's alone once
// the frees handed over are done, also when several threads take archives at once.
TEST(ArchiveThreads, TakenEntriesAreFreedElsewhere) {
    const QString shared = QStringLiteral("a string the archive shares ") + QString::number(7);
    ASSERT_TRUE(shared.isDetached());
    std::vector<std::thread> threads;
    std::vector<QByteArray> bytes(4);
    for (std::size_t t = 0; t < bytes.size(); ++t)
        threads.emplace_back([&bytes, &shared, t] {
            for (int round = 0; round < 20; ++round) {
                KeyedArchiver archiver;
                archiver.encodeObject(Value(ValueArray{Value(shared), Value(ValueDictionary{{"k", Value(shared)}})}), "root");
                bytes[t] = archiver.takeEncodedData();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    waitForReleases();
    EXPECT_TRUE(shared.isDetached()) << "every archive's copy of the string is freed";
    for (const QByteArray& data : bytes)
        EXPECT_EQ(data, bytes.front());
    QString error;
    const auto read = KeyedUnarchiver::unarchiveObjectWithData(bytes.front(), &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->toArray().front(), Value(shared));
}

}  // namespace
