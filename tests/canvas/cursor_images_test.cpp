// The canvas's image cursors take the desktop's cursor size in points and the screen's device pixels for them.
#include "canvas/cursor_images.h"
#include "support/environment_override.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QPixmap square(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return QPixmap::fromImage(image);
}

TEST(CursorImages, TakeTheThemeSizeInPointsAndTheScreensPixelsForIt) {
    const QPixmap plain = square(24);
    const QPixmap doubled = square(48);
    const struct {
        int themeSize;
        qreal ratio;
        int pixels;
    } cases[] = {
        {24, 1, 24}, {24, 1.5, 36}, {24, 2, 48}, {24, 3, 72}, {32, 1, 32}, {48, 1, 48}, {32, 2, 64}, {16, 1, 16},
    };
    for (const auto& c : cases) {
        const QPixmap image = kx::canvas::cursorImageAtSize(plain, doubled, c.themeSize, c.ratio);
        EXPECT_EQ(image.size(), QSize(c.pixels, c.pixels)) << c.themeSize << " at " << c.ratio;
        EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(c.themeSize, c.themeSize))
            << c.themeSize << " at " << c.ratio;
    }
    // Without the double-sized image the plain one is scaled up; without either there is none.
    EXPECT_EQ(kx::canvas::cursorImageAtSize(plain, QPixmap(), 24, 2).size(), QSize(48, 48));
    EXPECT_TRUE(kx::canvas::cursorImageAtSize(QPixmap(), QPixmap(), 24, 2).isNull());
}

TEST(CursorImages, TheThemeSizeIsTheDesktopsWhereItGivesOne) {
    const std::pair<const char*, int> cases[] = {
        {nullptr, 24}, {"48", 48}, {"32", 32}, {"", 24}, {"large", 24}, {"0", 24}, {"-5", 24}, {"100000", 24},
    };
    for (const auto& [value, expected] : cases) {
        const kxtest::EnvironmentOverride size("XCURSOR_SIZE", value);
        EXPECT_EQ(kx::canvas::cursorThemeSize(), expected) << (value ? value : "unset");
    }
}

}  // namespace
