// What the words typed into an empty text are set in: its typing attributes follow its words while it has
// any and stay when the last of them goes, new columns take them, and an empty text keeps them through its
// archive under a key of its own, which a text with words, or an empty one nobody styled, never writes. A
// file without the key reads as it always did; a damaged one fails as any damaged attribute does.
#include "archive_probe.h"
#include "text_test_support.h"

#include "model/column_info.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/property_list.h"
#include "platform/text/text_storage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace kxtest;

namespace {

const QString kTypingKey = QStringLiteral("typingAttributes");

// Every kind of attribute a run may hold, none of them at its default.
kx::TextAttributes everyAttribute() {
    kx::TextAttributes a;
    a.font = kx::Font::withFamily(QStringLiteral("DejaVu Serif"), QStringLiteral("Bold"), 33);
    a.foregroundColor = kx::Color::srgb(0.8, 0.1, 0.2, 1);
    a.backgroundColor = kx::Color::gray(0.5, 1);
    a.strokeColor = kx::Color::srgb(0.8, 0.1, 0.2, 1);
    a.underlineColor = kx::Color::srgb(0, 0, 1, 0.5);
    kx::ParagraphStyle paragraph;
    paragraph.alignment = kx::TextAlignment::Center;
    paragraph.lineSpacing = 4;
    paragraph.paragraphSpacing = 6;
    paragraph.lineHeightMultiple = 1.5;
    paragraph.headIndent = 3;
    a.paragraphStyle = paragraph;
    a.shadow = kx::TextShadow{2, -2, 3, kx::Color::srgb(0, 0, 0, 0.5)};
    a.kern = 1.5;
    a.baselineOffset = 2;
    a.strokeWidth = 3;
    a.obliqueness = 0.25;
    a.expansion = 0.1;
    a.underline = kx::kUnderlineSingle;
    a.strikethrough = 1;
    a.superscript = 1;
    a.ligature = 0;
    a.link = QStringLiteral("example.org");
    a.other[QStringLiteral("KXMarker")] = kx::Value(7);
    return a;
}

std::shared_ptr<KXAdvancedText> readText(const QByteArray& data) {
    kx::KeyedUnarchiver reader(data);
    auto text = reader.decodeObjectOfClass<KXAdvancedText>(QStringLiteral("root"));
    EXPECT_FALSE(reader.failed()) << reader.error().toStdString();
    return text;
}

// The archive's root object as stored, its keys with their values.
kx::ValueDictionary storedRoot(const QByteArray& archive) {
    const kx::ValueDictionary top = kx::readPropertyList(archive).value_or(kx::Value()).toDictionary();
    const kx::ValueArray& objects = top.at(QStringLiteral("$objects")).toArray();
    return objects.at(top.at(QStringLiteral("$top")).toDictionary().at(QStringLiteral("root")).toUid().value).toDictionary();
}

// The archive with its root object changed by `change`, which may add entries to the objects.
QByteArray withRootChanged(const QByteArray& archive,
                           const std::function<void(kx::ValueDictionary& root, kx::ValueArray& objects)>& change) {
    kx::ValueDictionary top = kx::readPropertyList(archive).value_or(kx::Value()).toDictionary();
    kx::ValueArray objects = top[QStringLiteral("$objects")].toArray();
    const std::uint64_t rootIndex = top[QStringLiteral("$top")].toDictionary().at(QStringLiteral("root")).toUid().value;
    kx::ValueDictionary root = objects[rootIndex].toDictionary();
    change(root, objects);
    objects[rootIndex] = kx::Value(root);
    top[QStringLiteral("$objects")] = kx::Value(objects);
    return kx::writePropertyList(kx::Value(top), kx::PropertyListFormat::Binary);
}

// The archive with the value under the typing attributes' key replaced by `value`, or taken away when it is
// nil; a value that is no reference is stored as a new entry of the objects and referred to.
QByteArray withTypingValue(const QByteArray& archive, const kx::Value& value) {
    return withRootChanged(archive, [&](kx::ValueDictionary& root, kx::ValueArray& objects) {
        if (value.isNil()) {
            root.erase(kTypingKey);
        } else if (value.type() == kx::Value::Type::Uid) {
            root[kTypingKey] = value;
        } else {
            objects.push_back(value);
            root[kTypingKey] = kx::Value(kx::Uid{std::uint64_t(objects.size() - 1)});
        }
    });
}

// The attributes stored under the key, as the entries of the dictionary (each an archived object or a value).
kx::ValueDictionary storedTypingEntries(const QByteArray& archive) {
    const kx::ValueDictionary top = kx::readPropertyList(archive).value_or(kx::Value()).toDictionary();
    const kx::ValueArray& objects = top.at(QStringLiteral("$objects")).toArray();
    const auto deref = [&](const kx::Value& v) { return objects.at(std::size_t(v.toUid().value)); };
    const kx::ValueDictionary root = storedRoot(archive);
    const auto stored = root.find(kTypingKey);
    if (stored == root.end())
        return {};
    const kx::ValueDictionary dictionary = deref(stored->second).toDictionary();
    const kx::ValueArray keys = dictionary.at(QStringLiteral("NS.keys")).toArray();
    const kx::ValueArray values = dictionary.at(QStringLiteral("NS.objects")).toArray();
    kx::ValueDictionary entries;
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
        entries[deref(keys[i]).toString()] = deref(values[i]);
    return entries;
}

}  // namespace

