/*
 * Checks the font-family menu builder: each call returns a separate menu with its own actions, one
 * per font family that has at least one style, in the order the font database lists them, each
 * titled with the family name and set in that family at 12 points with no shortcut.
 */
#include "controls/font_family_menu.h"

#include <QAction>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

TEST(FontFamilyMenu, TwoCallsGiveDistinctMenusWithTheSameItems) {
    const std::unique_ptr<QMenu> first = fontFamilyMenu();
    const std::unique_ptr<QMenu> second = fontFamilyMenu();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    const QList<QAction*> a = first->actions();
    const QList<QAction*> b = second->actions();
    ASSERT_FALSE(a.isEmpty()) << "no fonts installed";
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_NE(a[i], b[i]);
        EXPECT_EQ(a[i]->text(), b[i]->text());
    }
}

TEST(FontFamilyMenu, ItemsAreTheFamiliesInDatabaseOrderSetInTheirOwnFont) {
    const std::unique_ptr<QMenu> menu = fontFamilyMenu();
    ASSERT_TRUE(menu);
    QStringList families;
    // Families for which the database lists no styles are dropped here, matching the items the
    // menu is expected to hold.
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::styles(family).isEmpty())
            families.append(family);
    }
    QStringList titles;
    for (QAction* item : menu->actions()) {
        titles.append(item->text());
        EXPECT_EQ(item->font().family(), item->text());
        EXPECT_EQ(item->font().pointSize(), 12);
        EXPECT_TRUE(item->shortcut().isEmpty());
        EXPECT_TRUE(QFontDatabase::families().contains(QFontInfo(item->font()).family()));
    }
    EXPECT_EQ(titles, families);
}

}  // namespace
