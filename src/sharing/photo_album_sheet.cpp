/*
 * Runs the name sheet for sending pages to the photo album. window() builds a dialog with one name
 * field on first use, and runSheet shows it. OK and cancel record the outcome, close the dialog
 * and post KXExportiPhotoClose with this controller as the object. The suggestion fills the field
 * only on the first run, so a name typed earlier shows again next time.
 */
#include "sharing/photo_album_sheet.h"

#include "export/export_dialogs.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KXExportiPhoto::KXExportiPhoto() = default;
KXExportiPhoto::~KXExportiPhoto() = default;

QDialog* KXExportiPhoto::window() {
    if (!m_window)
        loadWindow();
    return m_window.get();
}

void KXExportiPhoto::loadWindow() {
    m_window = std::make_unique<QDialog>();
    m_window->setObjectName(QStringLiteral("ExportiPhoto"));
    m_window->setWindowTitle(kx::localized("Send to iPhoto"));
    auto* column = new QVBoxLayout(m_window.get());
    auto* form = new QFormLayout;
    m_tfName = new QLineEdit(m_window.get());
    m_tfName->setObjectName(QStringLiteral("tfName"));
    m_tfName->setMinimumWidth(240);
    form->addRow(kx::localized("Name"), m_tfName);
    column->addLayout(form);
    addSheetButtons(m_window.get(), column, this, [this] { OK(); }, [this] { cancel(); });
    m_isCancel = false;
}

bool KXExportiPhoto::runSheet(QWidget* parent, const QString& suggested) {
    window();
    if (!m_suggested) {
        m_tfName->setText(suggested);
        m_suggested = true;
    }
    // The flag is set before showing, so any close that does not pass through OK() counts as
    // cancelled.
    m_isCancel = true;
    presentSheet(window(), parent, true);
    return !m_isCancel;
}

void KXExportiPhoto::OK() {
    // The name is copied out before closing, so name() returns it until the next OK.
    m_name = m_tfName->text();
    m_isCancel = false;
    window()->accept();
    kx::NotificationCenter::defaultCenter().post(KXExportiPhotoClose, this);
}

void KXExportiPhoto::cancel() {
    m_isCancel = true;
    window()->reject();
    kx::NotificationCenter::defaultCenter().post(KXExportiPhotoClose, this);
}
