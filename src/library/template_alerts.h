// The alerts of the template windows, asked modally through the desktop.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kx::templates {

// Shows an informational alert with the buttons (localised titles, first is the default) and answers the
// index of the button pressed, or -1 when the alert was dismissed otherwise. With one button or none it is a
// failure alert.
int runAlert(QWidget* parent, const QString& message, const QString& informative, const QStringList& buttons);

}  // namespace kx::templates
