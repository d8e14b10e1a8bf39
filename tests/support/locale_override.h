// Makes a locale the application's default (what fields read and show numbers in) for one scope.
#pragma once

#include <QLocale>

namespace kxtest {

class LocaleOverride {
public:
    explicit LocaleOverride(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleOverride() { QLocale::setDefault(m_old); }
    LocaleOverride(const LocaleOverride&) = delete;
    LocaleOverride& operator=(const LocaleOverride&) = delete;

private:
    QLocale m_old;
};

inline QLocale germanLocale() {
    return QLocale(QLocale::German, QLocale::Germany);
}

}  // namespace kxtest
