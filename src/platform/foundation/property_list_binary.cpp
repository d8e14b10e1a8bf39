// Binary property lists ("bplist00"): a header, the objects, an offset table and a 32-byte trailer.
// The reader trusts nothing in the file: every offset, count and reference is checked against the
// object area before it is used, nesting is bounded, cycles are refused, and the number of values
// a file may expand to is bounded, so that shared sub-trees cannot multiply into an endless read.

#include "platform/foundation/property_list_formats.h"

#include <QByteArrayView>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace kx {

namespace {

// The header is the eight magic characters without the string's terminator, and the trailer is a
// fixed 32 bytes at the very end of the file, so a reader can find it from the file size alone.
constexpr char kMagic[] = "bplist00";
constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

// Object markers: the high nibble is the type, the low nibble a size or a count.
enum Marker : quint8 {
    // Only these high nibbles are written or accepted; any other type nibble makes the reader fail
    // with "unknown object marker".
    kNullOrBool = 0x0,
    kInteger = 0x1,
    kReal = 0x2,
    kDate = 0x3,
    kData = 0x4,
    kAsciiString = 0x5,
    kUtf16String = 0x6,
    kUid = 0x8,
    kArray = 0xA,
    kSet = 0xC,
    kDictionary = 0xD,
};

// The smallest of 1, 2, 4 or 8 bytes that holds v, the sizes the format allows for integers,
// references and offsets. For example, 255 needs 1 byte, 300 needs 2 and 70000 needs 4.
int bytesFor(quint64 v) {
    return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFFull ? 4 : 8;
}

// Appends the low `size` bytes of v, most significant first. For example, 0x012C with size 2
// appends 0x01 then 0x2C. Bytes of v above `size` are dropped.
void appendBigEndian(QByteArray& out, quint64 v, int size) {
    for (int i = size - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// Negative values always take the full 8 bytes in two's complement, because the reader treats 1-,
// 2- and 4-byte integers as unsigned and only 8-byte ones as signed. A shorter form would read
// back as a large positive number.
void appendInteger(QByteArray& out, std::int64_t v) {
    if (v < 0) {
        out.append(char(kInteger << 4 | 3));
        appendBigEndian(out, quint64(v), 8);
        return;
    }
    // The low nibble is log2 of the byte count: 1, 2, 4 and 8 bytes give 0, 1, 2 and 3. For
    // example, 300 gives size 2 and marker 0x11, followed by 0x01 0x2C.
    const int size = bytesFor(quint64(v));
    out.append(char(kInteger << 4 | std::countr_zero(unsigned(size))));
    appendBigEndian(out, quint64(v), size);
}

// Counts below 15 fit in the marker's low nibble. Larger counts set the nibble to 0xF and follow
// it with an integer object. For example, a 20-character ASCII string starts 0x5F 0x10 0x14.
void appendMarker(QByteArray& out, quint8 type, quint64 count) {
    if (count < 15) {
        out.append(char(type << 4 | count));
    } else {
        out.append(char(type << 4 | 0xF));
        appendInteger(out, std::int64_t(count));
    }
}

// The IEEE bits of the double, big-endian. The caller writes the marker.
void appendDouble(QByteArray& out, double d) {
    appendBigEndian(out, std::bit_cast<quint64>(d), 8);
}

// The string is stored as one byte per unit only when every UTF-16 unit is below 0x80. Otherwise
// every unit takes two big-endian bytes. The count is in UTF-16 units, not characters, so a
// surrogate pair counts 2. An empty string becomes the single byte 0x50.
void appendString(QByteArray& out, const QString& s) {
    const bool ascii = std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        appendMarker(out, kAsciiString, quint64(s.size()));
        const qsizetype at = out.size();
        // The room is made once and filled through a pointer, rather than appended one byte at a
        // time.
        out.resize(at + s.size());
        char* to = out.data() + at;
        for (QChar c : s)
            *to++ = char(c.unicode());
    } else {
        appendMarker(out, kUtf16String, quint64(s.size()));
        for (QChar c : s)
            appendBigEndian(out, c.unicode(), 2);
    }
}

// Writes a big-endian number into room already made.
char* putBigEndian(char* to, quint64 v, int size) {
    // Returns the position just past what it wrote, so calls can be chained into a buffer already
    // sized to fit.
    for (int i = size - 1; i >= 0; --i)
        *to++ = char((v >> (8 * i)) & 0xFF);
    return to;
}

// add numbers every object in the order it is first stored. A container takes its number before
// its contents, so the root always gets number 0. write then lays the objects out in that order,
// each followed by its references, and builds the offset table as it copies.
class BinaryWriter {
public:
    // On failure the output is empty and *error, when given, holds the first reason.
    QByteArray write(const Value& root, QString* error) {
        if (!add(root)) {
            if (error)
                *error = m_error;
            return {};
        }
        const quint64 count = m_entries.size();
        // References hold object numbers, so their size comes from the largest number, count - 1.
        // For example, 300 objects have a largest number of 299 and need 2-byte references.
        const int refSize = bytesFor(count - 1);
        // The objects take their bytes and references; the offset of the last object gives the offsets' size.
        const quint64 lastOffset = quint64(kHeaderSize) + quint64(m_bytes.size()) + quint64(m_refs.size()) * quint64(refSize) -
                                   quint64(m_entries.back().length) - quint64(m_entries.back().refCount) * quint64(refSize);
        // Objects are laid out in number order, so the last one starts at the highest offset. That
        // offset, found by subtracting the last entry's own bytes and references from the end of
        // the object area, decides how wide every offset must be.
        const int offsetSize = bytesFor(lastOffset);
        const quint64 tableOffset = quint64(kHeaderSize) + quint64(m_bytes.size()) + quint64(m_refs.size()) * quint64(refSize);
        // The whole file in one allocation: header, objects with their references, the offset
        // table of count entries, and the trailer.
        QByteArray out(qsizetype(tableOffset + count * quint64(offsetSize) + quint64(kTrailerSize)), Qt::Uninitialized);
        char* to = out.data();
        std::memcpy(to, kMagic, kHeaderSize);
        to += kHeaderSize;
        char* table = out.data() + tableOffset;
        // Each entry's offset is recorded into the table just before its bytes are copied. Its
        // references follow its marker bytes, as the format requires for arrays and dictionaries.
        for (const Entry& e : m_entries) {
            table = putBigEndian(table, quint64(to - out.constData()), offsetSize);
            std::memcpy(to, m_bytes.constData() + e.begin, std::size_t(e.length));
            to += e.length;
            for (quint32 i = 0; i < e.refCount; ++i)
                to = putBigEndian(to, m_refs[e.refBegin + i], refSize);
        }
        std::memset(table, 0, 6);  // five unused bytes and the sort version
        // The trailer's remaining fields are the offset and reference sizes, the object count, the
        // top object and the table's offset, each count or offset in 8 bytes.
        table[6] = char(offsetSize);
        table[7] = char(refSize);
        table = putBigEndian(table + 8, count, 8);
        table = putBigEndian(table, 0, 8);  // the top object is written first
        putBigEndian(table, tableOffset, 8);
        return out;
    }

private:
    // One object: its encoded bytes in m_bytes, then (for containers) its references in m_refs, written
    // once every object has its number.
    struct Entry {
        // begin and length locate the entry's bytes in m_bytes. For containers that is the marker
        // and count only, and the refBegin and refCount locate its references in m_refs.
        qsizetype begin = 0;
        qsizetype length = 0;
        std::size_t refBegin = 0;
        quint32 refCount = 0;
    };

    // Returns the number of the stored object, or nothing with m_error set. Scalars are encoded
    // into m_scratch and then go through addScalar, so equal ones are shared. Containers return
    // early through reserve. Recursion into children reuses m_scratch, which is why containers
    // never read `bytes` after adding a child.
    std::optional<quint64> add(const Value& v) {
        using T = Value::Type;
        // Kept between scalars: resizing to nothing keeps its room.
        QByteArray& bytes = m_scratch;
        bytes.resize(0);
        switch (v.type()) {
        case T::Nil: m_error = QStringLiteral("a property list cannot hold nil"); return std::nullopt;
        case T::Object:
            m_error =
                QStringLiteral("a property list cannot hold an object of class %1").arg(v.toObject()->className());
            return std::nullopt;
        // False and true are the single bytes 0x08 and 0x09.
        case T::Bool: bytes.append(char(v.toBool() ? 0x09 : 0x08)); break;
        case T::Integer: appendInteger(bytes, v.toInteger()); break;
        case T::Real:
            // Values held as floats keep the 4-byte form (marker 0x22), so they read back as
            // floats. All others take 8 bytes (marker 0x23).
            if (v.isFloat()) {
                bytes.append(char(kReal << 4 | 2));
                appendBigEndian(bytes, std::bit_cast<quint32>(float(v.toDouble())), 4);
            } else {
                bytes.append(char(kReal << 4 | 3));
                appendDouble(bytes, v.toDouble());
            }
            break;
        case T::Date: {
            // Seconds since 2001-01-01 00:00:00 UTC, exactly as held.
            const Date date = v.toExactDate();
            if (!date.isValid()) {
                m_error = QStringLiteral("a property list cannot hold an invalid date");
                return std::nullopt;
            }
            bytes.append(char(kDate << 4 | 3));
            appendDouble(bytes, date.seconds);
            break;
        }
        case T::Data: {
            const QByteArray data = v.toData();
            appendMarker(bytes, kData, quint64(data.size()));
            bytes.append(data);
            break;
        }
        case T::String: appendString(bytes, v.toString()); break;
        // Geometry has no property-list type of its own, so it is stored as its string form and
        // reads back as a plain string.
        case T::Point: appendString(bytes, stringFromPoint(v.toPoint())); break;
        case T::Size: appendString(bytes, stringFromSize(v.toSize())); break;
        case T::Rect: appendString(bytes, stringFromRect(v.toRect())); break;
        case T::Uid: {
            const quint64 uid = v.toUid().value;
            const int size = bytesFor(uid);
            // The UID's low nibble is the byte count minus one, so values take 1, 2, 4 or 8 bytes.
            bytes.append(char(kUid << 4 | (size - 1)));
            appendBigEndian(bytes, uid, size);
            break;
        }
        case T::Array: {
            const ValueArray& array = v.toArray();
            const quint64 index = reserve(kArray, array.size(), array.size());
            // The position in m_refs is kept as an index, not a pointer or iterator, because
            // children that are containers resize m_refs while this loop runs.
            std::size_t ref = m_entries[index].refBegin;
            for (const Value& e : array) {
                const auto child = add(e);
                if (!child)
                    return std::nullopt;
                m_refs[ref++] = *child;
            }
            return index;
        }
        case T::Dictionary: {
            const ValueDictionary& dict = v.toDictionary();
            // A dictionary's references are all its keys, then all its values, in the map's order.
            // That is why 2 * size slots are reserved and filled in two passes.
            const quint64 index = reserve(kDictionary, dict.size(), 2 * dict.size());
            std::size_t ref = m_entries[index].refBegin;
            for (const auto& entry : dict) {
                m_scratch.resize(0);
                // Keys are encoded here directly as string scalars, so a key equal to a string
                // stored elsewhere shares its object.
                appendString(m_scratch, entry.first);
                m_refs[ref++] = addScalar();
            }
            for (const auto& entry : dict) {
                const auto child = add(entry.second);
                if (!child)
                    return std::nullopt;
                m_refs[ref++] = *child;
            }
            return index;
        }
        }
        // Only scalar cases reach here, with their encoding left in m_scratch.
        return addScalar();
    }

    // A container's object, numbered before what it holds, with room for its references.
    quint64 reserve(quint8 type, std::size_t count, std::size_t refs) {
        // The marker and count are appended at once. The references are zero-filled slots that add
        // fills in later, once the children have their numbers.
        Entry entry;
        entry.begin = m_bytes.size();
        appendMarker(m_bytes, type, count);
        entry.length = m_bytes.size() - entry.begin;
        entry.refBegin = m_refs.size();
        entry.refCount = quint32(refs);
        m_refs.resize(m_refs.size() + refs);
        m_entries.push_back(entry);
        return m_entries.size() - 1;
    }

    QByteArrayView bytesOf(const Entry& e) const { return QByteArrayView(m_bytes.constData() + e.begin, e.length); }

    // The scalar encoded in m_scratch. Equal scalars are stored once; their encodings carry the type, so
    // equal bytes mean equal values. The table holds the numbers of the scalars stored, by the hash of
    // their bytes, with open addressing; a slot of 0 is free, any other holds the number + 1.
    quint64 addScalar() {
        // Equal bytes imply equal values because the marker is part of the bytes. So true (0x09)
        // and the integer 1 (0x10 0x01) stay apart, as do a float and a double of the same value.
        const QByteArrayView bytes(m_scratch);
        // The table is kept at most three-quarters full. The first scalar grows it from empty to
        // 1024 slots, and inserting the 769th scalar grows it to 2048.
        if (4 * (m_scalarCount + 1) > 3 * m_slots.size())
            grow();
        const std::size_t mask = m_slots.size() - 1;
        // Linear probing. Table sizes are powers of two, so masking the hash picks a slot.
        for (std::size_t slot = qHash(bytes) & mask;; slot = (slot + 1) & mask) {
            const quint64 held = m_slots[slot];
            if (held == 0) {
                Entry entry;
                entry.begin = m_bytes.size();
                entry.length = bytes.size();
                m_bytes.append(bytes);
                m_entries.push_back(entry);
                // The stored value is the number plus one, so object 0 is kept as 1 and a zero
                // slot always means free.
                m_slots[slot] = m_entries.size();
                ++m_scalarCount;
                return m_entries.size() - 1;
            }
            if (bytesOf(m_entries[held - 1]) == bytes)
                return held - 1;
        }
    }

    void grow() {
        std::vector<quint64> old = std::move(m_slots);
        // The new size is double the old, and at least 1024, so it stays a power of two for the
        // mask.
        m_slots.assign(std::max<std::size_t>(1024, 2 * old.size()), 0);
        const std::size_t mask = m_slots.size() - 1;
        // Every held scalar is re-placed by hashing its bytes again from m_bytes. Its number, and
        // so the file's layout, does not change.
        for (const quint64 held : old) {
            if (held == 0)
                continue;
            std::size_t slot = qHash(bytesOf(m_entries[held - 1])) & mask;
            while (m_slots[slot] != 0)
                slot = (slot + 1) & mask;
            m_slots[slot] = held;
        }
    }

    std::vector<Entry> m_entries;
    QByteArray m_bytes;             // the encoded objects, one after the other
    std::vector<quint64> m_refs;    // the containers' references
    QByteArray m_scratch;           // the scalar being encoded
    std::vector<quint64> m_slots;   // the scalars stored, by hash
    std::size_t m_scalarCount = 0;
    QString m_error;
};

class BinaryReader {
public:
    // The reader keeps a pointer into `data`, so the array must outlive it. The budget counts
    // every object read, including each repeated read of a shared one. For example, a 1000-byte
    // file may expand to at most 6096 values.
    explicit BinaryReader(const QByteArray& data)
        : m_bytes(reinterpret_cast<const uchar*>(data.constData())),
          m_size(data.size()),
          // A file without shared containers yields at most one value per reference byte; the slack
          // allows honest sharing while bounding the expansion of hostile files.
          m_budget(quint64(data.size()) * 2 + 4096) {}

    // The trailer must be read first: it sets the sizes, the table's position and the in-progress
    // marks that the object reads depend on.
    std::optional<Value> read(QString* error) {
        Value result;
        if (!readTrailer() || !readObject(m_topObject, 0, &result)) {
            if (error)
                *error = m_error;
            return std::nullopt;
        }
        return result;
    }

private:
    // Only the first failure's message is kept, since failures nested deep in a read return up
    // through every caller. Returning false lets callers write `return fail(...)`.
    bool fail(const QString& message) {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    // Caller has checked that [pos, pos + size) lies inside the data.
    quint64 readUnsigned(qsizetype pos, int size) const {
        // Big-endian.
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | m_bytes[pos + i];
        return v;
    }

    bool readTrailer() {
        // The shortest possible file is 41 bytes: the header, a one-byte object and the trailer.
        if (m_size < kHeaderSize + 1 + kTrailerSize)
            return fail(QStringLiteral("binary property list too short"));
        if (std::memcmp(m_bytes, kMagic, kHeaderSize) != 0)
            return fail(QStringLiteral("not a binary property list"));
        const qsizetype trailer = m_size - kTrailerSize;
        m_offsetSize = m_bytes[trailer + 6];
        m_refSize = m_bytes[trailer + 7];
        m_objectCount = readUnsigned(trailer + 8, 8);
        m_topObject = readUnsigned(trailer + 16, 8);
        const quint64 tableOffset = readUnsigned(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return fail(QStringLiteral("bad offset or reference size in trailer"));
        if (m_objectCount == 0 || m_topObject >= m_objectCount)
            return fail(QStringLiteral("bad object count or top object in trailer"));
        // The table must start after at least one object byte and end before the trailer.
        // Everything from the header to the table is the object area that every later check
        // measures against.
        if (tableOffset < quint64(kHeaderSize + 1) || tableOffset >= quint64(trailer))
            return fail(QStringLiteral("offset table outside the file"));
        // The check divides rather than multiplies, so a huge count cannot overflow. It also
        // bounds m_objectCount by the file size before m_inProgress is sized from it.
        if (m_objectCount > (quint64(trailer) - tableOffset) / quint64(m_offsetSize))
            return fail(QStringLiteral("offset table overruns the trailer"));
        m_tableOffset = qsizetype(tableOffset);
        m_inProgress.assign(m_objectCount, false);
        return true;
    }

    bool objectOffset(quint64 index, qsizetype* offset) {
        // Callers pass only indices already checked against m_objectCount, so this read stays
        // inside the table.
        const quint64 value = readUnsigned(m_tableOffset + qsizetype(index) * m_offsetSize, m_offsetSize);
        // An offset is accepted only inside the object area, so the marker byte read at it always
        // exists.
        if (value < quint64(kHeaderSize) || value >= quint64(m_tableOffset))
            return fail(QStringLiteral("object offset outside the object area"));
        *offset = qsizetype(value);
        return true;
    }

    // Bytes left in the object area from pos on.
    quint64 remaining(qsizetype pos) const { return pos <= m_tableOffset ? quint64(m_tableOffset - pos) : 0; }

    // Reads the count of a data, string or container marker; pos moves past it.
    bool readCount(quint8 info, qsizetype& pos, quint64* count) {
        // A nibble of 0xF means an integer object follows with the real count. Its nibble must be
        // at most 3, for 1, 2, 4 or 8 bytes. For example, 0x5F 0x10 0x14 gives 20 and moves pos
        // past the two count bytes.
        if (info != 0xF) {
            *count = info;
            return true;
        }
        if (remaining(pos) < 1)
            return fail(QStringLiteral("truncated object count"));
        const quint8 marker = m_bytes[pos];
        const int size = 1 << (marker & 0xF);
        if (marker >> 4 != kInteger || (marker & 0xF) > 3 || remaining(pos + 1) < quint64(size))
            return fail(QStringLiteral("bad object count"));
        *count = readUnsigned(pos + 1, size);
        pos += 1 + size;
        return true;
    }

    bool needBytes(qsizetype pos, quint64 count, quint64 unit) {
        // Dividing the bytes left by the unit size avoids overflow when the count comes from a
        // hostile file.
        if (count > remaining(pos) / unit)
            return fail(QStringLiteral("object runs past the object area"));
        return true;
    }

    bool readRef(qsizetype pos, quint64* index) {
        *index = readUnsigned(pos, m_refSize);
        if (*index >= m_objectCount)
            return fail(QStringLiteral("object reference out of range"));
        return true;
    }

    bool readObject(quint64 index, int depth, Value* out) {
        // Depth and budget are checked before anything else, so no file can recurse or expand past
        // them even through shared objects.
        if (depth > kMaxPropertyListDepth)
            return fail(QStringLiteral("property list nested too deeply"));
        if (m_budget == 0)
            return fail(QStringLiteral("property list expands to too many values"));
        --m_budget;
        qsizetype pos = 0;
        if (!objectOffset(index, &pos))
            return false;
        const quint8 marker = m_bytes[pos];
        const quint8 type = marker >> 4;
        const quint8 info = marker & 0xF;
        ++pos;
        switch (type) {
        case kNullOrBool:
            // 0x00 is nil, and 0x08 and 0x09 are false and true. The format's other single-byte
            // markers are refused.
            if (info == 0x0)
                *out = Value();
            else if (info == 0x8 || info == 0x9)
                *out = Value(info == 0x9);
            else
                return fail(QStringLiteral("unknown object marker"));
            return true;
        case kInteger: return readInteger(pos, info, out);
        case kReal:
            if (info == 2 && needBytes(pos, 4, 1)) {
                *out = Value(std::bit_cast<float>(quint32(readUnsigned(pos, 4))));
                return true;
            }
            if (info == 3 && needBytes(pos, 8, 1)) {
                *out = Value(std::bit_cast<double>(readUnsigned(pos, 8)));
                return true;
            }
            // A real that is neither 4 nor 8 bytes fails here. So does one that runs past the
            // area, though in that case needBytes has already recorded its own message.
            return fail(QStringLiteral("bad real"));
        case kDate: {
            if (info != 3 || !needBytes(pos, 8, 1))
                return fail(QStringLiteral("bad date"));
            const Date date{std::bit_cast<double>(readUnsigned(pos, 8))};
            if (!date.isValid())
                return fail(QStringLiteral("date out of range"));
            *out = Value(date);
            return true;
        }
        case kData:
        case kAsciiString:
        case kUtf16String: {
            quint64 count = 0;
            if (!readCount(info, pos, &count) || !needBytes(pos, count, type == kUtf16String ? 2 : 1))
                return false;
            const char* bytes = reinterpret_cast<const char*>(m_bytes + pos);
            if (type == kData) {
                *out = Value(QByteArray(bytes, qsizetype(count)));
            } else if (type == kAsciiString) {
                *out = Value(QString::fromLatin1(bytes, qsizetype(count)));
            } else {
                QString s(qsizetype(count), Qt::Uninitialized);
                for (quint64 i = 0; i < count; ++i)
                    s[qsizetype(i)] = QChar(char16_t(readUnsigned(pos + qsizetype(2 * i), 2)));
                *out = Value(s);
            }
            return true;
        }
        case kUid:
            // Low nibbles 0 to 7 give UIDs of 1 to 8 bytes.
            if (info > 7 || !needBytes(pos, info + 1, 1))
                return fail(QStringLiteral("bad UID"));
            *out = Value(Uid{readUnsigned(pos, info + 1)});
            return true;
        case kArray:
        case kSet:
        // Sets are read through the array path, so a set comes back as an array.
        case kDictionary: return readContainer(index, type, info, pos, depth, out);
        default: return fail(QStringLiteral("unknown object marker"));
        }
    }

    bool readInteger(qsizetype pos, quint8 info, Value* out) {
        // Nibbles 0 to 4 give integers of 1, 2, 4, 8 or 16 bytes.
        if (info > 4)
            return fail(QStringLiteral("bad integer size"));
        const int size = 1 << info;
        if (!needBytes(pos, quint64(size), 1))
            return false;
        if (size < 8) {
            *out = Value(std::int64_t(readUnsigned(pos, size)));  // 1, 2 and 4 bytes are unsigned
        } else if (size == 8) {
            *out = Value(std::int64_t(readUnsigned(pos, 8)));  // 8 bytes are signed
        } else {
            // 16 bytes: accepted only when the value fits 64 signed bits.
            const quint64 high = readUnsigned(pos, 8);
            const quint64 low = readUnsigned(pos + 8, 8);
            // A 16-byte integer is accepted only when its high word sign-extends the low one. For
            // example, -1 has both words all ones, while 2^64 has a high word of 1 and fails.
            const bool negative = low >> 63;
            if (high != (negative ? ~quint64(0) : 0))
                return fail(QStringLiteral("integer too large"));
            *out = Value(std::int64_t(low));
        }
        return true;
    }

    bool readContainer(quint64 index, quint8 type, quint8 info, qsizetype pos, int depth, Value* out) {
        quint64 count = 0;
        const quint64 refsPerEntry = type == kDictionary ? 2 : 1;
        // Every reference is checked to lie inside the object area before any is read.
        if (!readCount(info, pos, &count) || !needBytes(pos, count, refsPerEntry * quint64(m_refSize)))
            return false;
        // Only containers on the current path are marked, so a container that reaches itself
        // fails. A container shared by two siblings is read twice, and each read is charged to the
        // budget.
        if (m_inProgress[index])
            return fail(QStringLiteral("property list contains a cycle"));
        m_inProgress[index] = true;
        const bool ok =
            type == kDictionary ? readDictionary(pos, count, depth, out) : readArray(pos, count, depth, out);
        m_inProgress[index] = false;
        return ok;
    }

    bool readArray(qsizetype pos, quint64 count, int depth, Value* out) {
        ValueArray array;
        // Reserving is bounded: needBytes has already limited count to the area's size divided by
        // the reference size.
        array.reserve(count);
        for (quint64 i = 0; i < count; ++i) {
            quint64 ref = 0;
            Value element;
            if (!readRef(pos + qsizetype(i) * m_refSize, &ref) || !readObject(ref, depth + 1, &element))
                return false;
            array.push_back(std::move(element));
        }
        *out = Value(std::move(array));
        return true;
    }

    bool readDictionary(qsizetype pos, quint64 count, int depth, Value* out) {
        ValueDictionary dict;
        // All key references come first, then all value references in the same order.
        const qsizetype valuesPos = pos + qsizetype(count) * m_refSize;
        for (quint64 i = 0; i < count; ++i) {
            quint64 keyRef = 0;
            quint64 valueRef = 0;
            Value key;
            Value value;
            if (!readRef(pos + qsizetype(i) * m_refSize, &keyRef) || !readObject(keyRef, depth + 1, &key))
                return false;
            // A key is read as a full object, charged to the budget like any other, and refused
            // unless it is a string.
            if (key.type() != Value::Type::String)
                return fail(QStringLiteral("dictionary key is not a string"));
            if (!readRef(valuesPos + qsizetype(i) * m_refSize, &valueRef) || !readObject(valueRef, depth + 1, &value))
                return false;
            // When keys repeat, the later value replaces the earlier one.
            dict.insert_or_assign(key.toString(), std::move(value));
        }
        *out = Value(std::move(dict));
        return true;
    }

    const uchar* m_bytes;
    qsizetype m_size;
    quint64 m_budget;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    qsizetype m_tableOffset = 0;
    std::vector<bool> m_inProgress;
    QString m_error;
};

}  // namespace

// A new reader per call, so no state carries over between files.
std::optional<Value> readBinaryPropertyList(const QByteArray& data, QString* error) {
    return BinaryReader(data).read(error);
}

// A new writer per call, so scalars are shared only within one property list.
QByteArray writeBinaryPropertyList(const Value& v, QString* error) {
    return BinaryWriter().write(v, error);
}

}  // namespace kx
