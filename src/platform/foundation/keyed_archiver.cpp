/*
 * Builds a keyed archive: a flat table of entries where entry 0 is the null marker, plus a top
 * dictionary of the root keys. Every object, collection, class description and shared plain value
 * is one entry, referred to by UID. Encode calls write into the innermost scope; referenceObject
 * opens a new scope for each object, lets it encode itself, and stores that scope as its entry.
 * Plain values and class descriptions are shared by content, objects by address, which also
 * reveals cycles. encodedData or takeEncodedData then writes the tree as a property list, and
 * objectDigest hashes the entries one object reaches, even while takeEncodedData writes on another
 * thread.
 */
#include "platform/foundation/keyed_archiver.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/release_elsewhere.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <bit>
#include <thread>
#include <utility>

namespace kx {

namespace {

// The value of entry 0, which the constructor puts in place first, so Uid{0} stands for nil.
const QString kNull = QStringLiteral("$null");

// A key under which equal plain values share one "$objects" entry: the type, then the exact bits.
QByteArray plainKey(const Value& v) {
    QByteArray key;
    // The type letter keeps values of different types apart, e.g. integer 1 from bool true.
    key.append(char('a' + int(v.type())));
    switch (v.type()) {
    case Value::Type::Bool: key.append(v.toBool() ? '1' : '0'); break;
    case Value::Type::Integer: key.append(QByteArray::number(qlonglong(v.toInteger()))); break;
    case Value::Type::Real:
        key.append(v.isFloat() ? 'f' : 'd');
        // The bits rather than the printed number, so 0.0 and -0.0 get separate entries; 'f' keeps
        // a float apart from a double of equal value.
        key.append(QByteArray::number(std::bit_cast<quint64>(v.toDouble()), 16));
        break;
    case Value::Type::String: {
        const QString s = v.toString();
        // The raw UTF-16 units, two bytes each, so only identical strings share a key.
        key.append(reinterpret_cast<const char*>(s.constData()), s.size() * 2);
        break;
    }
    case Value::Type::Data: key.append(v.toData()); break;
    // Other types add only their letter; reference() sends only the five plain types to addPlain.
    default: break;
    }
    return key;
}

// The superclasses of the platform classes the archiver writes itself.
QStringList platformClassChain(const QString& className) {
    if (className == QLatin1String("NSMutableArray"))
        return {className, QStringLiteral("NSArray"), kRootClassName};
    if (className == QLatin1String("NSMutableDictionary"))
        return {className, QStringLiteral("NSDictionary"), kRootClassName};
    // An empty list makes classChain ask the registry instead.
    return {};
}

}  // namespace

// A key beginning with '$' gains one more, so it cannot collide with the archive's own keys:
// '$class' becomes '$$class', while 'x' stays 'x'.
QString escapeArchiveKey(const QString& key) {
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
}

KeyedArchiver::KeyedArchiver(const ClassRegistry& registry) : m_registry(registry) {
    m_objects.push_back(Value(kNull));
    // The first scope is the top dictionary that archive() writes as '$top'; it is never popped.
    m_scopes.emplace_back();
}

void KeyedArchiver::fail(const QString& message) {
    // Only the first message is kept; later calls leave it unchanged.
    if (m_error.isEmpty())
        m_error = message;
}

void KeyedArchiver::setValue(const QString& key, Value value) {
    // Writes into the innermost scope, either the top dictionary or the object referenceObject is
    // encoding; a second value for the same key replaces the first.
    m_scopes.back().insert_or_assign(escapeArchiveKey(key), std::move(value));
}

void KeyedArchiver::encodeBool(bool value, const QString& key) {
    setValue(key, Value(value));
}

void KeyedArchiver::encodeInt32(std::int32_t value, const QString& key) {
    // Widened to 64 bits: the archive holds one integer type.
    setValue(key, Value(std::int64_t(value)));
}

void KeyedArchiver::encodeInt64(std::int64_t value, const QString& key) {
    setValue(key, Value(value));
}

void KeyedArchiver::encodeInteger(std::int64_t value, const QString& key) {
    setValue(key, Value(value));
}

void KeyedArchiver::encodeFloat(float value, const QString& key) {
    setValue(key, Value(value));
}

void KeyedArchiver::encodeDouble(double value, const QString& key) {
    setValue(key, Value(value));
}

void KeyedArchiver::encodePoint(Point value, const QString& key) {
    // Geometry given by key is stored in place as its string form, whereas reference() gives such
    // values an entry of their own.
    setValue(key, Value(stringFromPoint(value)));
}

void KeyedArchiver::encodeSize(Size value, const QString& key) {
    setValue(key, Value(stringFromSize(value)));
}

void KeyedArchiver::encodeRect(Rect value, const QString& key) {
    setValue(key, Value(stringFromRect(value)));
}

void KeyedArchiver::encodeObject(const Value& object, const QString& key, CollectionClass collectionClass) {
    // The key holds only a UID; the value itself becomes an entry or is found among the existing
    // ones.
    const Uid uid = reference(object, collectionClass);
    setValue(key, Value(uid));
}

void KeyedArchiver::encodeObject(const Object& object, const QString& key) {
    const Uid uid = referenceObject(object);
    setValue(key, Value(uid));
}

void KeyedArchiver::encodeValueInPlace(const Value& value, const QString& key) {
    // Plain values go straight into the scope without an entry; anything else becomes an entry
    // referred to by UID.
    switch (value.type()) {
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Real:
    case Value::Type::String:
    case Value::Type::Data:
        setValue(key, value);
        break;
    default:
        encodeObject(value, key);
    }
}

Uid KeyedArchiver::reserve() {
    // An empty slot whose UID is known before its contents are encoded, so a container's UID is
    // lower than the UIDs of what it holds.
    m_objects.emplace_back();
    return Uid{m_objects.size() - 1};
}

Uid KeyedArchiver::addPlain(const Value& value) {
    // Equal plain values share one entry: referencing the string "a" twice gives the same UID both
    // times.
    QByteArray key = plainKey(value);
    const auto found = m_plainUids.find(key);
    if (found != m_plainUids.end())
        return found->second;
    m_objects.push_back(value);
    const Uid uid{m_objects.size() - 1};
    m_plainUids.emplace(std::move(key), uid);
    return uid;
}

QStringList KeyedArchiver::classChain(const QString& className) const {
    const QStringList platform = platformClassChain(className);
    return platform.isEmpty() ? m_registry.classChain(className) : platform;
}

// One description entry per class name, holding the name and its superclass chain; it is made on
// first use and reused after that.
Uid KeyedArchiver::classReference(const QString& className) {
    const auto found = m_classUids.find(className);
    if (found != m_classUids.end())
        return found->second;
    ValueDictionary classInfo;
    classInfo.emplace(QStringLiteral("$classname"), Value(className));
    ValueArray chain;
    for (const QString& name : classChain(className))
        chain.emplace_back(name);
    classInfo.emplace(QStringLiteral("$classes"), Value(std::move(chain)));
    m_objects.push_back(Value(std::move(classInfo)));
    const Uid uid{m_objects.size() - 1};
    m_classUids.emplace(className, uid);
    return uid;
}

// Adds a built-in class's object whose fields are already known.
Uid KeyedArchiver::addClassObject(const QString& className, ValueDictionary fields) {
    // Reserved before classReference, so a new class description gets an index above the object's.
    const Uid uid = reserve();
    fields.insert_or_assign(QStringLiteral("$class"), Value(classReference(className)));
    m_objects[uid.value] = Value(std::move(fields));
    return uid;
}

Uid KeyedArchiver::reference(const Value& value, CollectionClass collectionClass) {
    using T = Value::Type;
    switch (value.type()) {
    case T::Nil: return Uid{0};
    case T::Bool:
    case T::Integer:
    case T::Real:
    case T::String:
    case T::Data: return addPlain(value);
    case T::Date: {
        const Date date = value.toExactDate();
        // An invalid date fails the whole archive, and the key meanwhile gets nil.
        if (!date.isValid()) {
            fail(QStringLiteral("cannot archive an invalid date"));
            return Uid{0};
        }
        ValueDictionary fields;
        fields.emplace(QStringLiteral("NS.time"), Value(date.seconds));
        return addClassObject(QStringLiteral("NSDate"), std::move(fields));
    }
    case T::Point:
    case T::Size:
    case T::Rect: {
        ValueDictionary fields;
        if (value.type() == T::Point) {
            // NS.special gives the kind, 1 for a point, 2 for a size and 3 for a rectangle,
            // alongside the string form.
            fields.emplace(QStringLiteral("NS.special"), Value(1));
            fields.emplace(QStringLiteral("NS.pointval"), Value(stringFromPoint(value.toPoint())));
        } else if (value.type() == T::Size) {
            fields.emplace(QStringLiteral("NS.special"), Value(2));
            fields.emplace(QStringLiteral("NS.sizeval"), Value(stringFromSize(value.toSize())));
        } else {
            fields.emplace(QStringLiteral("NS.special"), Value(3));
            fields.emplace(QStringLiteral("NS.rectval"), Value(stringFromRect(value.toRect())));
        }
        return addClassObject(QStringLiteral("NSValue"), std::move(fields));
    }
    case T::Uid: fail(QStringLiteral("cannot archive a UID")); return Uid{0};
    case T::Array:
    case T::Dictionary: {
        // m_depth is shared with referenceObject, so nested collections and objects count together
        // against kMaxArchiveDepth.
        if (m_depth >= kMaxArchiveDepth) {
            fail(QStringLiteral("object graph nested too deeply"));
            return Uid{0};
        }
        ++m_depth;
        // The collection's own entry comes before its elements, as objects do.
        const Uid uid = reserve();
        ValueDictionary fields;
        QString className;
        const bool mutableCollection = collectionClass == CollectionClass::Mutable;
        if (value.type() == T::Array) {
            ValueArray elements;
            for (const Value& e : value.toArray())
                elements.push_back(Value(reference(e)));
            fields.emplace(QStringLiteral("NS.objects"), Value(std::move(elements)));
            className = mutableCollection ? QStringLiteral("NSMutableArray") : QStringLiteral("NSArray");
        } else {
            ValueArray keys;
            ValueArray objects;
            for (const auto& [k, v] : value.toDictionary()) {
                // Each key becomes an entry through reference(), shared like any other plain
                // value.
                keys.push_back(Value(reference(Value(k))));
                objects.push_back(Value(reference(v)));
            }
            fields.emplace(QStringLiteral("NS.keys"), Value(std::move(keys)));
            fields.emplace(QStringLiteral("NS.objects"), Value(std::move(objects)));
            className =
                mutableCollection ? QStringLiteral("NSMutableDictionary") : QStringLiteral("NSDictionary");
        }
        // The class is looked up after the elements, so a new description gets an index above
        // theirs.
        fields.emplace(QStringLiteral("$class"), Value(classReference(className)));
        m_objects[uid.value] = Value(std::move(fields));
        --m_depth;
        return uid;
    }
    case T::Object: {
        const ObjectPtr object = value.toObject();
        // An object first met inside a Value is held until the archiver is done, so its address in
        // m_objectUids cannot be reused by another object meanwhile.
        if (!m_objectUids.count(object.get()))
            m_keptAlive.push_back(object);
        return referenceObject(*object);
    }
    }
    return Uid{0};
}

Uid KeyedArchiver::referenceObject(const Object& object) {
    // Objects are matched by address: the same object reached twice gets one entry.
    const auto found = m_objectUids.find(&object);
    if (found != m_objectUids.end()) {
        // A reference back to an object whose keys are still being written is a cycle: no model object
        // owns one of its owners, and the unarchiver refuses what such a graph would give.
        if (m_encoding.count(&object))
            fail(QStringLiteral("an object of class %1 contains itself").arg(object.className()));
        return found->second;
    }
    // Only an object implementing Coding can write its keys; any other object fails the archive.
    const auto* coding = dynamic_cast<const Coding*>(&object);
    if (!coding) {
        fail(QStringLiteral("cannot archive an object of class %1").arg(object.className()));
        return Uid{0};
    }
    if (m_depth >= kMaxArchiveDepth) {
        fail(QStringLiteral("object graph nested too deeply"));
        return Uid{0};
    }
    // The object's entry comes before the entries of what it holds.
    const Uid uid = reserve();
    // Registered before encoding, so any later reference to this object finds its UID, and a
    // reference from inside it also finds it in m_encoding.
    m_objectUids.emplace(&object, uid);
    const Uid classUid = classReference(object.className());
    ++m_depth;
    m_encoding.insert(&object);
    // A fresh scope, so every encode call the object makes lands in its own field dictionary.
    m_scopes.emplace_back();
    coding->encodeWithCoder(*this);
    ValueDictionary fields = std::move(m_scopes.back());
    m_scopes.pop_back();
    m_encoding.erase(&object);
    --m_depth;
    // Added last under '$class', a key that no escaped key written through setValue can be.
    fields.insert_or_assign(QStringLiteral("$class"), Value(classUid));
    m_objects[uid.value] = Value(std::move(fields));
    return uid;
}

// Copies the top scope and every entry, leaving the archiver unchanged so it can be written again.
Value KeyedArchiver::archive() const {
    ValueDictionary archive;
    archive.emplace(QStringLiteral("$archiver"), Value("NSKeyedArchiver"));
    archive.emplace(QStringLiteral("$version"), Value(100000));
    archive.emplace(QStringLiteral("$top"), Value(m_scopes.front()));
    archive.emplace(QStringLiteral("$objects"), Value(ValueArray(m_objects)));
    return Value(std::move(archive));
}

QByteArray KeyedArchiver::encodedData(PropertyListFormat format) const {
    // A failed archive gives empty bytes rather than a partial archive.
    if (failed())
        return {};
    return writePropertyList(archive(), format);
}

// Moves the top scope and entries out instead of copying them, leaving the archiver with none of
// them afterwards.
QByteArray KeyedArchiver::takeEncodedData(PropertyListFormat format, const std::function<void()>& alongside) {
    if (failed())
        return {};
    ValueDictionary archive;
    archive.emplace(QStringLiteral("$archiver"), Value("NSKeyedArchiver"));
    archive.emplace(QStringLiteral("$version"), Value(100000));
    archive.emplace(QStringLiteral("$top"), Value(std::exchange(m_scopes.front(), {})));
    archive.emplace(QStringLiteral("$objects"), Value(std::exchange(m_objects, {})));
    Value tree(std::move(archive));
    QByteArray data;
    if (alongside) {
        // The entries are only read from here on: the bytes are written from them on another thread while
        // `alongside` reads them through objectDigest here.
        m_takenObjects = &tree.toDictionary().at(QStringLiteral("$objects")).toArray();
        {
            // The jthread joins at the end of this block, so data is complete before
            // m_takenObjects is cleared and the tree released.
            std::jthread writer([&data, &tree, format] { data = writePropertyList(tree, format); });
            // Runs on this thread while the writer runs; both only read the tree.
            alongside();
        }
        m_takenObjects = nullptr;
    } else {
        data = writePropertyList(tree, format);
    }
    // The entries of a large archive take as long to free as to write: they are freed on another thread.
    releaseElsewhere(std::move(tree));
    return data;
}

namespace {

// Feeds the digest of objectDigest(): each value by its type and contents, a UID by the entry it refers to.
class EntryDigest {
public:
    // `order` is a table of the archiver's, one slot per entry, kept between digests so that no table is made
    // for each: a slot counts in this digest when it holds this digest's pass.
    EntryDigest(const std::vector<Value>& objects, std::vector<QString>* strings, std::vector<DigestSlot>& order,
                std::uint64_t pass)
        : m_objects(objects), m_strings(strings), m_order(order), m_pass(pass) {
        // Slots already present keep an older pass number, which counts as not yet visited in this
        // digest.
        m_order.resize(m_objects.size());
    }

