#include "controls/window_title.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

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

void fitWidthToTitle(QWidget* window) {
    if (!window)
        return;
    QFont bold = window->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The frame's icon and its three buttons stand beside the title, each about a line high and square, with
    // the frame's margins round them.
    const int frame = 6 * (metrics.height() + 4);
    const int needed = metrics.horizontalAdvance(titleWithoutModifiedMark(window->windowTitle())) + frame;
    window->setMinimumWidth(std::max(window->minimumWidth(), needed));
}

}  // namespace kx::controls
