// A fetch of a web or file address, bounded in time and size, so that a slow or hostile server can neither
// hold the caller forever nor fill memory: blocking, for the JSON reader and the image cache's remote images
// on worker threads, or answered later on the calling thread, for the window's own fetches.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

// Whether the address's scheme is one the program reads from: http, https or file.
bool isFetchableScheme(const QString& scheme);

// The time a fetch measures its time-out on; a steady clock unless one is given (tests move their own).
using FetchClock = std::function<std::chrono::milliseconds()>;

// The whole body of the address, or nothing on any failure: no QCoreApplication, a bad address or
// scheme, an error status, the time-out reached (it counts the whole fetch, not only its pauses, and is looked
// at every few tens of milliseconds), or a body longer than `maximumBytes` (checked on the announced length
// and while reading). Runs a local event loop on the calling thread.
std::optional<QByteArray> fetchBounded(const QUrl& url, std::chrono::milliseconds timeout, qint64 maximumBytes,
                                       const FetchClock& clock = {});

// The same fetch without waiting for it: `done` gets the body, or nothing and a short sentence saying what
// went wrong (naming neither the address nor anything in it), on the calling thread's event loop once the
// fetch has ended, never from inside this call. Nothing is called once `context` is destroyed, which also
// ends the fetch.
using BoundedFetchDone = std::function<void(const std::optional<QByteArray>& body, const QString& failure)>;
void fetchBoundedLater(const QUrl& url, std::chrono::milliseconds timeout, qint64 maximumBytes, QObject* context,
                       BoundedFetchDone done);

// Makes every fetch in progress give up at once (answering nothing); fetches started later are not affected.
// Called as the application ends, so that no thread still waits on a server when the program's threads are
// waited for.
void cancelBoundedFetches();
