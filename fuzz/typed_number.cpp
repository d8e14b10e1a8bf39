// Feeds arbitrary text to the reader of typed numbers under three locales: it must never crash and never give
// a number that is not finite, and what a field shows of any number it read must read back as that number.
#include "controls/typed_number.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                      QLocale(QLocale::French, QLocale::France)};
    for (const QLocale& locale : locales) {
        const std::optional<double> value = kx::controls::typedNumber(text, locale);
        if (!value)
            continue;
        if (!std::isfinite(*value))
            std::abort();
        // Shown with every digit the reader can hold, a value reads back as itself.
        if (std::fabs(*value) < 1e15) {
            const std::optional<double> again = kx::controls::typedNumber(kx::controls::shownNumber(*value, 6, locale),
                                                                         locale);
            if (!again || std::fabs(*again - *value) > 1e-6 * std::max(1.0, std::fabs(*value)))
                std::abort();
        }
        (void)kx::controls::typedWholeNumber(text, locale);
    }
    return 0;
}
