/*
 * Matches and removes names by lower-casing both sides with toLower, not by a locale-aware case
 * fold.
 */
#include "images/string_arrays.h"

bool containsString(const QStringList& list, const QString& string) {
    const QString wanted = string.toLower();
    for (const QString& element : list) {
        if (element.toLower() == wanted)
            return true;
    }
    return false;
}

void removeString(QStringList& list, const QString& string, bool caseSensitive) {
    if (caseSensitive) {
        // removeAll compares exactly, so removing "PNG" leaves "png" in the list.
        list.removeAll(string);
        return;
    }
    const QString unwanted = string.toLower();
    list.removeIf([&](const QString& element) { return element.toLower() == unwanted; });
}
