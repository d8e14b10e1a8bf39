/*
 * Resolves stored font names (PostScript name, family, style, size) to Qt fonts and measures text
 * with them on a fixed 72-dpi image device. A process-wide index, built once from the font
 * database, maps each installed face's PostScript name, read from its name table, to its family
 * and style and back. installedFace looks a font up by family and style first, then by PostScript
 * name. resolvedBase caches the sizeless QFont for each name triple, and qfont adds the clamped
 * size, so every metric goes through that cache; fonts that are not installed are approximated
 * from their family and the bold or italic words in their names.
 */
#include "platform/text/font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QtEndian>

#include <cmath>
#include <mutex>

namespace kx {

namespace {

const QString kDefaultFamily = QStringLiteral("DejaVu Sans");
const QString kDefaultStyle = QStringLiteral("Book");

// Sizes outside this range are measured and drawn at the nearest bound (the stored size is kept). The
// smallest gives a whole pixel on the 72-dpi text device: at none, no face loads, and every measurement
// would search all the fallback faces again.
double usableSize(double size) {
    // Non-finite or non-positive sizes fall back to 12; e.g. 0.2 is raised to 0.5 and 1e9 is
    // lowered to kLargestFontSize.
    if (!std::isfinite(size) || size <= 0)
        return 12.0;
    return std::clamp(size, 0.5, kLargestFontSize);
}

// The PostScript name (name id 6) from a face's "name" table; empty when it has none.
QString postScriptNameOf(const QRawFont& raw) {
    const QByteArray table = raw.fontTable("name");
    // Reads a big-endian 16-bit value at a byte offset, or gives -1 past the table's end, so a
    // short or missing table yields no name.
    const auto u16 = [&](qsizetype at) -> int {
        return at + 2 <= table.size() ? qFromBigEndian<quint16>(table.constData() + at) : -1;
    };
    // The header holds the record count at byte 2 and the string storage offset at byte 4; 12-byte
    // records start at byte 6.
    const int count = u16(2);
    const int storage = u16(4);
    if (count < 0 || storage < 0)
        return {};
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        // Each record gives platform at +0, name id at +6, string length at +8 and offset at +10,
        // the offset counted from storage; a record whose string would run past the table is
        // skipped.
        const int platform = u16(record), nameId = u16(record + 6);
        const int length = u16(record + 8), offset = u16(record + 10);
        if (nameId != 6 || length < 0 || offset < 0 || storage + offset + length > table.size())
            continue;
        const char* bytes = table.constData() + storage + offset;
        // The first usable record wins: platform 1 strings are read as Latin-1, and platforms 0
        // and 3 as big-endian UTF-16, two bytes per character, with an odd trailing byte dropped.
        if (platform == 1)
            return QString::fromLatin1(bytes, length);
        if (platform == 3 || platform == 0) {
            QString s;
            for (int k = 0; k + 1 < length; k += 2)
                s.append(QChar(qFromBigEndian<quint16>(bytes + k)));
            return s;
        }
    }
    return {};
}

// Installed faces, found once: family and style by PostScript name and the other way round.
struct FaceIndex {
    QHash<QString, std::pair<QString, QString>> byPostScriptName;
    QHash<QString, QString> postScriptNameByFace;  // key family + '\n' + style
};

std::mutex g_indexMutex;

// Every caller takes the mutex, so concurrent first calls build the index once. Faces without a
// PostScript name are left out, and a later face with a repeated name replaces the earlier entry.
const FaceIndex& faceIndex() {
    static FaceIndex* index = nullptr;
    std::lock_guard lock(g_indexMutex);
    if (!index) {
        index = new FaceIndex;
        for (const QString& family : QFontDatabase::families()) {
            for (const QString& style : QFontDatabase::styles(family)) {
                const QString name = postScriptNameOf(QRawFont::fromFont(QFontDatabase::font(family, style, 12)));
                if (name.isEmpty())
                    continue;
                index->byPostScriptName.insert(name, {family, style});
                index->postScriptNameByFace.insert(family + u'\n' + style, name);
            }
        }
    }
    return *index;
}

// E.g. family "DejaVu Sans" with style "Bold Oblique" gives "DejaVuSans-BoldOblique"; style Book,
// Regular or empty adds no suffix.
QString madeUpPostScriptName(const QString& family, const QString& style) {
    QString name = family;
    name.remove(u' ');
    if (!style.isEmpty() && style != kDefaultStyle && style != QStringLiteral("Regular"))
        name += u'-' + QString(style).remove(u' ');
    return name;
}

// Bold: semi-bold or heavier. Italic: italic or oblique.
bool faceIsBold(const QString& family, const QString& style) {
    return QFontDatabase::weight(family, style) >= QFont::DemiBold;
}

bool faceIsItalic(const QString& family, const QString& style) {
    return QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
}

std::pair<QString, QString> installedFace(const Font& font) {
    const FaceIndex& index = faceIndex();
    // A match by family and style wins over the PostScript name, so a font whose names disagree
    // resolves by its family and style.
    if (index.postScriptNameByFace.contains(font.family() + u'\n' + font.style()))
        return {font.family(), font.style()};
    const auto it = index.byPostScriptName.find(font.postScriptName());
    if (it != index.byPostScriptName.end())
        return it.value();
    // An empty family means the font is not installed; callers test for that.
    return {};
}

// Resolved fonts without their size, by stored names.
QFont resolvedBase(const Font& font) {
    static QHash<QString, QFont> cache;
    static std::mutex mutex;
    // The lock is released while the font is resolved, so two threads may resolve the same key,
    // and the later insert replaces the earlier one.
    const QString key = font.postScriptName() + u'\n' + font.family() + u'\n' + font.style();
    {
        std::lock_guard lock(mutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return it.value();
    }
    QFont q;
    const auto [family, style] = installedFace(font);
    if (!family.isEmpty()) {
        // Size 12 only selects the face; qfont sets the real size.
        q = QFontDatabase::font(family, style, 12);
    } else {
        // Not installed: fontconfig picks the face nearest to the family name.
        q.setFamily(font.family().isEmpty() ? kDefaultFamily : font.family());
        // E.g. style "Oblique" sets only italic, while a PostScript name ending in "-BoldItalic"
        // sets both flags.
        const QString lower = (font.style() + u' ' + font.postScriptName()).toLower();
        q.setBold(lower.contains(QStringLiteral("bold")));
        q.setItalic(lower.contains(QStringLiteral("italic")) || lower.contains(QStringLiteral("oblique")));
    }
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(true);
    std::lock_guard lock(mutex);
    cache.insert(key, q);
    return q;
}

}  // namespace

double repairedFontSize(double pointSize) {
    // Unlike usableSize, zero and tiny sizes are kept and only the upper bound applies: -3 becomes
    // 12, 0 stays 0.
    if (!std::isfinite(pointSize) || pointSize < 0)
        return 12.0;
    return std::min(pointSize, kLargestFontSize);
}

const QPaintDevice* textPaintDevice() {
    static const QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 dpi: QImage reports round(dotsPerMeter * 0.0254).
        image->setDotsPerMeterX(2835);
        image->setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

Font Font::withFamily(const QString& family, const QString& style, double pointSize) {
    // Uses the face's real PostScript name when the index knows this family and style, otherwise
    // one built from them, so the result may name a font that is not installed.
    const QString name = faceIndex().postScriptNameByFace.value(family + u'\n' + style);
    return Font(name.isEmpty() ? madeUpPostScriptName(family, style) : name, family, style, pointSize);
}

Font Font::defaultFont(double pointSize) {
    return withFamily(kDefaultFamily, kDefaultStyle, pointSize);
}

std::optional<Font> Font::named(const QString& name, double pointSize) {
    const FaceIndex& index = faceIndex();
    const auto it = index.byPostScriptName.find(name);
    if (it != index.byPostScriptName.end())
        return Font(name, it.value().first, it.value().second, pointSize);
    // A name that is not a PostScript name but is an installed family gives that family's first
    // listed style, then the upright, non-bold face that withTraits finds.
    const QStringList styles = QFontDatabase::families().contains(name) ? QFontDatabase::styles(name) : QStringList();
    if (styles.isEmpty())
        return std::nullopt;
    return Font::withFamily(name, styles.first(), pointSize).withTraits(false, false);
}

bool Font::isBold() const {
    const auto [family, style] = installedFace(*this);
    return family.isEmpty() ? qfont().bold() : faceIsBold(family, style);
}

bool Font::isItalic() const {
    const auto [family, style] = installedFace(*this);
    return family.isEmpty() ? qfont().italic() : faceIsItalic(family, style);
}

Font Font::withTraits(bool bold, bool italic) const {
    const auto [family, current] = installedFace(*this);
    if (family.isEmpty()) {
        // For a font that is not installed, only the style word changes, and the made-up name
        // carries it, because resolvedBase reads bold and italic from the style and the name.
        const QString style = bold && italic ? QStringLiteral("Bold Italic")
                              : bold         ? QStringLiteral("Bold")
                              : italic       ? QStringLiteral("Italic")
                                             : QStringLiteral("Regular");
        return Font(madeUpPostScriptName(m_family, style), m_family, style, m_size);
    }
    if (faceIsBold(family, current) == bold && faceIsItalic(family, current) == italic)
        return *this;
    // The plainest matching style: the weight nearest to regular or bold, then the shortest name
    // ("Bold" before "Bold Condensed", "Book" before "ExtraLight").
    QString best;
    int bestScore = 0;
    const int target = bold ? QFont::Bold : QFont::Normal;
    for (const QString& style : QFontDatabase::styles(family)) {
        if (faceIsBold(family, style) != bold || faceIsItalic(family, style) != italic)
            continue;
        // Score is weight distance times 1000 plus name length, so a closer weight wins unless
        // names differ by 1000 or more characters, and equal weights go to the shorter name.
        const int score = std::abs(QFontDatabase::weight(family, style) - target) * 1000 + int(style.size());
        if (best.isEmpty() || score < bestScore) {
            best = style;
            bestScore = score;
        }
    }
    // When no style has the asked traits, the font is returned unchanged.
    return best.isEmpty() ? *this : Font::withFamily(family, best, m_size);
}

bool Font::isInstalled() const {
    return !installedFace(*this).first.isEmpty();
}

Font Font::drawnFace() const {
    if (isInstalled())
        return *this;
    // Asks Qt which face the fallback actually resolved to, so the result names an installed face
    // where one can be found.
    const QFontInfo info(qfont());
    const Font face = withFamily(info.family(), info.styleName(), m_size);
    if (face.isInstalled())
        return face;
    // fontconfig named a style the font database lists otherwise: the family's face with the same traits.
    const QStringList styles = QFontDatabase::styles(info.family());
    if (styles.isEmpty())
        return *this;
    return withFamily(info.family(), styles.first(), m_size).withTraits(info.bold(), info.italic());
}

QFont Font::qfont() const {
    QFont q = resolvedBase(*this);
    q.setPointSizeF(usableSize(m_size));
    return q;
}

double Font::ascent() const {
    return QFontMetricsF(qfont(), textPaintDevice()).ascent();
}
double Font::descent() const {
    return QFontMetricsF(qfont(), textPaintDevice()).descent();
}
double Font::leading() const {
    // Negative leading counts as zero, here and in lineHeight.
    return std::max(0.0, QFontMetricsF(qfont(), textPaintDevice()).leading());
}

double Font::lineHeight() const {
    const QFontMetricsF m(qfont(), textPaintDevice());
    return m.ascent() + m.descent() + std::max(0.0, m.leading());
}

double Font::widthOfString(const QString& text) const {
    return QFontMetricsF(qfont(), textPaintDevice()).horizontalAdvance(text);
}

}  // namespace kx
