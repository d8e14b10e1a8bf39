/*
 * The module table is looked up once and kept, null included, for every later call.
 */
#include "sharing/secret_store.h"

#include "images/program_modules.h"

const KXSecretStore* secretStore() {
    static const KXSecretStore* const store = programModuleTable<KXSecretStore>(
        "secrets", kSecretStoreSymbol, "secrets are kept in files only the user may read");
    return store;
}
