// Keyed archiving of attributed strings and of the fonts, colours, paragraph styles and shadows inside
// their attributes. Each of these values travels as an object of its own class; the holder classes
// below exist only while an archive is written or read.
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/text/text_storage.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace kx {

namespace {

// Keys of an archived attributed string: the characters under kStringKey and an array of run
// dictionaries under kAttributesKey, each run holding its character count under kLengthKey and its
// attribute dictionary under kRunAttributesKey.
const QString kStringKey = QStringLiteral("NSString");
const QString kAttributesKey = QStringLiteral("NSAttributes");
const QString kLengthKey = QStringLiteral("length");
const QString kRunAttributesKey = QStringLiteral("attributes");

// Reads a real; a missing key gives `fallback`. The value is taken as stored: the attributed string
// that receives it repairs one that is not usable, so that one bad number never makes a text unreadable.
double decodeReal(KeyedUnarchiver& coder, const QString& key, double fallback) {
    // Checking containsValue first is what lets a missing key give `fallback`, rather than
    // whatever decodeDouble answers for an absent key.
    return coder.containsValue(key) ? coder.decodeDouble(key) : fallback;
}

// Reads a value that must be a string; what comes back when the key is missing or holds another
// kind depends on decodeObjectOfType and the failure state it records on the coder.
QString decodeString(KeyedUnarchiver& coder, const QString& key) {
    return coder.decodeObjectOfType(key, Value::Type::String).toString();
}

// Holds a font while it is archived ("NSFont").
class CodableFont : public Object, public Coding {
public:
    CodableFont() = default;
    explicit CodableFont(Font f) : font(std::move(f)) {}
    QString className() const override { return QStringLiteral("NSFont"); }
    // All four fields are written, even empty names, so the stored font always reads back with the
    // same names and size.
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(font.postScriptName(), QStringLiteral("NSName"));
        coder.encodeObject(font.family(), QStringLiteral("NSFamily"));
        coder.encodeObject(font.style(), QStringLiteral("NSStyle"));
        coder.encodeDouble(font.pointSize(), QStringLiteral("NSSize"));
    }
    // The names are kept as stored even when no such face is installed.
    void initWithCoder(KeyedUnarchiver& coder) override {
        const QString name = decodeString(coder, QStringLiteral("NSName"));
        const QString family = decodeString(coder, QStringLiteral("NSFamily"));
        const QString style = decodeString(coder, QStringLiteral("NSStyle"));
        // A negative or unusable size is repaired by the font itself.
        font = Font(name, family, style, decodeReal(coder, QStringLiteral("NSSize"), 0));
    }
    Font font;
};

// Writes the components as space-separated numbers in their shortest exact form, adding alpha only
// when it is not exactly 1. For example, red at full opacity gives "1 0 0" and at half opacity "1
// 0 0 0.5".
QByteArray componentText(std::initializer_list<double> components, double alpha) {
    QByteArray out;
    for (double c : components) {
        if (!out.isEmpty())
            out += ' ';
        out += QByteArray::number(c, 'g', QLocale::FloatingPointShortest);
    }
    if (alpha != 1.0)
        out += ' ' + QByteArray::number(alpha, 'g', QLocale::FloatingPointShortest);
    return out;
}

// Components from "r g b a" text, clamped to 0..1; missing ones are 0 (alpha 1).
std::vector<double> parseComponents(const QByteArray& text, std::size_t count) {
    // Every slot starts at 0 and the last one, alpha, at 1, so text written by componentText
    // without its alpha reads back opaque. `count` must be at least 1 for back(); the callers pass
    // 4 or 2.
    std::vector<double> values(count, 0.0);
    values.back() = 1.0;
    // simplified() collapses runs of white space, so extra or leading spaces do not shift the
    // components.
    const QList<QByteArray> parts = text.simplified().split(' ');
    // Parts beyond `count` are ignored, and missing ones keep their starting value. For example,
    // "1 0 0" with count 4 gives {1, 0, 0, 1}.
    for (std::size_t i = 0; i < count && i < std::size_t(parts.size()); ++i) {
        bool ok = false;
        const double v = parts[qsizetype(i)].toDouble(&ok);
        // A part that is not a number, or is infinite or NaN, becomes 0 rather than failing the
        // archive.
        values[i] = ok && std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    }
    return values;
}

// Holds a colour while it is archived ("NSColor"): RGB colours in space 1, grey ones in space 3.
class CodableColor : public Object, public Coding {
public:
    CodableColor() = default;
    explicit CodableColor(Color c) : color(c) {}
    QString className() const override { return QStringLiteral("NSColor"); }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        // For a grey colour, component 0 is the white level and component 1 the alpha, both
        // written under NSWhite. Every other colour is written through its red, green, blue and
        // alpha under NSRGB.
        if (color.colorSpace() == ColorSpace::Gray) {
            coder.encodeInteger(3, QStringLiteral("NSColorSpace"));
            coder.encodeObject(componentText({color.component(0)}, color.component(1)), QStringLiteral("NSWhite"));
            return;
        }
        coder.encodeInteger(1, QStringLiteral("NSColorSpace"));
        coder.encodeObject(componentText({color.red(), color.green(), color.blue()}, color.alpha()),
                           QStringLiteral("NSRGB"));
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        // The space number chooses both the key and the component count: space 1 reads four RGBA
        // components and space 3 reads two grey components.
        const auto space = coder.decodeInteger(QStringLiteral("NSColorSpace"));
        if (space == 1) {
            const auto c =
                parseComponents(coder.decodeObjectOfType(QStringLiteral("NSRGB"), Value::Type::Data).toData(), 4);
            color = Color::srgb(c[0], c[1], c[2], c[3]);
        } else if (space == 3) {
            const auto c =
                parseComponents(coder.decodeObjectOfType(QStringLiteral("NSWhite"), Value::Type::Data).toData(), 2);
            color = Color::gray(c[0], c[1]);
        } else {
            // Any other space fails the archive and leaves `color` default-constructed.
            coder.failWithError(QStringLiteral("unknown colour space %1").arg(space));
        }
    }
    Color color;
};