    // An entry is digested in full the first time this pass meets it and by its visit order after
    // that. Shared entries and cycles are therefore digested once, and the result depends on the
    // order of first visits, not on UID numbers.
    bool addEntry(std::uint64_t uid) {
        // A UID beyond the table fails the whole digest.
        if (uid >= m_objects.size())
            return false;
        DigestSlot& slot = m_order[uid];
        if (slot.pass == m_pass) {
            addTag('r');
            addNumber(slot.order);
            return true;
        }
        // E.g. the third new entry met gets order 2, and a later reference to it adds 'r' and then
        // 2.
        slot = {m_pass, m_count++};
        addTag('e');
        return addValue(m_objects[uid], 0);
    }
    QByteArray result() const { return QCryptographicHash::hash(m_bytes, QCryptographicHash::Blake2b_256); }

private:
    // What is digested is gathered first and digested at once: many small additions to the digest cost
    // more than the digest itself.
    void addTag(char tag) { m_bytes.append(tag); }
    // Every number, bools included, takes eight bytes in host order.
    void addNumber(std::uint64_t n) { m_bytes.append(reinterpret_cast<const char*>(&n), sizeof n); }
    void addDouble(double d) { addNumber(std::bit_cast<std::uint64_t>(d)); }
    void addBytes(QByteArrayView bytes) {
        // The length comes first, so adjacent byte strings cannot run together: "ab","c" differs
        // from "a","bc".
        addNumber(std::uint64_t(bytes.size()));
        m_bytes.append(bytes);
    }
    // The characters as they are held: utf16() would copy a string kept in static data (every literal key)
    // to give it a terminator the digest does not need.
    void addString(const QString& s) {
        addBytes(QByteArrayView(reinterpret_cast<const char*>(s.constData()), s.size() * 2));
        if (m_strings)
            m_strings->push_back(s);
    }
    bool addValue(const Value& value, int depth) {
        // Bounds recursion within one entry; addEntry restarts at depth 0, and each entry is
        // digested only once per pass.
        if (depth > kMaxArchiveDepth)
            return false;
        using T = Value::Type;
        addTag(char('a' + int(value.type())));
        switch (value.type()) {
        case T::Nil: return true;
        case T::Bool: addNumber(value.toBool()); return true;
        case T::Integer: addNumber(std::uint64_t(value.toInteger())); return true;
        case T::Real:
            // The float flag keeps a float apart from a double of equal value, as plainKey does.
            addNumber(value.isFloat());
            addDouble(value.toDouble());
            return true;
        case T::String: addString(value.toString()); return true;
        case T::Data: addBytes(value.toData()); return true;
        case T::Date: addDouble(value.toExactDate().seconds); return true;
        case T::Uid: return addEntry(value.toUid().value);
        case T::Array:
            addNumber(value.toArray().size());
            for (const Value& item : value.toArray())
                if (!addValue(item, depth + 1))
                    return false;
            return true;
        case T::Dictionary:
            addNumber(value.toDictionary().size());
            for (const auto& [key, item] : value.toDictionary()) {
                // Keys are added as length-prefixed UTF-16 bytes and, unlike string values, are
                // never collected into m_strings.
                addBytes(QByteArrayView(reinterpret_cast<const char*>(key.constData()), key.size() * 2));
                if (!addValue(item, depth + 1))
                    return false;
            }
            return true;
        case T::Point:
        case T::Size:
        case T::Rect:
        case T::Object: return false;  // never an entry: the archiver stores these through entries of their own
        }
        return false;
    }

