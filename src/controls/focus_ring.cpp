#include "controls/focus_ring.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPalette>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kx::controls {

void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& area, double radius, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setClipping(false);
    QPen pen(color.isValid() ? color : widget.palette().color(QPalette::Active, QPalette::Highlight), kFocusRingWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double inset = kFocusRingWidth / 2;
    painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

namespace {

double relativeLuminance(const QColor& color) {
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The least contrast a ring keeps against what it is drawn on.
constexpr double kRingContrast = 3;

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor focusRingColorOn(const QWidget& widget, const QColor& background) {
    const QColor highlight = widget.palette().color(QPalette::Active, QPalette::Highlight);
    if (contrastRatio(highlight, background) >= kRingContrast)
        return highlight;
    const QColor white(Qt::white), black(Qt::black);
    return contrastRatio(white, background) >= contrastRatio(black, background) ? white : black;
}

namespace {

// The ring of addFocusRing: follows the host's size and the focused widget's focus.
class FocusRingOverlay final : public QWidget {
public:
    FocusRingOverlay(QWidget* focused, QWidget* host, double radius)
        : QWidget(host), m_focused(focused), m_radius(radius) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(host->rect());
        focused->installEventFilter(this);
        if (host != focused)
            host->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::KeyRelease:
            // A key the widget keeps (Tab stepping through its own parts) may be the first keyboard move.
            if (watched == m_focused)
                follow();
            break;
        case QEvent::Resize:
            if (watched == parentWidget())
                setGeometry(parentWidget()->rect());
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        if (!m_focused)
            return;
        QPainter painter(this);
        paintFocusRing(painter, *m_focused, rect(), m_radius);
    }

private:
    // Shown while the widget has the focus and the keyboard has moved the focus in its window (Tab, F6), as
    // the desktop styles show their focus frames: a click alone shows no ring.
    void follow() {
        const bool shown = m_focused && m_focused->hasFocus() &&
                           m_focused->window()->testAttribute(Qt::WA_KeyboardFocusChange);
        setVisible(shown);
        if (shown)
            raise();
    }

    QPointer<QWidget> m_focused;
    double m_radius;
};

}  // namespace

QWidget* addFocusRing(QWidget* focused, QWidget* host, double radius) {
    return new FocusRingOverlay(focused, host ? host : focused, radius);
}

}  // namespace kx::controls