// Maps one archive key to a double member of ParagraphStyle. The single table below drives both
// encoding and decoding, so a new real-valued field needs only one entry.
struct ParagraphReal {
    const char* key;
    double ParagraphStyle::*field;
};

const ParagraphReal kParagraphReals[] = {
    {"NSLineSpacing", &ParagraphStyle::lineSpacing},
    {"NSParagraphSpacing", &ParagraphStyle::paragraphSpacing},
    {"NSParagraphSpacingBefore", &ParagraphStyle::paragraphSpacingBefore},
    {"NSLineHeightMultiple", &ParagraphStyle::lineHeightMultiple},
    {"NSMinLineHeight", &ParagraphStyle::minimumLineHeight},
    {"NSMaxLineHeight", &ParagraphStyle::maximumLineHeight},
    {"NSFirstLineHeadIndent", &ParagraphStyle::firstLineHeadIndent},
    {"NSHeadIndent", &ParagraphStyle::headIndent},
    {"NSTailIndent", &ParagraphStyle::tailIndent},
};

// Holds a paragraph style while it is archived ("NSParagraphStyle"): only keys that differ from the
// defaults are written.
class CodableParagraphStyle : public Object, public Coding {
public:
    CodableParagraphStyle() = default;
    explicit CodableParagraphStyle(ParagraphStyle s) : style(s) {}
    QString className() const override { return QStringLiteral("NSParagraphStyle"); }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        // Compares against a default-constructed style, so keys equal to the defaults are left out
        // and a plain style archives as an empty object.
        const ParagraphStyle defaults;
        if (style.alignment != defaults.alignment)
            coder.encodeInteger(int(style.alignment), QStringLiteral("NSAlignment"));
        if (style.lineBreakMode != defaults.lineBreakMode)
            coder.encodeInteger(style.lineBreakMode, QStringLiteral("NSLineBreakMode"));
        for (const auto& real : kParagraphReals)
            if (style.*real.field != defaults.*real.field)
                coder.encodeDouble(style.*real.field, QString::fromLatin1(real.key));
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        const QString alignmentKey = QStringLiteral("NSAlignment");
        // A missing alignment keeps the default. A value outside 0..4 fails the archive without
        // changing the field.
        if (coder.containsValue(alignmentKey)) {
            const auto a = coder.decodeInteger(alignmentKey);
            if (a < 0 || a > 4)
                coder.failWithError(QStringLiteral("unknown alignment %1").arg(a));
            else
                style.alignment = TextAlignment(a);
        }
        const QString breakKey = QStringLiteral("NSLineBreakMode");
        if (coder.containsValue(breakKey)) {
            const auto mode = coder.decodeInteger(breakKey);
            // Accepted break modes are 0..5; as with alignment, a bad one fails the archive and
            // the default stays.
            if (mode < 0 || mode > 5)
                coder.failWithError(QStringLiteral("unknown line break mode %1").arg(mode));
            else
                style.lineBreakMode = int(mode);
        }
        // Each real passes its current, default value as the fallback, so keys omitted by
        // encodeWithCoder read back as the same defaults.
        for (const auto& real : kParagraphReals)
            style.*real.field = decodeReal(coder, QString::fromLatin1(real.key), style.*real.field);
    }
    ParagraphStyle style;
};

