// User defaults: the user's settings, kept in a settings file, with defaults registered at start-up.
//
// A value read is the stored one, else the registered default, else nil. Registered defaults live only in
// memory for the running process. Values are property-list values (numbers, strings, data, dates, arrays,
// dictionaries); the settings file is one XML property list of them all, so every value keeps its type.
// A settings file of earlier versions (an INI file holding one binary property list per key) is read too,
// and written anew in the current form at the first change.
//
// Every change is written to the file at once, through the atomic file writer: a file that could not be
// written whole is never installed, and the change waits for the next write. Each write merges the changes
// of this store into what the file holds then, so stores of other processes on the same file keep theirs.
// The shared store may be used from any thread.
#pragma once

#include "platform/foundation/value.h"

#include <QMutex>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace kx {

class UserDefaults {
public:
    // A store on its own settings file.
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's store, on defaultFilePath() unless pointed elsewhere.
    static UserDefaults& standard();
    // The user's settings file: "kollage/Kollage.conf" in the user's configuration folder.
    static QString defaultFilePath();
    // Points the application's store at another file (an empty path: back to the default one) and forgets
    // its registered defaults, so that each test starts from a clean store of its own.
    static void setStandardFilePath(const QString& filePath);

    QString filePath() const;

    // Adds to the registered defaults; a key registered again takes the new default.
    void registerDefaults(const ValueDictionary& defaults);

    Value value(const QString& key) const;
    // Stores a value; nil removes the stored one. An empty key is never stored nor removed. A value that a property list cannot hold (an object) is
    // refused with a warning and false.
    bool setValue(const QString& key, const Value& value);
    void removeValue(const QString& key);
    // Whether a value is stored for the key (registered defaults do not count).
    bool hasStoredValue(const QString& key) const;

    // Loose readers of value(key): numbers convert among themselves; other types and nil give zero/empty.
    bool boolValue(const QString& key) const { return value(key).toBool(); }
    std::int64_t integerValue(const QString& key) const { return value(key).toInteger(); }
    double doubleValue(const QString& key) const { return value(key).toDouble(); }
    QString stringValue(const QString& key) const { return value(key).toString(); }

    // Writes the changes a failed write left waiting, then reads what other processes wrote; false when
    // changes could not be written.
    bool synchronize();

private:
    void openFile(const QString& filePath);
    // Merges the waiting changes into the file's content and writes it; the mutex is held.
    bool writeChanges();

    mutable QMutex m_mutex;
    QString m_filePath;
    ValueDictionary m_stored;
    std::map<QString, std::optional<Value>> m_changes;  // set (a value) or removed (none), not yet written
    ValueDictionary m_registered;
};

}  // namespace kx
