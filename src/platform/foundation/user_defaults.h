// User defaults: the user's settings, kept in a settings file, with defaults registered at start-up.
//
// A value read is the stored one, else the registered default, else nil. Registered defaults live only in
// memory for the running process. Values are property-list values (numbers, strings, data, dates, arrays,
// dictionaries); the settings file is one XML property list of them all, so every value keeps its type.
// A settings file of earlier versions (an INI file holding one binary property list per key) is read too,
// and written anew in the current form at the first change.
//
// A change is kept in memory at once, so every read sees it, and is written to the file by the store's own
// writer thread once changes have paused for half a second (at the latest a few seconds after the first
// change waiting), so that a slider moved step by step writes the file once, and never on the thread that
// made the change. synchronize() writes what waits at once, and a store that ends writes what waits before
// it goes. Files are written through the atomic file writer: a file that could not be written whole is
// never installed, and its changes wait for the next write; a failed write is said to the person once, by an
// alert, and not again until a write has succeeded. Each write merges the changes of this store into what
// the file holds then, so stores of other processes on the same file keep theirs.
// The shared store may be used from any thread.
#pragma once

#include "platform/foundation/value.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kx {

class UserDefaults {
public:
    // A store on its own settings file.
    explicit UserDefaults(const QString& filePath);
    // Writes the changes still waiting.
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
    // Stores a value; nil removes the stored one. Answers whether the value was taken (the file follows
    // later: synchronize() says whether it reached the disk). An empty key is never stored nor removed. A
    // value that a property list cannot hold (an object) is refused with a warning and false.
    bool setValue(const QString& key, const Value& value);
    void removeValue(const QString& key);
    // Whether a value is stored for the key (registered defaults do not count).
    bool hasStoredValue(const QString& key) const;

    // Loose readers of value(key): numbers convert among themselves; other types and nil give zero/empty.
    bool boolValue(const QString& key) const { return value(key).toBool(); }
    std::int64_t integerValue(const QString& key) const { return value(key).toInteger(); }
    double doubleValue(const QString& key) const { return value(key).toDouble(); }
    QString stringValue(const QString& key) const { return value(key).toString(); }

    // Writes the changes waiting now, on the calling thread, then reads what other processes wrote: whether
    // every change made so far has reached the disk.
    bool synchronize();

private:
    using Clock = std::chrono::steady_clock;
    using Changes = std::map<QString, std::optional<Value>>;  // set (a value) or removed (none)

    // Writes the waiting changes of the current file before it takes the new one; m_writeMutex is held.
    void openFile(const QString& filePath);
    // Takes the waiting changes, merges them into the file's content and writes it; a failed write puts
    // them back under any made meanwhile. m_writeMutex is held, m_mutex is not.
    bool writeWaitingChanges();
    // Has the writer thread write the waiting changes when they have paused; m_mutex is held.
    void scheduleWrite();
    void writerLoop();

    mutable std::mutex m_mutex;  // guards all below
    std::mutex m_writeMutex;     // one write of the file at a time, taken before m_mutex
    std::condition_variable m_wake;
    std::thread m_writer;  // started at the first change
    QString m_filePath;    // changed with both mutexes held
    ValueDictionary m_stored;
    Changes m_changes;  // not yet written
    ValueDictionary m_registered;
    std::optional<Clock::time_point> m_firstWaiting;  // when the oldest change waiting for the writer was made
    std::optional<Clock::time_point> m_writeAt;       // when the writer writes them
    bool m_stopping = false;
    bool m_failureSaid = false;  // a failed write was said, and none has succeeded since
};

}  // namespace kx
