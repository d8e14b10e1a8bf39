// The module "kollage_secrets": the desktop's secret store through QtKeychain, for the token store in output/.
#include "sharing/secret_store.h"

#include <qt6keychain/keychain.h>

namespace {

void read(const QString& service, const QString& key, QObject* context,
          std::function<void(bool found, const QString& secret)> done) {
    // The job is a child of `context`, so it is destroyed with it. autoDelete also removes it
    // after it finishes.
    auto* job = new QKeychain::ReadPasswordJob(service, context);
    job->setAutoDelete(true);
    job->setKey(key);
    // `context` is the receiver, so Qt does not call `done` once `context` has been destroyed.
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job* finished) {
        const auto* reading = static_cast<QKeychain::ReadPasswordJob*>(finished);
        // Any error, including no entry for the key, is reported as not found with an empty
        // secret.
        const bool found = reading->error() == QKeychain::NoError;
        done(found, found ? reading->textData() : QString());
    });
    job->start();
}

void write(const QString& service, const QString& key, const QString& secret, QObject* context,
           std::function<void(bool stored)> done) {
    auto* job = new QKeychain::WritePasswordJob(service, context);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(secret);
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job* finished) {
        done(finished->error() == QKeychain::NoError);
    });
    job->start();
}

// There is no callback, so the caller never learns whether the removal worked.
void remove(const QString& service, const QString& key, QObject* context) {
    auto* job = new QKeychain::DeletePasswordJob(service, context);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
}

// The table pairs the version with the three functions of the anonymous namespace, which are
// reachable from outside only through it.
constexpr KXSecretStore kStore{KXSecretStore::kVersion, read, write, remove};

}  // namespace

// The function uses C linkage and default visibility, so it can be found under the name
// kSecretStoreSymbol holds. It returns the address of a static table that lives as long as the
// module.
extern "C" __attribute__((visibility("default"))) const KXSecretStore* kxSecretStore() {
    return &kStore;
}