// Holds a shadow while it is archived ("NSShadow").
class CodableShadow : public Object, public Coding {
public:
    CodableShadow() = default;
    explicit CodableShadow(TextShadow s) : shadow(s) {}
    QString className() const override { return QStringLiteral("NSShadow"); }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeDouble(shadow.offsetX, QStringLiteral("NSShadowHoriz"));
        coder.encodeDouble(shadow.offsetY, QStringLiteral("NSShadowVert"));
        coder.encodeDouble(shadow.blurRadius, QStringLiteral("NSShadowBlurRadius"));
        // A null colour is not written, so on reading `shadow.color` keeps its default.
        if (!shadow.color.isNull())
            coder.encodeObject(std::make_shared<CodableColor>(shadow.color), QStringLiteral("NSShadowColor"));
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        shadow.offsetX = decodeReal(coder, QStringLiteral("NSShadowHoriz"), 0);
        shadow.offsetY = decodeReal(coder, QStringLiteral("NSShadowVert"), 0);
        shadow.blurRadius = decodeReal(coder, QStringLiteral("NSShadowBlurRadius"), 0);
        // The colour is taken only when a CodableColor object comes back for the key; otherwise
        // the shadow keeps its default colour.
        if (auto c = coder.decodeObjectOfClass<CodableColor>(QStringLiteral("NSShadowColor")))
            shadow.color = c->color;
    }
    TextShadow shadow;
};

// The attribute names and how each one's value is stored.
using ColorField = std::optional<Color> TextAttributes::*;
using RealField = std::optional<double> TextAttributes::*;
using IntField = std::optional<int> TextAttributes::*;

// Attribute names and their TextAttributes members. attributesToDictionary and
// attributesFromDictionary both loop over these tables, so an entry here is read and written the
// same way.
const std::pair<const char*, ColorField> kColorAttributes[] = {
    {"NSColor", &TextAttributes::foregroundColor},
    {"NSBackgroundColor", &TextAttributes::backgroundColor},
    {"NSStrokeColor", &TextAttributes::strokeColor},
    {"NSUnderlineColor", &TextAttributes::underlineColor},
};
const std::pair<const char*, RealField> kRealAttributes[] = {
    {"NSKern", &TextAttributes::kern},
    {"NSBaselineOffset", &TextAttributes::baselineOffset},
    {"NSStrokeWidth", &TextAttributes::strokeWidth},
    {"NSObliqueness", &TextAttributes::obliqueness},
    {"NSExpansion", &TextAttributes::expansion},
};
const std::pair<const char*, IntField> kIntAttributes[] = {
    {"NSUnderline", &TextAttributes::underline},
    {"NSStrikethrough", &TextAttributes::strikethrough},
    {"NSSuperScript", &TextAttributes::superscript},
    {"NSLigature", &TextAttributes::ligature},
};
const QString kFontAttribute = QStringLiteral("NSFont");
const QString kParagraphStyleAttribute = QStringLiteral("NSParagraphStyle");
const QString kShadowAttribute = QStringLiteral("NSShadow");
const QString kLinkAttribute = QStringLiteral("NSLink");

