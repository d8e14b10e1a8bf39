// The modal questions of the export: the save panel (with an accessory view whose allowed file types may
// change while it is open) and the informational alert. Both run through the desktop, so that tests answer
// for the user.
#pragma once

#include "export/export_run.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QBoxLayout;
class QDialog;
class QObject;
class QWidget;
class KXExportAccessoryView;
class KXProgressBarController;

struct KXSavePanelRequest {
    QWidget* parent = nullptr;
    QString prompt;
    // The folder the panel opens in (empty: the user's home folder), and the name it proposes.
    QString directory;
    QString name;
    // ["public.folder"] asks for a new or existing folder; otherwise the extensions allowed.
    QStringList allowedTypes;
    // Shown below the panel's own controls; its allowedFileTypesChanged() updates the panel. May be null.
    KXExportAccessoryView* accessory = nullptr;
};

// The save panel of an export, built from its request. When the export writes a folder of numbered files,
// an existing folder is a valid answer: choosing it (by name, or Save inside it with no name typed) accepts
// it instead of opening it.
class KXExportSavePanel : public QFileDialog {
    Q_OBJECT
public:
    explicit KXExportSavePanel(const KXSavePanelRequest& request);
    ~KXExportSavePanel() override;

    // What the panel was asked for; its folder is the one it opened in.
    const KXSavePanelRequest& request() const { return m_request; }
    // The file types it allows now (the accessory may have changed them while it was open).
    const QStringList& allowedTypes() const { return m_allowedTypes; }
    // The path chosen once the panel was accepted.
    QString chosenPath() const;

protected:
    void accept() override;

private:
    void applyTypes(const QStringList& types);

    KXSavePanelRequest m_request;
    QStringList m_allowedTypes;
    QMetaObject::Connection m_follow;
};

// Runs the panel modally through the desktop; the chosen path, or an empty string when the user cancelled.
// The panel opens in the folder the last export was saved to (remembered across launches), while that folder
// exists, else in the request's folder.
QString runSavePanel(const KXSavePanelRequest& request);
// The folder an export's panel opens in, the request's folder being `suggested`.
QString exportPanelFolder(const QString& suggested);
// The user setting that keeps the folder of the last export.
inline const QString KXLastExportFolder = QStringLiteral("KXLastExportFolder");

// An alert with one "OK" button, window-modal on `parent`, through the desktop.
void runInformationalAlert(QWidget* parent, const QString& message, const QString& informative);

// Shows a dialog as a sheet of `parent`: above it and blocking input to it (application-modal without a
// parent), at least as wide as its title needs. The dialog is not reparented, so its owner keeps deleting it.
// `wait` runs it to its end (exec).
void presentSheet(QDialog* sheet, QWidget* parent, bool wait);

// Shows the progress sheet of a run over `pages` pages on `parent`, the cancel flag cleared, and draws it at
// once, before the caller goes on with the run's preparations: a run of several pages counts them from
// "Rendering page 1 of N…" on, one of a single page shows the localised "Rendering" with the bar running.
void presentRenderingProgress(KXProgressBarController& progress, QWidget* parent, int pages);
// How a run reads the sheet's flags (from its own thread) and tells the sheet each page it has done: the
// count reaches the sheet through the main thread's event queue, in order with what the run hands over later.
// The sheet has to outlive the run.
KXExportControl exportControlOfSheet(KXProgressBarController& progress);
// Stops the bar and takes the progress sheet down.
void closeProgress(KXProgressBarController& progress);

// The Cancel and OK buttons of a sheet (OK the default), right-aligned at the bottom of `column`; their
// actions run in `receiver`'s context.
void addSheetButtons(QDialog* sheet, QBoxLayout* column, QObject* receiver, std::function<void()> ok,
                     std::function<void()> cancel);
