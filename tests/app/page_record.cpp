/*
 * Turns a page into a record that can be compared later, and compares two such records. The page
 * is written with the keyed archiver and read back as a property list. ArchiveWalk then follows
 * the archive's object references from the root and flattens every plain value into a map from
 * slash-separated path to text. recordPage adds the layer tree's rendering (when the page has a
 * layer) and the output image. differences compares keys by path and compares pictures pixel by
 * pixel with a tolerance, and keepPictures writes the two records' pictures stacked for
 * inspection.
 */
#include "page_record.h"

#include "model/canvas.h"
#include "page_layers/canvas_layer.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/value.h"
#include "platform/layers/layer_renderer.h"
#include "support/photo_decodes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace kxpageroads {

namespace {

// A string as the record keeps it: the content of the file it names, or the string itself.
QString stringEntry(const QString& s) {
    // Only an absolute path that names an existing regular file is read; a relative path, a
    // folder, or a file that cannot be opened falls through to the quoted form.
    if (s.startsWith(u'/') && QFileInfo(s).isFile()) {
        QFile file(s);
        // The entry is "file " followed by the 40 hex digits of the SHA-1 of the content, so two
        // copies of the same photo at different paths give equal entries.
        if (file.open(QIODevice::ReadOnly))
            return QStringLiteral("file ") + QString::fromLatin1(QCryptographicHash::hash(file.readAll(),
                                                                                           QCryptographicHash::Sha1)
                                                                       .toHex());
    }
    // Plain strings are quoted, so a string value and a number never compare equal: the string "3"
    // becomes "\"3\"" while the integer 3 becomes "3".
    return QStringLiteral("\"%1\"").arg(s);
}

// Walks a keyed archive from its root, writing each plain value under the path that leads to it. An object
// met again along one path (a cycle) is written as a reference.
class ArchiveWalk {
public:
    // Holds a reference to the archive's $objects array, so that array must outlive the walk; in
    // archiveKeys it lives inside `top`.
    explicit ArchiveWalk(const kx::ValueArray& objects) : m_objects(objects) {}

    // A Uid is an index into $objects and is followed; any other value is written directly at
    // `path`.
    void walk(const QString& path, const kx::Value& value) {
        if (value.type() == kx::Value::Type::Uid) {
            const std::uint64_t index = value.toUid().value;
            if (index >= m_objects.size()) {
                m_keys[path] = QStringLiteral("<dangling reference>");
                return;
            }
            // m_open holds the objects on the current path only, so meeting one of them again
            // means the walk has looped back into itself.
            if (!m_open.insert(index).second) {
                m_keys[path] = QStringLiteral("<cycle>");
                return;
            }
            walkObject(path, m_objects[index]);
            // Removed on the way out, so an object shared by two siblings is written in full under
            // both paths rather than being marked as a cycle the second time.
            m_open.erase(index);
            return;
        }
        m_keys[path] = plain(value);
    }

    // Moves the collected map out, leaving the walker's map moved-from.
    std::map<QString, QString> take() { return std::move(m_keys); }

private:
    // Resolves one archived object: a dictionary is expanded field by field, anything else is
    // written as a single value.
    void walkObject(const QString& path, const kx::Value& object) {
        if (object.type() != kx::Value::Type::Dictionary) {
            // The archive stores nil as the string "$null" in $objects, so that string reads as
            // "nil" rather than as a quoted string.
            m_keys[path] = object.type() == kx::Value::Type::String && object.toString() == QLatin1String("$null")
                               ? QStringLiteral("nil")
                               : plain(object);
            return;
        }
        const kx::ValueDictionary& fields = object.toDictionary();
        QString className;
        // The $class field is a reference to a class description; its $classname becomes the class
        // entry, and a missing or out-of-range reference leaves it empty.
        if (const auto c = fields.find(QStringLiteral("$class")); c != fields.end()) {
            const std::uint64_t index = c->second.toUid().value;
            if (index < m_objects.size())
                className = m_objects[index].toDictionary().count(QStringLiteral("$classname"))
                                ? m_objects[index].toDictionary().at(QStringLiteral("$classname")).toString()
                                : QString();
        }
        // Written even when empty, so a change of class or the loss of a class name shows as a
        // differing key.
        m_keys[path + QStringLiteral("/$class")] = className;
        const auto elements = fields.find(QStringLiteral("NS.objects"));
        const auto keys = fields.find(QStringLiteral("NS.keys"));
        // Dictionaries pair NS.keys with NS.objects by index, up to the shorter array. Each key is
        // resolved to its object and rendered by plain(), so a string key "title" gives the path
        // segment "\"title\"".
        if (elements != fields.end() && keys != fields.end()) {
            const kx::ValueArray& k = keys->second.toArray();
            const kx::ValueArray& o = elements->second.toArray();
            for (std::size_t i = 0; i < std::min(k.size(), o.size()); ++i) {
                const kx::Value& key = k[i].type() == kx::Value::Type::Uid && k[i].toUid().value < m_objects.size()
                                           ? m_objects[k[i].toUid().value]
                                           : k[i];
                walk(path + u'/' + plain(key), o[i]);
            }
            return;
        }
        // Arrays record their length under /count and each element under its index, so
        // "page/graphs/3" is the fourth element.
        if (elements != fields.end()) {
            const kx::ValueArray& o = elements->second.toArray();
            m_keys[path + QStringLiteral("/count")] = QString::number(o.size());
            for (std::size_t i = 0; i < o.size(); ++i)
                walk(path + u'/' + QString::number(i), o[i]);
            return;
        }
        // Any other object is written field by field under the field's name, skipping $class,
        // which was already written.
        for (const auto& [key, value] : fields)
            if (key != QLatin1String("$class"))
                walk(path + u'/' + key, value);
    }