    const std::vector<Value>& m_objects;
    std::vector<QString>* m_strings;
    std::vector<DigestSlot>& m_order;
    std::uint64_t m_pass = 0;
    std::uint64_t m_count = 0;
    QByteArray m_bytes;
};

}  // namespace

QByteArray KeyedArchiver::objectDigest(const Object& object, std::vector<QString>* strings) const {
    const auto found = m_objectUids.find(&object);
    // Empty when the archive failed or the object was never archived; it is also empty when
    // addEntry meets a bad UID or a value that cannot be an entry.
    if (failed() || found == m_objectUids.end())
        return {};
    // While takeEncodedData writes, the entries are read from the tree it took. The pass number
    // grows with each call, so the shared order table never needs clearing; strings, when given,
    // collects the string values in visit order.
    EntryDigest digest(m_takenObjects ? *m_takenObjects : m_objects, strings, m_digestOrder, ++m_digestPasses);
    return digest.addEntry(found->second.value) ? digest.result() : QByteArray();
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const Value& root, QString* error,
                                                     CollectionClass collectionClass) {
    KeyedArchiver archiver;
    // The root goes under the key 'root' in the top dictionary.
    archiver.encodeObject(root, QStringLiteral("root"), collectionClass);
    if (archiver.failed()) {
        if (error)
            *error = archiver.error();
        return {};
    }
    // The archiver is discarded right after, so its entries are moved out rather than copied.
    QByteArray data = archiver.takeEncodedData();
    // An empty result after encoding succeeded gets a message of its own.
    if (data.isEmpty() && error)
        *error = QStringLiteral("archive could not be written");
    return data;
}

bool KeyedArchiver::archiveRootObject(const Value& root, const QString& path, QString* error,
                                      CollectionClass collectionClass) {
    const QByteArray data = archivedDataWithRootObject(root, error, collectionClass);
    // The file is written only when there are bytes to write.
    return !data.isEmpty() && writeFileAtomically(path, data, error);
}

}  // namespace kx
