#include "controls/font_family_menu.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QMenu>
#include <QStringList>

namespace {

// The families that have at least one face; a family name that yields no font gets no item.
const QStringList& menuFontFamilies() {
    static const QStringList families = [] {
        QStringList list;
        for (const QString& family : QFontDatabase::families()) {
            if (!QFontDatabase::styles(family).isEmpty())
                list.append(family);
        }
        return list;
    }();
    return families;
}

}  // namespace

std::unique_ptr<QMenu> fontFamilyMenu() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    for (const QString& family : menuFontFamilies()) {
        QAction* item = menu->addAction(family);
        item->setFont(QFont(family, 12));
    }
    return menu;
}
