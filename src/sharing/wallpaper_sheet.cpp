/*
 * Builds the wallpaper sheet's dialog on the first window() call and keeps it for later runs. Each
 * screen item carries its index in the application's screen list as data, and screenIndex and
 * screenName read it back. setDesktopAbilities may come before or after the dialog exists: it
 * stores the flags, and loadWindow applies them. runSheet rebuilds the screen list, presents the
 * dialog and reports whether OK closed it.
 */
#include "sharing/wallpaper_sheet.h"

#include "controls/color_well.h"
#include "controls/control_style.h"
#include "export/export_dialogs.h"
#include "sharing/wallpaper_desktop.h"
#include "platform/foundation/bundle.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using kx::controls::KXColorWell;

KXExportWallpaperCtl::KXExportWallpaperCtl() = default;
KXExportWallpaperCtl::~KXExportWallpaperCtl() = default;

QDialog* KXExportWallpaperCtl::window() {
    // Styling runs once, right after the controls are built.
    if (!m_window) {
        loadWindow();
        kx::controls::restyleFormControls(m_window.get());
    }
    return m_window.get();
}

void KXExportWallpaperCtl::loadWindow() {
    m_window = std::make_unique<QDialog>();
    m_window->setObjectName(QStringLiteral("ExportWallpaper"));
    m_window->setWindowTitle(kx::localized("Set as Wallpaper"));
    auto* column = new QVBoxLayout(m_window.get());
    auto* form = new QFormLayout;
    m_pubScreen = new QComboBox(m_window.get());
    m_pubScreen->setObjectName(QStringLiteral("pubScreen"));
    m_pubScale = new QComboBox(m_window.get());
    m_pubScale->setObjectName(QStringLiteral("pubScale"));
    m_pubScale->addItems({kx::localized("Fill Screen"), kx::localized("Stretch"), kx::localized("Center"), kx::localized("Fit to Screen")});
    // The item order must follow KXWallpaperScale, because the current index is returned as the
    // scale; Center matches KXWallpaperRequest's default.
    m_pubScale->setCurrentIndex(KXWallpaperCenter);
    m_cwFillColor = new KXColorWell(m_window.get());
    m_cwFillColor->setObjectName(QStringLiteral("cwFillColor"));
    m_cwFillColor->setFixedSize(44, 22);
    m_cwFillColor->setColor(Qt::black);
    form->addRow(kx::localized("ApplyScreen"), m_pubScreen);
    form->addRow(kx::localized("Scale"), m_pubScale);
    form->addRow(kx::localized("Fill Color"), m_cwFillColor);
    column->addLayout(form);
    m_tfNote = new QLabel(m_window.get());
    m_tfNote->setObjectName(QStringLiteral("tfNote"));
    m_tfNote->setWordWrap(true);
    m_tfNote->setMaximumWidth(320);
    m_tfNote->hide();
    column->addWidget(m_tfNote);
    addSheetButtons(m_window.get(), column, this, [this] { OK(); }, [this] { cancel(); });
    connect(m_pubScale, &QComboBox::activated, this, [this] { scaleChanged(); });
    fillScreens();
    // Applies abilities that were set before the window existed, which also sets the colour well's
    // state and the note.
    setDesktopAbilities(m_scaling, m_screens);
}

void KXExportWallpaperCtl::fillScreens() {
    m_pubScreen->clear();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (int i = 0; i < screens.size(); ++i) {
        const QString title = screens[i] == primary ? kx::localized("Main Screen")
                                                    : QStringLiteral("%1 %2").arg(kx::localized("Screen")).arg(i + 1);
        m_pubScreen->addItem(title, i);
        if (screens[i] == primary)
            m_pubScreen->setCurrentIndex(i);
    }
}

void KXExportWallpaperCtl::setDesktopAbilities(bool scaling, bool screens) {
    m_scaling = scaling;
    m_screens = screens;
    // Without the window, only the flags are kept, and loadWindow applies them later.
    if (!m_window)
        return;
    m_pubScale->setEnabled(scaling);
    m_pubScreen->setEnabled(screens);
    scaleChanged();
    QStringList notes;
    if (!scaling)
        notes << kx::localized("WallpaperScalingByDesktop");
    if (!screens)
        notes << kx::localized("WallpaperEveryScreen");
    // Both notes are joined with a space when both apply, and the label stays hidden when neither
    // does.
    m_tfNote->setText(notes.join(u' '));
    m_tfNote->setVisible(!notes.isEmpty());
}

bool KXExportWallpaperCtl::runSheet(QWidget* parent) {
    window();
    // Screens may have been added or removed since the last run, so the list is rebuilt and the
    // primary screen is selected again.
    fillScreens();
    m_isOK = false;
    presentSheet(window(), parent, true);
    // m_isOK is set only by OK(), so closing the dialog any other way returns false.
    return m_isOK;
}

void KXExportWallpaperCtl::OK() {
    m_isOK = true;
    window()->accept();
}

void KXExportWallpaperCtl::cancel() {
    m_isOK = false;
    window()->reject();
}

int KXExportWallpaperCtl::scaleType() const {
    // Before the window is built, Center and black are returned.
    return m_pubScale ? m_pubScale->currentIndex() : KXWallpaperCenter;
}

QColor KXExportWallpaperCtl::fillColor() const {
    return m_cwFillColor ? m_cwFillColor->color() : QColor(Qt::black);
}

QString KXExportWallpaperCtl::screenName() const {
    const int index = screenIndex();
    const QList<QScreen*> screens = QGuiApplication::screens();
    // An index past the current list, such as a screen unplugged since fillScreens ran, gives an
    // empty name.
    return index >= 0 && index < screens.size() ? screens[index]->name() : QString();
}

int KXExportWallpaperCtl::screenIndex() const {
    // Also returns -1 when the desktop sets every screen at once (m_screens is false), whatever
    // the pop-up shows.
    if (!m_pubScreen || !m_screens || m_pubScreen->currentIndex() < 0)
        return -1;
    return m_pubScreen->currentData().toInt();
}

void KXExportWallpaperCtl::scaleChanged() {
    const int scale = scaleType();
    // This dereferences the well, so the window must already be built; setDesktopAbilities ensures
    // this with its window check.
    m_cwFillColor->setWellEnabled(m_scaling && (scale == KXWallpaperCenter || scale == KXWallpaperFitToScreen));
}
