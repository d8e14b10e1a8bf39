/*
 * Builds and drives the e-mail options dialog, which offers a size preset or the original size, a
 * format, and a JPEG quality shown in a slider, a text field and a stepper. window() creates the
 * dialog lazily through loadWindow. runSheet shows it and returns m_isOK, which only OK sets to
 * true. The getters read the controls when they exist and otherwise return fixed values, and
 * options() bundles them for the export. Every change to the quality goes through setQuality,
 * which writes one value into all three controls.
 */
#include "sharing/mail_options_sheet.h"

#include "controls/control_accessibility.h"
#include "controls/slider_stepper.h"
#include "controls/control_style.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"
#include "export/export_choices.h"
#include "export/export_dialogs.h"
#include "platform/foundation/bundle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

using kx::controls::KXStepper;

KXExportEmailController::KXExportEmailController() = default;
KXExportEmailController::~KXExportEmailController() = default;

QDialog* KXExportEmailController::window() {
    if (!m_window) {
        loadWindow();
        // Restyling happens only on first creation. Later calls return the same dialog as it is.
        kx::controls::restyleFormControls(m_window.get());
    }
    return m_window.get();
}

void KXExportEmailController::loadWindow() {
    m_window = std::make_unique<QDialog>();
    m_window->setObjectName(QStringLiteral("ExportEmail"));
    m_window->setWindowTitle(kx::localized("Email"));
    auto* column = new QVBoxLayout(m_window.get());
    auto* grid = new QGridLayout;
    m_btMailOrignalSize = new QCheckBox(kx::localized("Original Size"), m_window.get());
    m_btMailOrignalSize->setObjectName(QStringLiteral("btMailOrignalSize"));
    m_pubMailSize = new QComboBox(m_window.get());
    m_pubMailSize->setObjectName(QStringLiteral("pubMailSize"));
    // Items are added in the order of mailSizes(), so an item's index is the preset index that
    // mailSize() looks up. For example, 800 becomes "800 x 800 " followed by the localised word.
    for (int side : mailSizes())
        m_pubMailSize->addItem(QStringLiteral("%1 x %1 %2").arg(side).arg(kx::localized("pixel")));
    // Index 1 is the second preset, 640 pixels.
    m_pubMailSize->setCurrentIndex(1);
    auto* sizeLabel = new QLabel(kx::localized("Fit to Size"), m_window.get());
    sizeLabel->setBuddy(m_pubMailSize);
    grid->addWidget(sizeLabel, 0, 0);
    grid->addWidget(m_pubMailSize, 0, 1, 1, 3);
    grid->addWidget(m_btMailOrignalSize, 1, 1, 1, 3);

    m_pubMailFormat = new QComboBox(m_window.get());
    m_pubMailFormat->setObjectName(QStringLiteral("pubMailFormat"));
    m_pubMailFormat->addItems(formatTitles());
    // Index 0 is "JPG", so the quality controls end up visible when formatChanged runs at the end
    // of loadWindow.
    m_pubMailFormat->setCurrentIndex(0);
    auto* formatLabel = new QLabel(kx::localized("Format"), m_window.get());
    formatLabel->setBuddy(m_pubMailFormat);
    grid->addWidget(formatLabel, 2, 0);
    grid->addWidget(m_pubMailFormat, 2, 1, 1, 3);

    m_tfEmailQuality = new QLabel(kx::localized("Quality"), m_window.get());
    m_slMailQuality = new QSlider(Qt::Horizontal, m_window.get());
    m_slMailQuality->setObjectName(QStringLiteral("slMailQuality"));
    // The slider and the stepper share the range 1 to 100.
    m_slMailQuality->setRange(1, 100);
    m_tfMailQuality = new QLineEdit(m_window.get());
    m_tfMailQuality->setObjectName(QStringLiteral("tfMailQuality"));
    m_tfMailQuality->setFixedWidth(48);
    m_stMailQuality = new KXStepper(m_window.get());
    m_stMailQuality->setObjectName(QStringLiteral("stMailQuality"));
    m_stMailQuality->setRange(1, 100);
    m_stMailQuality->setIncrement(1);
    m_stMailQuality->setValueField(m_tfMailQuality);
    // The three controls of the quality read as its label; the slider as the number the field shows.
    m_tfEmailQuality->setBuddy(m_tfMailQuality);
    for (QWidget* control : {static_cast<QWidget*>(m_slMailQuality), static_cast<QWidget*>(m_tfMailQuality),
                             static_cast<QWidget*>(m_stMailQuality)})
        kx::controls::nameAfterLabel(control, kx::localized("Quality"));
    kx::controls::pairSliderWithStepper(m_slMailQuality, m_stMailQuality);
    grid->addWidget(m_tfEmailQuality, 3, 0);
    grid->addWidget(m_slMailQuality, 3, 1);
    grid->addWidget(m_tfMailQuality, 3, 2);
    grid->addWidget(m_stMailQuality, 3, 3);
    // All three controls start at 90 before any handler is connected below.
    setQuality(90);
    column->addLayout(grid);

    // The sheet's OK and cancel buttons route to OK() and cancel(), which set m_isOK before
    // closing the dialog.
    addSheetButtons(m_window.get(), column, this, [this] { OK(); }, [this] { cancel(); });
    connect(m_btMailOrignalSize, &QCheckBox::toggled, this, [this] { originalSizeChanged(); });
    connect(m_pubMailFormat, &QComboBox::activated, this, [this] { formatChanged(); });
    // Slider drags and stepper clicks both land in qualityMoved, which clamps the value and writes
    // it back to every control.
    connect(m_slMailQuality, &QSlider::valueChanged, this, [this](int v) { qualityMoved(v); });
    connect(m_stMailQuality, &KXStepper::activated, this, [this] { qualityMoved(int(m_stMailQuality->value())); });
    connect(m_tfMailQuality, &QLineEdit::textEdited, this, [this] { qualityTyped(); });
    connect(m_tfMailQuality, &QLineEdit::editingFinished, this, [this] { qualityEditingEnded(); });
    // These are called by hand because no signal has fired yet. The size combo's enabled state and
    // the quality controls' visibility then match the initial check box and format.
    originalSizeChanged();
    formatChanged();
}

