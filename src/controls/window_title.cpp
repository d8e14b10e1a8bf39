#include "controls/window_title.h"

namespace kx::controls {

QString windowTitleOf(const QString& itemTitle) {
    QString title = itemTitle.trimmed();
    if (title.endsWith(QChar(0x2026)))
        title.chop(1);
    else if (title.endsWith(QLatin1String("...")))
        title.chop(3);
    return title.trimmed();
}

QString titleWithoutModifiedMark(const QString& windowTitle) {
    QString title = windowTitle;
    return title.remove(QStringLiteral("[*]"));
}

}  // namespace kx::controls
