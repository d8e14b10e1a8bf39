/*
 * Makes the machine's test group and two users when they are missing, then runs programs as one of
 * them. testUsers first checks for root and the outside tools, then makes the shared group before
 * the users, since useradd adds each user to it. runAs gives the child a fresh home of its own and
 * drops to the user's groups, group and user id before the program starts.
 */
#include "support/test_users.h"

#include "support/outside_tools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace kxtest {

namespace {

const char* const kSharedGroup = "kxtest-shared";
const char* const kOwner = "kxtest-owner";
const char* const kMember = "kxtest-member";

// Output is merged so that *why carries the tool's own error text; a program that fails to start
// also fails the wait.
bool run(const QString& program, const QStringList& arguments, QString* why) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *why = QStringLiteral("%1 %2: %3").arg(program, arguments.join(u' '), QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

std::optional<gid_t> groupId(const char* name) {
    const group* entry = ::getgrnam(name);
    return entry ? std::optional<gid_t>(entry->gr_gid) : std::nullopt;
}

// Makes the group or user unless it is there; tests running side by side may make it at the same time, so
// what counts is that it is there afterwards.
bool ensureGroup(const char* name, QString* why) {
    if (groupId(name))
        return true;
    QString failed;
    // What run returns is not checked: only whether the group exists afterwards counts, so losing
    // a race to a parallel run is still success.
    run(QStringLiteral("groupadd"), {QString::fromLatin1(name)}, &failed);
    if (groupId(name))
        return true;
    *why = failed;
    return false;
}

std::optional<TestUser> ensureUser(const char* name, gid_t shared, QString* why) {
    if (!::getpwnam(name)) {
        QString failed;
        run(QStringLiteral("useradd"), {QStringLiteral("--no-create-home"), QStringLiteral("--user-group"),
                                        QStringLiteral("--groups"), QString::fromLatin1(kSharedGroup), QString::fromLatin1(name)},
            &failed);
        if (!::getpwnam(name)) {
            *why = failed;
            return std::nullopt;
        }
    }
    const passwd* entry = ::getpwnam(name);
    // The groups come from the own group and `shared`, not from the user's real membership, so a
    // user that was already there is taken as it is.
    TestUser user{QString::fromLatin1(name), entry->pw_uid, entry->pw_gid, {entry->pw_gid, shared}};
    return user;
}

}  // namespace

std::optional<TestUsers> testUsers(QString* why) {
    // useradd and groupadd need root, so nothing else is tried without it.
    if (::geteuid() != 0) {
        *why = QStringLiteral("the tests do not run as root");
        return std::nullopt;
    }
    if (const QStringList missing = missingTools({"useradd", "groupadd"}); !missing.isEmpty()) {
        *why = QStringLiteral("missing %1").arg(missing.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    if (!ensureGroup(kSharedGroup, why))
        return std::nullopt;
    const gid_t shared = *groupId(kSharedGroup);
    std::optional<TestUser> owner = ensureUser(kOwner, shared, why);
    // The member is only tried once the owner was made, so *why keeps the first failure.
    std::optional<TestUser> member = owner ? ensureUser(kMember, shared, why) : std::nullopt;
    if (!member)
        return std::nullopt;
    return TestUsers{*owner, *member, shared};
}

RunResult runAs(const TestUser& user, const QString& program, const QStringList& arguments) {
    // A home of the user's own, so that nothing the program keeps lands in root's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kxtest-home-XXXXXX"));
    // Returns a default RunResult, with exitCode -1, when the home cannot be made or given to the
    // user.
    if (!home.isValid() || ::chown(QFile::encodeName(home.path()).constData(), user.uid, user.gid) != 0)
        return {};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // Without these the child would inherit the running tests' folders and fall back to ones under
    // its new HOME instead.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(variable));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Copied out so that the child modifier captures values and does not depend on `user` living
    // on.
    const std::vector<gid_t> groups = user.groups;
    const uid_t uid = user.uid;
    const gid_t gid = user.gid;
    process.setChildProcessModifier([groups, uid, gid] {
        // The groups and group are changed first, because dropping the user id takes away the
        // right to change them; a failure exits with 126, which becomes exitCode.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
    process.start(program, arguments);
    RunResult result;
    // On a timeout or crash the child is killed, its output still kept, and exitCode stays -1.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(30000);
        result.output = process.readAll();
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = process.readAll();
    return result;
}

}  // namespace kxtest
