// The panel in which the chooser picks an existing project. Project and template packages are folders; the
// panel shows them among the files and opens one when it is chosen or entered, instead of browsing into it.
// Choosing the "info.xml" inside a package chooses the package.
#pragma once

#include "controls/package_icon_provider.h"

#include <QFileDialog>

class KXProjectOpenPanel : public QFileDialog {
    Q_OBJECT
public:
    explicit KXProjectOpenPanel(QWidget* parent = nullptr);
    // The package chosen, once the panel was accepted; accept() takes it from the selection.
    QString chosenPath() const { return m_chosen; }
    void setChosenPath(const QString& path) { m_chosen = path; }
    void accept() override;

private:
    void directoryWasEntered(const QString& folder);

    QString m_chosen;
};

// The setting that keeps the folder of the last project chosen in the panel.
inline const QString KXLastProjectFolder = QStringLiteral("KXLastProjectFolder");

// Where the panel starts: beside the project of the window it is opened from, else in the folder of the last
// project chosen, else in the documents folder (the home folder when there is none).
QString projectOpenPanelFolder(const QWidget* parent);

// Runs the panel modally through the desktop, starting in projectOpenPanelFolder, and answers the chosen
// package (its folder becomes the last one used), or empty when the user cancelled.
QString runProjectOpenPanel(QWidget* parent);
