// The desktop of the program with windows: alerts are message boxes, choosers are file dialogs (the save
// chooser treats packages as one file), addresses go to the desktop's default handler, a file is shown in
// the file manager and the clocks are the system's. The application installs one for its lifetime.
#pragma once

#include "platform/foundation/desktop.h"

namespace kx {

class WidgetDesktop final : public Desktop {
public:
    AlertAnswer alert(QObject* window, const Alert& alert) override;
    void notice(QObject* window, const Alert& alert) override;
    int runDialog(QObject* dialog) override;
    QStringList chooseFilesToOpen(QObject* window, const FileChooser& chooser) override;
    QString chooseFileToSave(QObject* window, const FileChooser& chooser) override;
    bool openAddress(const QUrl& address) override;
    bool revealFile(const QString& path) override;
    std::chrono::milliseconds steadyNow() const override;
    QDateTime currentDateTime() const override;
};

}  // namespace kx
