/*
 * Builds and drives the sheet shown after an export. window() builds the dialog on first use.
 * showSaveInfoForFile and showExportFailedInfo then reconfigure the same widgets for success or
 * failure and present them as a sheet. ok() records result 1, hides the sheet and posts
 * KXConversionInfoPaneClosed; Cancel, Escape and closing record 0. The check box writes the
 * opposite of its state to the KXShowExportingTip user default, which showsExportingTip reads.
 */
#include "export/conversion_info_controller.h"

#include "controls/control_style.h"
#include "export/export_dialogs.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kShowExportingTipKey = QStringLiteral("KXShowExportingTip");

}  // namespace

bool showsExportingTip() {
    return kx::UserDefaults::standard().boolValue(kShowExportingTipKey);
}

KXConversionInfoController::KXConversionInfoController() = default;
KXConversionInfoController::~KXConversionInfoController() = default;

// Restyling runs only once, right after the first load, because the widgets are built only once.
QDialog* KXConversionInfoController::window() {
    if (!m_window) {
        loadWindow();
        kx::controls::restyleFormControls(m_window.get());
    }
    return m_window.get();
}

void KXConversionInfoController::loadWindow() {
    // Every control is created as a child of this dialog, and the unique_ptr owns the dialog; the
    // raw member pointers stay valid only as long as it does.
    m_window = std::make_unique<QDialog>();
    m_window->setObjectName(QStringLiteral("ConversionInfo"));
    m_window->setWindowTitle(kx::localized("Export"));
    auto* column = new QVBoxLayout(m_window.get());
    auto* top = new QHBoxLayout;
    auto* image = new QLabel(m_window.get());
    const QString icon = kx::Bundle::main().pathForResource(QStringLiteral("AppIcon"), QStringLiteral("png"));
    if (!icon.isEmpty())
        image->setPixmap(QIcon(icon).pixmap(64, 64));
    top->addWidget(image, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    m_tfMsg = new QLabel(m_window.get());
    m_tfMsg->setObjectName(QStringLiteral("tfMsg"));
    QFont bold = m_tfMsg->font();
    bold.setBold(true);
    m_tfMsg->setFont(bold);
    m_tfInfo = new QLabel(m_window.get());
    m_tfInfo->setObjectName(QStringLiteral("tfInfo"));
    m_tfInfo->setWordWrap(true);
    texts->addWidget(m_tfMsg);
    texts->addWidget(m_tfInfo);
    top->addLayout(texts, 1);
    column->addLayout(top);
    auto* buttons = new QHBoxLayout;
    m_ds = new QCheckBox(kx::localized("DontShowAgain"), m_window.get());
    m_ds->setObjectName(QStringLiteral("ds"));
    m_cancel = new QPushButton(kx::localized("Cancel"), m_window.get());
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_ok = new QPushButton(kx::localized("OK"), m_window.get());
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    buttons->addWidget(m_ds);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);
    // Each connection has this controller as its context, so it ends when the controller is
    // destroyed.
    connect(m_ok, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_ds, &QCheckBox::toggled, this, [this] { dontShowChanged(); });
    // Escape and the window's close button count as Cancel where Cancel is offered.
    connect(m_window.get(), &QDialog::rejected, this, [this] { m_result = 0; });
    m_result = 0;
    m_dontShow = false;
}

void KXConversionInfoController::present(QWidget* parent) {
    presentSheet(window(), parent, false);
}

void KXConversionInfoController::showSaveInfoForFile(const QString& path, QWidget* parent) {
    // Called first because the widget members are null until the window has been loaded.
    window();
    m_filePath = path;
    m_ds->setVisible(true);
    {
        const QSignalBlocker block(m_ds);
        m_ds->setChecked(false);
    }
    m_cancel->setVisible(true);
    m_tfMsg->setText(kx::localized("ExportedSuccess"));
    m_tfInfo->setText(kx::localized("ExportedSuccessTip"));
    present(parent);
}

void KXConversionInfoController::showExportFailedInfo(QWidget* parent, const QString& detail) {
    window();
    // A failure sheet has no file, so filePath() reads empty afterwards.
    m_filePath.clear();
    m_ds->setVisible(false);
    m_cancel->setVisible(false);
    m_tfMsg->setText(kx::localized("ExportedFailed"));
    // Example: the detail "Disk full" is shown on its own line under the standard failure tip.
    m_tfInfo->setText(detail.isEmpty() ? kx::localized("ExportedFailedTip") : kx::localized("ExportedFailedTip") + u'\n' + detail);
    present(parent);
}

void KXConversionInfoController::ok() {
    m_result = 1;
    // Hidden before the notification, so that what it opens comes up above the document window.
    m_window->hide();
    // The result is set directly rather than through accept(), so the dialog emits neither
    // accepted nor finished here.
    m_window->setResult(QDialog::Accepted);
    kx::NotificationCenter::defaultCenter().post(KXConversionInfoPaneClosed, this);
}

void KXConversionInfoController::cancel() {
    // On the failure sheet Cancel is hidden, so calling cancel then does nothing.
    if (!m_cancel->isVisible())
        return;
    m_result = 0;
    m_window->reject();
}

void KXConversionInfoController::dontShowChanged() {
    // Checked means "don't show", so true here stores false for KXShowExportingTip.
    m_dontShow = m_ds->isChecked();
    kx::UserDefaults::standard().setValue(kShowExportingTipKey, !m_dontShow);
}
