// The desktop's secret store (the Secret Service, through QtKeychain), as a table of functions. QtKeychain
// lives in the module "kollage_secrets", loaded the first time a secret is read, kept or forgotten. The module
// and the code that loads it are built together and share this header.
#pragma once

#include <QString>

#include <functional>

class QObject;

struct KXSecretStore {
    static constexpr int kVersion = 1;
    int version;
    // Each call answers later, on the calling thread's event loop, unless `context` is gone by then.
    // The secret kept under the key of the service; `found` is false when there is none or the store did not
    // answer.
    void (*read)(const QString& service, const QString& key, QObject* context,
                 std::function<void(bool found, const QString& secret)> done);
    // Keeps the secret; `stored` is false when the store refused or did not answer.
    void (*write)(const QString& service, const QString& key, const QString& secret, QObject* context,
                  std::function<void(bool stored)> done);
    void (*remove)(const QString& service, const QString& key, QObject* context);
};

// The symbol the module exports: its table.
inline constexpr char kSecretStoreSymbol[] = "kxSecretStore";

// The table of the module, loaded on the first call; null when the module cannot be loaded (then there is no
// secret store).
const KXSecretStore* secretStore();
