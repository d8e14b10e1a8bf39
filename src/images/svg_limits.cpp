#include "images/svg_limits.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace kx {

namespace {

// How often the clock is read, in tokens: reading it costs more than a token.
constexpr int kTokensBetweenClockReadings = 256;
// No entity's name is longer; a longer run after "&" is no reference.
constexpr int kLongestEntityName = 256;

char16_t characterAt(const QByteArray& text, qsizetype i) { return static_cast<unsigned char>(text[i]); }
char16_t characterAt(const QString& text, qsizetype i) { return text[i].unicode(); }
QLatin1StringView entityNameAt(const QByteArray& text, qsizetype from, qsizetype length) {
    return QLatin1StringView(text.constData() + from, length);
}
QStringView entityNameAt(const QString& text, qsizetype from, qsizetype length) {
    return QStringView(text).mid(from, length);
}

template <typename Name>
bool isPredefinedEntity(Name name) {
    for (const char* predefined : {"amp", "lt", "gt", "quot", "apos"})
        if (name == QLatin1StringView(predefined))
            return true;
    return false;
}

bool startsName(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
}

// What a document's text holds, counted without reading it as XML: its start tags ("<" and a name), and its
// references to entities other than XML's own and characters ("&name;" but not "&#...;" nor "&amp;"). Tags and
// references in comments and character data count too: the count is never less than what a reader meets.
struct MarkupCounts {
    qint64 startTags = 0;
    qint64 entityReferences = 0;
};

template <typename Text>
MarkupCounts countMarkup(const Text& text) {
    MarkupCounts counts;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        const char16_t c = characterAt(text, i);
        if (c == u'<') {
            counts.startTags += startsName(characterAt(text, i + 1));
            continue;
        }
        if (c != u'&' || characterAt(text, i + 1) == u'#')
            continue;
        qsizetype end = i + 1;
        while (end < size && end - i <= kLongestEntityName && characterAt(text, end) != u';' &&
               characterAt(text, end) != u'&' && characterAt(text, end) != u'<')
            ++end;
        if (end >= size || characterAt(text, end) != u';')
            continue;
        if (!isPredefinedEntity(entityNameAt(text, i + 1, end - i - 1)))
            ++counts.entityReferences;
        i = end;
    }
    return counts;
}

// The declarations of the document's own entities, which come in its document type, before the root element.
QXmlStreamEntityDeclarations entityDeclarationsOf(const QByteArray& data) {
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return reader.entityDeclarations();
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Invalid)
            break;
    }
    return {};
}

}  // namespace

bool svgDocumentWithinLimits(const QByteArray& data) {
    // Documents in UTF-16 or UTF-32 are counted in their characters, any other in its bytes: "<", "&", "#" and
    // ";" are the same bytes in every encoding XML reads that keeps to ASCII.
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data, u'<');
    MarkupCounts counts;
    if (encoding && *encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Latin1 &&
        *encoding != QStringConverter::System) {
        QStringDecoder decoder(*encoding);
        const QString text = decoder(data);
        counts = countMarkup(text);
    } else {
        counts = countMarkup(data);
    }
    if (counts.startTags > kMaximumSVGElements)
        return false;
    if (counts.entityReferences == 0)
        return true;
    const QXmlStreamEntityDeclarations declarations = entityDeclarationsOf(data);
    qint64 longest = 0;
    bool nested = false;
    for (const QXmlStreamEntityDeclaration& declaration : declarations) {
        longest = std::max<qint64>(longest, declaration.value().size());
        nested = nested || declaration.value().contains(u'&');
    }
    // A reference to an entity that refers to others expands to at most what the reader allows one reference.
    const qint64 perReference = nested ? std::max<qint64>(longest, kSVGEntityExpansionLimit) : longest;
    return perReference == 0 || counts.entityReferences <= kMaximumSVGEntityCharacters / perReference;
}

void limitSVGReader(QXmlStreamReader& reader) {
    reader.setEntityExpansionLimit(kSVGEntityExpansionLimit);
}

SVGReadingLimits::SVGReadingLimits() { m_clock.start(); }

bool SVGReadingLimits::allows(QXmlStreamReader& reader) {
    if (m_exceeded)
        return false;
    if (reader.tokenType() == QXmlStreamReader::StartElement)
        ++m_elements;
    const bool tooMany = m_elements > kMaximumSVGElements;
    const bool tooLong = ++m_tokens % kTokensBetweenClockReadings == 0 && m_clock.elapsed() > kMaximumSVGReadingMs;
    if (!tooMany && !tooLong)
        return true;
    m_exceeded = true;
    reader.raiseError(tooMany ? QStringLiteral("too many elements") : QStringLiteral("reading takes too long"));
    return false;
}

}  // namespace kx