bool KXExportEmailController::runSheet(QWidget* parent) {
    // m_isOK is reset before showing, so a dialog closed by any path other than OK() reports
    // false.
    m_isOK = false;
    presentSheet(window(), parent, true);
    return m_isOK;
}

void KXExportEmailController::OK() {
    m_isOK = true;
    // The flag is set before accept() closes the dialog, so runSheet reads true once presentSheet
    // returns.
    window()->accept();
}

void KXExportEmailController::cancel() {
    m_isOK = false;
    window()->reject();
}

bool KXExportEmailController::useOriginalSize() const {
    return m_btMailOrignalSize && m_btMailOrignalSize->isChecked();
}

kx::Size KXExportEmailController::mailSize() const {
    // (0, 0) means "keep the original size". It is also the answer before the dialog exists.
    if (useOriginalSize() || !m_pubMailSize)
        return {0, 0};
    // A negative index (no current item) reads as 0, and an index past the presets gives 640. For
    // example, index 3 gives 1024 x 1024.
    const int side = mailSizes().value(std::max(0, m_pubMailSize->currentIndex()), 640);
    return {double(side), double(side)};
}

QString KXExportEmailController::format() const {
    // The title is lowercased, so "TIFF" becomes "tiff". Before the dialog exists the answer is
    // "jpg".
    return m_pubMailFormat ? m_pubMailFormat->currentText().toLower() : QStringLiteral("jpg");
}

int KXExportEmailController::quality() const {
    return m_slMailQuality ? m_slMailQuality->value() : 90;
}

void KXExportEmailController::formatChanged() {
    // Only "jpg" shows the quality label, field, slider and stepper. Every other format hides all
    // four.
    const bool jpeg = format() == QLatin1String("jpg");
    for (QWidget* w : {static_cast<QWidget*>(m_tfEmailQuality), static_cast<QWidget*>(m_tfMailQuality),
                       static_cast<QWidget*>(m_slMailQuality), static_cast<QWidget*>(m_stMailQuality)})
        w->setVisible(jpeg);
}

void KXExportEmailController::originalSizeChanged() {
    // The size presets are disabled while "Original Size" is checked, because mailSize() ignores
    // them then.
    m_pubMailSize->setEnabled(!useOriginalSize());
}

void KXExportEmailController::setQuality(int value) {
    // The blocker keeps the slider's valueChanged from calling qualityMoved again while the value
    // is written back. setText does not emit textEdited, so the field does not re-enter
    // qualityTyped either.
    const QSignalBlocker block(m_slMailQuality);
    m_slMailQuality->setValue(value);
    m_stMailQuality->setValue(value);
    m_tfMailQuality->setText(QString::number(value));
}

void KXExportEmailController::qualityMoved(int value) {
    setQuality(clampedQuality(value));
}

void KXExportEmailController::qualityTyped() {
    const QString typed = m_tfMailQuality->text();
    // Text that does not read as a whole number keeps the current quality instead of changing it.
    const int value = clampedQuality(kx::controls::typedWholeNumber(typed).value_or(quality()));
    setQuality(value);
    // A text that still reads as the value stays as typed, so that a decimal separator just typed may go on.
    if (kx::controls::wholeNumberWhileTyping(typed, value) == typed)
        m_tfMailQuality->setText(typed);
}

void KXExportEmailController::qualityEditingEnded() {
    // When editing ends, the text is read again through qualityAfterEditing. The field then ends
    // with a settled number rather than the partial text.
    setQuality(qualityAfterEditing(kx::controls::typedWholeNumber(m_tfMailQuality->text()).value_or(quality())));
}
