/*
 * Keeps the Facebook access token between launches: the token string goes to the secret store when
 * one is available and enabled, otherwise to an owner-only fallback file, while permissions and
 * expiry go to the user defaults. load and save report through callbacks, from a zero-delay timer
 * or from the secret store's answer. Each callback holds a QPointer to the store and does nothing
 * once it is destroyed, and save's callbacks also compare a generation counter that save and clear
 * advance, so an answer to an older save is dropped.
 */
#include "sharing/facebook_token_store.h"

#include "sharing/facebook_client.h"
#include "sharing/secret_store.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Reads of the fallback file stop at 64 KiB.
constexpr qint64 kMaximumTokenBytes = 64 * 1024;

kx::UserDefaults& defaults() {
    return kx::UserDefaults::standard();
}

}  // namespace

// An empty fallbackFile becomes defaultFallbackFile, and an empty bundle identifier gives the
// service name "Kollage".
KXFacebookTokenStore::KXFacebookTokenStore(QString fallbackFile, QObject* parent)
    : QObject(parent),
      m_fallbackFile(fallbackFile.isEmpty() ? defaultFallbackFile() : std::move(fallbackFile)),
      m_service(kx::Bundle::main().bundleIdentifier()) {
    if (m_service.isEmpty())
        m_service = QStringLiteral("Kollage");
}

QString KXFacebookTokenStore::defaultFallbackFile() {
    return QFileInfo(kx::UserDefaults::defaultFilePath()).absolutePath() + QStringLiteral("/facebook-token");
}

// Only the permissions key is read; save writes it with the token and clear removes it, so it
// tells whether a token is stored without reading the secret.
bool KXFacebookTokenStore::hasStoredToken() const {
    return !defaults().stringValue(FBStoreAccessPermissions).isEmpty();
}

// Gives an empty string when the file cannot be opened, carries any permission bit beyond the
// owner's read and write, or holds only whitespace; otherwise its first 64 KiB, trimmed.
QString KXFacebookTokenStore::readFallback() const {
    QFile file(m_fallbackFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file others could read or change is not trusted with the token.
    if ((file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        return {};
    return QString::fromUtf8(file.read(kMaximumTokenBytes)).trimmed();
}

// Creates the parent folders first, then writes through FileWriter in Replace mode with mode 0600;
// the result is commit's.
bool KXFacebookTokenStore::writeFallback(const QString& token) const {
    QDir().mkpath(QFileInfo(m_fallbackFile).absolutePath());
    // The new file is closed to others before the token is written into it.
    kx::FileWriter file(m_fallbackFile, kx::FileWriter::Kind::Replace, mode_t(S_IRUSR | S_IWUSR));
    if (!file.open())
        return false;
    file.write(token.toUtf8());
    return file.commit();
}

// Permissions and expiry are read now and the token later. With no stored permissions, done gets
// nullopt from a zero-delay timer, not within this call. Without a secret store the file is read
// the same way; with one, an empty secret falls back to the file. A result needs both a token and
// permissions; an invalid expiry is passed on as is.
void KXFacebookTokenStore::load(std::function<void(std::optional<KXStoredFacebookToken>)> done) {
    KXStoredFacebookToken stored;
    stored.permissions = defaults().stringValue(FBStoreAccessPermissions);
    stored.expiry = defaults().value(FBStoreTokenExpiry).toDate();
    QPointer<KXFacebookTokenStore> self(this);
    auto finish = [self, stored, done](QString token) mutable {
        if (!self)
            return;
        if (token.isEmpty())
            token = self->readFallback();
        stored.token = token;
        if (stored.token.isEmpty() || stored.permissions.isEmpty())
            done(std::nullopt);
        else
            done(stored);
    };
    if (stored.permissions.isEmpty()) {
        QTimer::singleShot(0, this, [done] { done(std::nullopt); });
        return;
    }
    const KXSecretStore* secrets = m_usesSecretService ? secretStore() : nullptr;
    if (!secrets) {
        QTimer::singleShot(0, this, [finish]() mutable { finish({}); });
        return;
    }
    secrets->read(m_service, FBAStoreccessToken, this, [finish](bool, const QString& secret) mutable { finish(secret); });
}

// Defaults are written and synchronized at once, the token afterwards. With no secret store, or
// when it does not keep the token, the token goes to the file and done gets false; when it keeps
// it, the file is removed and done gets true. If clear or another save runs before the answer, the
// generation no longer matches and neither the file nor done is touched.
void KXFacebookTokenStore::save(const KXStoredFacebookToken& stored, std::function<void(bool)> done) {
    const quint64 generation = ++m_generation;
    defaults().setValue(FBStoreAccessPermissions, stored.permissions.isEmpty() ? kx::Value() : kx::Value(stored.permissions));
    defaults().setValue(FBStoreTokenExpiry, stored.expiry.isValid() ? kx::Value(stored.expiry) : kx::Value());
    defaults().synchronize();
    QPointer<KXFacebookTokenStore> self(this);
    auto fallBack = [self, token = stored.token, done, generation] {
        if (!self || generation != self->m_generation)
            return;
        self->writeFallback(token);
        if (done)
            done(false);
    };
    const KXSecretStore* secrets = m_usesSecretService ? secretStore() : nullptr;
    if (!secrets) {
        QTimer::singleShot(0, this, fallBack);
        return;
    }
    secrets->write(m_service, FBAStoreccessToken, stored.token, this, [self, fallBack, done, generation](bool kept) {
        if (!self || generation != self->m_generation)
            return;
        if (!kept) {
            fallBack();
            return;
        }
        // The secret store holds it now: an older copy in the file goes.
        QFile::remove(self->m_fallbackFile);
        if (done)
            done(true);
    });
}

// Advancing the generation turns any pending save answer into a no-op, so a late secret-store
// reply cannot write the file again after it is removed here.
void KXFacebookTokenStore::clear() {
    ++m_generation;
    defaults().removeValue(FBStoreAccessPermissions);
    defaults().removeValue(FBStoreTokenExpiry);
    defaults().synchronize();
    QFile::remove(m_fallbackFile);
    if (const KXSecretStore* secrets = m_usesSecretService ? secretStore() : nullptr)
        secrets->remove(m_service, FBAStoreccessToken, this);
}