    // Renders a non-reference value as the text stored in the record.
    static QString plain(const kx::Value& v) {
        switch (v.type()) {
        case kx::Value::Type::Nil: return QStringLiteral("nil");
        case kx::Value::Type::Bool: return v.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
        case kx::Value::Type::Integer: return QString::number(v.toInteger());
        // 17 significant digits distinguish any two different doubles, so even a last-bit change
        // in a coordinate shows.
        case kx::Value::Type::Real: return QString::number(v.toDouble(), 'g', 17);
        case kx::Value::Type::String: return stringEntry(v.toString());
        case kx::Value::Type::Data:
            return QStringLiteral("data ") +
                   QString::fromLatin1(QCryptographicHash::hash(v.toData(), QCryptographicHash::Sha1).toHex());
        // Other types are written only by their numeric type code, so their contents are not
        // compared.
        default: return QStringLiteral("<value of type %1>").arg(int(v.type()));
        }
    }

    const kx::ValueArray& m_objects;
    std::map<QString, QString> m_keys;
    // Indices of the objects on the path being walked, used for cycle detection.
    std::set<std::uint64_t> m_open;
};

// Pixels that may be a little further apart than the tolerance without the pictures differing (see below).
constexpr int kStrayPixels = 16;

// The picture's pixels that differ by more than `tolerance` in a channel, and the largest difference.
QString pictureDifference(const QString& name, const QImage& before, const QImage& after, int tolerance) {
    if (before.isNull() || after.isNull())
        return {};
    if (before.size() != after.size())
        return QStringLiteral("%1: %2 x %3 pixels became %4 x %5")
            .arg(name)
            .arg(before.width())
            .arg(before.height())
            .arg(after.width())
            .arg(after.height());
    const QImage a = before.convertToFormat(QImage::Format_ARGB32);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32);
    int differing = 0, largest = 0;
    QPoint worst;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                    std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
            if (d > largest) {
                largest = d;
                worst = QPoint(x, y);
            }
            differing += d > tolerance;
        }
    }
    // Glyph edges of a text drawn with an outline or a glow come out a level or two apart at a few pixels from
    // one drawing to the next: so few pixels, so little apart, are the same picture.
    if (differing == 0 || (differing <= kStrayPixels && largest <= 2 * tolerance))
        return {};
    return QStringLiteral("%1: %2 of %3 pixels differ by more than %4 levels (up to %5, at %6, %7 from the top)")
        .arg(name)
        .arg(differing)
        .arg(a.width() * a.height())
        .arg(tolerance)
        .arg(largest)
        .arg(worst.x())
        .arg(worst.y());
}

}  // namespace