ValueDictionary attributesToDictionary(const TextAttributes& a) {
    // The dictionary starts from `other`, the attributes not understood on reading, so they are
    // written back as read. A known attribute set below replaces an entry of the same name there.
    ValueDictionary d = a.other;
    if (a.font)
        d[kFontAttribute] = std::make_shared<CodableFont>(*a.font);
    for (const auto& [key, field] : kColorAttributes)
        if (const auto& c = a.*field; c && !c->isNull() && c->colorSpace() != ColorSpace::Pattern)
            d[QString::fromLatin1(key)] = std::make_shared<CodableColor>(*c);
    if (a.paragraphStyle)
        d[kParagraphStyleAttribute] = std::make_shared<CodableParagraphStyle>(*a.paragraphStyle);
    if (a.shadow)
        d[kShadowAttribute] = std::make_shared<CodableShadow>(*a.shadow);
    // Reals and integers are stored as plain values, while fonts, colours, paragraph styles and
    // shadows are stored as objects of the holder classes.
    for (const auto& [key, field] : kRealAttributes)
        if (a.*field)
            d[QString::fromLatin1(key)] = *(a.*field);
    for (const auto& [key, field] : kIntAttributes)
        if (a.*field)
            d[QString::fromLatin1(key)] = *(a.*field);
    if (a.link)
        d[kLinkAttribute] = *a.link;
    return d;
}

// The attributes of a stored dictionary; false (with the archive failed) when a value has the wrong kind.
bool attributesFromDictionary(KeyedUnarchiver& coder, const ValueDictionary& d, TextAttributes& a) {
    // Records the error on the coder and gives the false that each caller returns at once, so the
    // first value of the wrong kind ends the whole read.
    const auto fail = [&](const QString& key) {
        coder.failWithError(QStringLiteral("text attribute \"%1\" holds a value of the wrong kind").arg(key));
        return false;
    };
    for (const auto& [key, value] : d) {
        // A nil value is skipped as if the key were absent; it is not kept in `other` either.
        if (value.isNil())
            continue;
        bool known = false;
        // Fonts, paragraph styles, shadows and links each have one name, so they `continue`
        // straight away. The table names below instead set `known`, which decides whether the
        // value goes to `other`.
        if (key == kFontAttribute) {
            auto f = value.objectAs<CodableFont>();
            if (!f)
                return fail(key);
            a.font = f->font;
            continue;
        }
        if (key == kParagraphStyleAttribute) {
            auto s = value.objectAs<CodableParagraphStyle>();
            if (!s)
                return fail(key);
            a.paragraphStyle = s->style;
            continue;
        }
        if (key == kShadowAttribute) {
            auto s = value.objectAs<CodableShadow>();
            if (!s)
                return fail(key);
            a.shadow = s->shadow;
            continue;
        }
        if (key == kLinkAttribute) {
            if (value.type() != Value::Type::String)
                return fail(key);
            a.link = value.toString();
            continue;
        }
        for (const auto& [name, field] : kColorAttributes) {
            if (key == QLatin1String(name)) {
                auto c = value.objectAs<CodableColor>();
                if (!c)
                    return fail(key);
                a.*field = c->color;
                known = true;
            }
        }
        for (const auto& [name, field] : kRealAttributes) {
            if (key == QLatin1String(name)) {
                if (value.type() != Value::Type::Real && value.type() != Value::Type::Integer)
                    return fail(key);
                a.*field = value.toDouble();
                known = true;
            }
        }
        for (const auto& [name, field] : kIntAttributes) {
            if (key == QLatin1String(name)) {
                // Only integers that fit in an int are accepted. A larger stored value fails the
                // archive instead of being truncated.
                if (value.type() != Value::Type::Integer || value.toInteger() < std::numeric_limits<int>::min() ||
                    value.toInteger() > std::numeric_limits<int>::max())
                    return fail(key);
                a.*field = int(value.toInteger());
                known = true;
            }
        }
        // An unrecognised attribute name keeps its value untouched in `other`, where
        // attributesToDictionary writes it back.
        if (!known)
            a.other[key] = value;
    }
    return true;
}

template <class T>
void registerAll(ClassRegistry& registry, std::initializer_list<const char*> names) {
    // One holder class can be registered under several archived class names; every name decodes
    // into the same type.
    for (const char* name : names)
        registry.registerClass<T>(QString::fromLatin1(name));
}

}  // namespace

