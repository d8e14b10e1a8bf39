// Two users of the machine and a group they share, for tests of who may open the files a save writes: the
// tests run as root and make them (useradd, groupadd) when they are missing. Where they cannot be made (not
// root, no useradd) a test skips, except where outside tools are required (CI): there it fails, since a
// check that never runs would go unnoticed.
#pragma once

#include "support/outside_tools.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <sys/types.h>
#include <vector>

namespace kxtest {

struct TestUser {
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;               // the user's own group
    std::vector<gid_t> groups;  // every group of the user, their own first
};

struct TestUsers {
    TestUser owner;   // owns the shared packages; a member of `shared`
    TestUser member;  // another member of `shared`
    gid_t shared = 0;
};

// The users and their group, made when missing; nullopt with *why when they cannot be.
std::optional<TestUsers> testUsers(QString* why);

struct RunResult {
    int exitCode = -1;  // -1 when the program did not start or did not exit normally
    QByteArray output;  // standard output and error
};

// Runs a program as the user (their user id, group and groups) and waits for it to end.
RunResult runAs(const TestUser& user, const QString& program, const QStringList& arguments);

}  // namespace kxtest

// Sets `users` to the test users, or skips (in CI fails) the current test when they cannot be made.
#define KX_REQUIRE_TEST_USERS(users)                                                                    \
    std::optional<::kxtest::TestUsers> users##Made;                                                     \
    do {                                                                                                \
        QString kxWhy;                                                                                  \
        users##Made = ::kxtest::testUsers(&kxWhy);                                                      \
        if (!users##Made) {                                                                             \
            if (::kxtest::outsideToolsRequired())                                                       \
                GTEST_FAIL() << "the test users cannot be made: " << kxWhy.toStdString();               \
            else                                                                                        \
                GTEST_SKIP() << "the test users cannot be made: " << kxWhy.toStdString();               \
        }                                                                                               \
    } while (false);                                                                                    \
    const ::kxtest::TestUsers& users = *users##Made