// The page must be owned by a shared_ptr, since shared_from_this is used to give the archiver the
// page as its root object.
std::map<QString, QString> archiveKeys(KXCanvas& page) {
    auto shared = std::dynamic_pointer_cast<KXCanvas>(page.shared_from_this());
    const QByteArray archive = kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(shared));
    // An unparsable archive gives an empty dictionary, which then fails the lookups below.
    const kx::ValueDictionary top = kx::readPropertyList(archive).value_or(kx::Value()).toDictionary();
    const auto objects = top.find(QStringLiteral("$objects"));
    const auto topObjects = top.find(QStringLiteral("$top"));
    // An unreadable archive still gives a one-key record, so two unreadable records compare equal
    // but differ from any readable one.
    if (objects == top.end() || topObjects == top.end())
        return {{QStringLiteral("<archive>"), QStringLiteral("unreadable")}};
    ArchiveWalk walk(objects->second.toArray());
    const kx::ValueDictionary& roots = topObjects->second.toDictionary();
    // The root is walked under "page", so every key starts with "page/". Without a root entry the
    // record has no keys.
    if (const auto root = roots.find(QStringLiteral("root")); root != roots.end())
        walk.walk(QStringLiteral("page"), root->second);
    // The reflection strength is removed when /reflectionEnabled reads "NO"; for example,
    // "page/graphs/2/reflectionAlpha" goes when "page/graphs/2/reflectionEnabled" is "NO".
    std::map<QString, QString> keys = walk.take();
    // A graph read back without its reflection takes the reflection's default strength: the strength of a
    // reflection that does not show is not what the page shows.
    for (auto it = keys.begin(); it != keys.end(); ++it)
        if (it->first.endsWith(QLatin1String("/reflectionEnabled")) && it->second == QLatin1String("NO"))
            keys.erase(it->first.chopped(int(QStringLiteral("reflectionEnabled").size())) + QStringLiteral("reflectionAlpha"));
    return keys;
}

PageRecord recordPage(KXCanvas& page) {
    PageRecord record;
    record.keys = archiveKeys(page);
    // A screen picture is taken only when the page is hosted by a canvas layer; otherwise it stays
    // null and is skipped in comparisons.
    if (auto* layer = dynamic_cast<KXCanvasLayer*>(page.owner())) {
        // Waits until the page is sharp before rendering the layer tree, so the screen is drawn
        // from the photos' final pictures.
        kxtest::waitUntilSharp(page);
        record.screen = kx::renderLayerTree(*layer).qimage();
    }
    // The output image is always drawn, at the page's own pixel size.
    record.output = page.outputImageWithSize(page.pixelSize()).qimage();
    return record;
}

// Key lines come first and are capped by `most`, and the picture lines come after them and are
// never capped.
QStringList differences(const PageRecord& before, const PageRecord& after, int tolerance, int most) {
    QStringList found;
    int listed = 0, unlisted = 0;
    // With most = 12 and 15 differing keys, 12 lines are listed and "and 3 more keys" is appended.
    const auto note = [&](const QString& line) {
        if (listed < most) {
            found << line;
            ++listed;
        } else {
            ++unlisted;
        }
    };
    // A pass over `before` finds keys that are gone or changed, and a pass over `after` finds keys
    // that are new.
    for (const auto& [key, value] : before.keys) {
        const auto other = after.keys.find(key);
        if (other == after.keys.end())
            note(QStringLiteral("%1 = %2 is gone").arg(key, value));
        else if (other->second != value)
            note(QStringLiteral("%1: %2 became %3").arg(key, value, other->second));
    }
    for (const auto& [key, value] : after.keys)
        if (!before.keys.count(key))
            note(QStringLiteral("%1 = %2 is new").arg(key, value));
    if (unlisted > 0)
        found << QStringLiteral("and %1 more keys").arg(unlisted);
    for (const QString& picture : {pictureDifference(QStringLiteral("screen"), before.screen, after.screen, tolerance),
                                   pictureDifference(QStringLiteral("output"), before.output, after.output, tolerance)})
        if (!picture.isEmpty())
            found << picture;
    return found;
}

void keepPictures(const PageRecord& before, const PageRecord& after, const QString& folder, const QString& name) {
    // Creates the folder, with any missing parents, before saving into it.
    QDir().mkpath(folder);
    const auto pair = [&](const QImage& a, const QImage& b, const QString& suffix) {
        if (a.isNull() && b.isNull())
            return;
        // The canvas is as wide as the wider picture and as tall as both together. A null picture
        // has size 0, so only the other one shows.
        QImage both(std::max(a.width(), b.width()), a.height() + b.height(), QImage::Format_ARGB32);
        // Filled with transparency so that the area beside a narrower picture stays empty.
        both.fill(Qt::transparent);
        QPainter painter(&both);
        painter.drawImage(0, 0, a);
        painter.drawImage(0, a.height(), b);
        painter.end();
        both.save(QDir(folder).filePath(name + suffix));
    };
    pair(before.screen, after.screen, QStringLiteral("-screen.png"));
    pair(before.output, after.output, QStringLiteral("-output.png"));
}

}  // namespace kxpageroads