// However the last words go, the text keeps their style for the words typed next, and its archive keeps it.
TEST(TextTypingAttributesTest, ATextWhoseWordsWereAllDeletedKeepsTheirStyle) {
    registerModelClasses();
    const kx::TextAttributes style = everyAttribute();
    struct Case {
        const char* name;
        std::function<void(KXAdvancedText&)> empty;
    };
    const Case cases[] = {
        {"the words box emptied", [](KXAdvancedText& text) { text.setString({}); }},
        {"every character replaced by nothing",
         [](KXAdvancedText& text) { text.textStorage().replaceCharacters({0, text.textStorage().length()}, QString()); }},
        {"the whole text undone to an empty one",
         [](KXAdvancedText& text) { text.undoString({}, text.textStorage().attributedString()); }},
        {"the last character deleted after the others",
         [](KXAdvancedText& text) {
             text.textStorage().replaceCharacters({1, text.textStorage().length() - 1}, QString());
             text.textStorage().replaceCharacters({0, 1}, QString());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = KXAdvancedText::initWithOwner(nullptr);
        text->textStorage().setAttributedString(kx::AttributedString(QStringLiteral("Styled words"), style));
        c.empty(*text);
        ASSERT_TRUE(text->isEmpty());
        EXPECT_EQ(text->currentAttributes(), style);
        auto back = readText(archiveOf(*text));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->currentAttributes(), style);
        back->setString(QStringLiteral("Typed again"));
        EXPECT_EQ(back->textStorage().attributedString().attributesAt(0), style);
    }
}

// Every attribute a run may hold comes back, in every column, under the text's own key: a dictionary of the
// attributes as a run stores them. A text with words, and an empty one nobody styled, write no such key.
TEST(TextTypingAttributesTest, AnEmptyTextKeepsEveryTypingAttributeInEveryColumnThroughItsArchive) {
    registerModelClasses();
    const kx::TextAttributes style = everyAttribute();
    auto text = KXAdvancedText::initWithOwner(nullptr);
    text->textViews().front()->setTypingAttributes(style);
    // Columns added to the styled empty text type as the first one does.
    text->setColumnInfos({KXColumnInfo::columnInfoWithWidth(0.3, 0.05), KXColumnInfo::columnInfoWithWidth(0.3, 0.05),
                          KXColumnInfo::columnInfoWithWidth(0.3, 0)});
    ASSERT_EQ(text->textViews().size(), 3u);
    for (const auto& column : text->textViews())
        EXPECT_EQ(column->typingAttributes(), style);

    const QByteArray data = archiveOf(*text);
    ASSERT_TRUE(storedRoot(data).contains(kTypingKey));
    if (hasPython())
        EXPECT_EQ(kindOf(rootKeysSeenByPlistlib(data), "typingAttributes"), "object");
    const kx::ValueDictionary stored = storedTypingEntries(data);
    for (const char* name : {"NSFont", "NSColor", "NSBackgroundColor", "NSStrokeColor", "NSUnderlineColor",
                             "NSParagraphStyle", "NSShadow", "NSKern", "NSBaselineOffset", "NSStrokeWidth",
                             "NSObliqueness", "NSExpansion", "NSUnderline", "NSStrikethrough", "NSSuperScript",
                             "NSLigature", "NSLink", "KXMarker"})
        EXPECT_TRUE(stored.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(stored.at(QStringLiteral("NSStrokeWidth")).toDouble(), 3);

    auto back = readText(data);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->textViews().size(), 3u);
    for (const auto& column : back->textViews())
        EXPECT_EQ(column->typingAttributes(), style);
    EXPECT_EQ(back->currentAttributes(), style);
    EXPECT_EQ(archiveOf(*back), data) << "written again, the same bytes";
    back->setString(QStringLiteral("Typed"));
    EXPECT_EQ(back->textStorage().attributedString().attributesAt(0), style);

    // Neither a text with words (its words carry their style) nor an empty text nobody styled writes the key.
    EXPECT_FALSE(storedRoot(archiveOf(*back)).contains(kTypingKey));
    EXPECT_FALSE(storedRoot(archiveOf(*KXAdvancedText::initWithOwner(nullptr))).contains(kTypingKey));
}

// A file without the key (every file written before it) reads as it always did: no typing attributes, so the
// words typed take the text system's defaults. The same attributes under a key the reader does not know, as
// the key is to a reader older than it, are left alone. Nil reads as no key; a value of another kind, or an
// attribute of the wrong kind, fails the archive as a damaged run does, and numbers out of range are repaired.
TEST(TextTypingAttributesTest, AFileWithoutTheKeyReadsAsBeforeAndADamagedOneAsADamagedRun) {
    registerModelClasses();
    auto text = KXAdvancedText::initWithOwner(nullptr);
    kx::TextAttributes style = KXText::defaultAttributes();
    style.kern = 2;
    text->textViews().front()->setTypingAttributes(style);
    const QByteArray data = archiveOf(*text);
    ASSERT_TRUE(storedRoot(data).contains(kTypingKey));

    const QByteArray underAnUnknownKey = withRootChanged(data, [](kx::ValueDictionary& root, kx::ValueArray&) {
        root[QStringLiteral("typingAttributesOfALaterVersion")] = root.at(kTypingKey);
        root.erase(kTypingKey);
    });
    for (const QByteArray& without :
         {withTypingValue(data, kx::Value()), withTypingValue(data, kx::Value(kx::Uid{0})), underAnUnknownKey}) {
        auto read = readText(without);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->currentAttributes(), kx::TextAttributes());
        EXPECT_DOUBLE_EQ(read->currentAttributes().effectiveFont().pointSize(), 12);
        read->setString(QStringLiteral("Typed"));
        EXPECT_EQ(read->textStorage().attributedString().attributesAt(0), kx::TextAttributes());
    }

    // A string where the dictionary belongs, and a font attribute that holds a number.
    kx::TextAttributes numberForAFont;
    numberForAFont.other[QStringLiteral("NSFont")] = kx::Value(12);
    auto holder = KXAdvancedText::initWithOwner(nullptr);
    holder->textViews().front()->setTypingAttributes(numberForAFont);
    for (const QByteArray& damaged : {withTypingValue(data, kx::Value(QStringLiteral("bold"))), archiveOf(*holder)}) {
        kx::KeyedUnarchiver reader(damaged);
        reader.decodeObjectOfClass<KXAdvancedText>(QStringLiteral("root"));
        EXPECT_TRUE(reader.failed());
    }

    // Numbers out of range are repaired as in a run: a kern that is no number is dropped, a huge one cut.
    for (const auto& [stored, expected] : {std::pair{std::numeric_limits<double>::quiet_NaN(), std::optional<double>()},
                                           std::pair{1e9, std::optional<double>(kx::kLargestTextAttributeValue)}}) {
        kx::TextAttributes odd = style;
        odd.kern.reset();
        odd.other[QStringLiteral("NSKern")] = kx::Value(stored);
        auto oddHolder = KXAdvancedText::initWithOwner(nullptr);
        oddHolder->textViews().front()->setTypingAttributes(odd);
        auto read = readText(archiveOf(*oddHolder));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->currentAttributes().kern, expected);
        EXPECT_FALSE(read->currentAttributes().other.contains(QStringLiteral("NSKern")));
    }
}