void encodeAttributedString(KeyedArchiver& coder, const AttributedString& text) {
    // The runs are written in storage order, and their lengths together are meant to cover the
    // string.
    coder.encodeObject(text.string(), kStringKey);
    ValueArray runs;
    runs.reserve(text.runs().size());
    for (const auto& run : text.runs())
        runs.push_back(ValueDictionary{{kLengthKey, Value(run.length)},
                                       {kRunAttributesKey, attributesToDictionary(run.attributes)}});
    coder.encodeObject(Value(std::move(runs)), kAttributesKey);
}

std::optional<AttributedString> decodeAttributedString(KeyedUnarchiver& coder) {
    const QString text = coder.decodeObjectOfType(kStringKey, Value::Type::String).toString();
    const Value stored = coder.decodeObjectOfType(kAttributesKey, Value::Type::Array);
    // Checked once after both reads, so a missing or wrongly typed string or run array gives
    // nullopt with the coder's error left in place.
    if (coder.failed())
        return std::nullopt;
    std::vector<AttributeRun> runs;
    qsizetype covered = 0;
    for (const Value& entry : stored.toArray()) {
        const ValueDictionary& run = entry.toDictionary();
        const auto length = run.find(kLengthKey);
        const auto attributes = run.find(kRunAttributesKey);
        // Each entry must be a dictionary with an integer length. Its attributes may be absent or
        // nil, which gives a run without attributes, but otherwise must be a dictionary.
        if (entry.type() != Value::Type::Dictionary || length == run.end() ||
            length->second.type() != Value::Type::Integer ||
            (attributes != run.end() && !attributes->second.isNil() &&
             attributes->second.type() != Value::Type::Dictionary)) {
            coder.failWithError(QStringLiteral("damaged attribute run"));
            return std::nullopt;
        }
        if (length->second.toInteger() < 0) {
            coder.failWithError(QStringLiteral("attribute run of negative length"));
            return std::nullopt;
        }
        // Runs past the end of the text are cut there; their attributes are still checked.
        const qsizetype len = qsizetype(std::min<std::int64_t>(length->second.toInteger(), text.size() - covered));
        AttributeRun r{len, {}};
        // A run whose attributes hold a value of the wrong kind fails the whole string, not just
        // that run.
        if (attributes != run.end() &&
            !attributesFromDictionary(coder, attributes->second.toDictionary(), r.attributes))
            return std::nullopt;
        covered += len;
        runs.push_back(std::move(r));
    }
    return AttributedString(text, std::move(runs));
}

void encodeTextAttributes(KeyedArchiver& coder, const TextAttributes& attributes, const QString& key) {
    // Writes a dictionary of the same form as one run's attributes, under the caller's key.
    coder.encodeObject(Value(attributesToDictionary(attributes)), key);
}

std::optional<TextAttributes> decodeTextAttributes(KeyedUnarchiver& coder, const QString& key) {
    const Value stored = coder.decodeObjectOfType(key, Value::Type::Dictionary);
    // A missing or nil key gives nullopt; whether the coder is also marked failed is up to
    // decodeObjectOfType.
    if (coder.failed() || stored.isNil())
        return std::nullopt;
    TextAttributes attributes;
    if (!attributesFromDictionary(coder, stored.toDictionary(), attributes))
        return std::nullopt;
    // Values are read as stored, so they are repaired here before the attributes are handed out.
    repairTextAttributes(attributes);
    return attributes;
}

void registerTextClasses(ClassRegistry& registry) {
    // The mutable and storage class names all decode into TextStorage, so an archive written with
    // any of the three reads back the same way.
    registerAll<TextStorage>(registry, {"NSAttributedString", "NSMutableAttributedString", "NSTextStorage"});
    registerAll<CodableFont>(registry, {"NSFont"});
    registerAll<CodableColor>(registry, {"NSColor"});
    // Mutable and plain paragraph styles both decode into the one paragraph style holder.
    registerAll<CodableParagraphStyle>(registry, {"NSParagraphStyle", "NSMutableParagraphStyle"});
    registerAll<CodableShadow>(registry, {"NSShadow"});
}

}  // namespace kx
