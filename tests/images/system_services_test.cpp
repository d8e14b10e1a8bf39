/*
 * Checks the system service wrappers against the running machine: version comparison, the kernel
 * release read through uname, the primary screen's pixel ratio and the application clipboard.
 * These tests need a QGuiApplication with a primary screen.
 */
#include "images/system_services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/utsname.h>

namespace {

// The major number decides first and the minor number counts only when the majors are equal. So
// 11.0 passes 10.9 although 0 < 9, and 9.15 fails.
TEST(SystemVersion, ComparesMajorThenMinor) {
    struct Case {
        SystemVersion current;
        bool atLeast10_9;
    };
    const Case cases[] = {
        {{10, 9}, true}, {{10, 12}, true}, {{11, 0}, true}, {{10, 8}, false}, {{9, 15}, false}, {{0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isVersionAtLeast(c.current, 10, 9), c.atLeast10_9) << c.current.major << "." << c.current.minor;
}

// The version must equal the first two numbers of the uname release. Testing minor + 1 and major +
// 1 shows the comparison is false for anything above the running version.
TEST(SystemVersion, IsTheRunningKernelsRelease) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(names.release, "%d.%d", &major, &minor), 2) << names.release;
    const SystemVersion v = systemVersion();
    EXPECT_EQ(v.major, major);
    EXPECT_EQ(v.minor, minor);
    EXPECT_TRUE(isSystemVersionAtLeast(major, minor));
    EXPECT_FALSE(isSystemVersionAtLeast(major, minor + 1));
    EXPECT_FALSE(isSystemVersionAtLeast(major + 1, 0));
}

TEST(BackingScale, IsTheScreensPixelRatio) {
    const double scale = mainScreenBackingScale();
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(scale, QGuiApplication::primaryScreen()->devicePixelRatio());
    EXPECT_GE(scale, 1.0);
}

// The same pointer must come back on each call.
TEST(SharedPasteboard, IsTheApplicationClipboardEveryTime) {
    QClipboard* first = sharedPasteboard();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, QGuiApplication::clipboard());
    EXPECT_EQ(sharedPasteboard(), first);
}

}  // namespace
