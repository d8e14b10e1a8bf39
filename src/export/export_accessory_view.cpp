/*
 * Export options view: file format, JPEG quality, and which pages to export. Each page text field
 * is bound to its stepper, and the quality slider is paired with its stepper and field. The
 * setters put one value into the stepper or slider and its field together. Changing the format or
 * the page choice recomputes the allowed file types through allowedFileTypes, and
 * allowedFileTypesChanged is emitted only when that list differs from the last one.
 * prepareForPanel sets the page count and resets the page choice, range and types.
 */
#include "export/export_accessory_view.h"

#include "controls/control_accessibility.h"
#include "controls/slider_stepper.h"
#include "controls/control_style.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"
#include "export/export_dialogs.h"
#include "platform/foundation/bundle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStandardItemModel>

using kx::controls::KXStepper;

namespace {

// Falls back when the text does not read as a whole number, for example when the field has been
// emptied.
int fieldNumber(const QLineEdit* field, int fallback) {
    return kx::controls::typedWholeNumber(field->text()).value_or(fallback);
}

QLineEdit* numberField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFixedWidth(48);
    return field;
}

// Steppers move by whole steps of 1 within the given range.
KXStepper* stepper(QWidget* parent, const char* name, double minimum, double maximum) {
    auto* st = new KXStepper(parent);
    st->setObjectName(QString::fromLatin1(name));
    st->setRange(minimum, maximum);
    st->setIncrement(1);
    return st;
}

}  // namespace

KXExportAccessoryView::KXExportAccessoryView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ExportView"));
    auto* grid = new QGridLayout(this);
    m_pubFormat = new QComboBox(this);
    m_pubFormat->setObjectName(QStringLiteral("pubFormat"));
    m_pubFormat->addItems(formatTitles());
    m_pubFormat->setCurrentIndex(0);
    grid->addWidget(new QLabel(kx::localized("ExportFormat"), this), 0, 0);
    grid->addWidget(m_pubFormat, 0, 1, 1, 4);

    m_tfLabelQuality = new QLabel(kx::localized("ExportQuality"), this);
    m_tfQuality = numberField(this, "tfQuality");
    m_slQuality = new QSlider(Qt::Horizontal, this);
    m_slQuality->setObjectName(QStringLiteral("slQuality"));
    m_slQuality->setRange(1, 100);
    m_stQuality = stepper(this, "stQuality", 1, 100);
    grid->addWidget(m_tfLabelQuality, 1, 0);
    grid->addWidget(m_slQuality, 1, 1, 1, 2);
    grid->addWidget(m_tfQuality, 1, 3);
    grid->addWidget(m_stQuality, 1, 4);
    // Slider signals are blocked inside setQuality, so this starting value does not go through
    // qualityMoved.
    setQuality(90);

    m_pubExportPage = new QComboBox(this);
    m_pubExportPage->setObjectName(QStringLiteral("pubExportPage"));
    m_pubExportPage->addItems({kx::localized("ExportAllPages"), kx::localized("ExportOnePage"), kx::localized("ExportPageRange")});
    m_tfFristPage = numberField(this, "tfFristPage");
    // The page steppers start at a 1…1 range; prepareForPanel(1) at the end of the constructor
    // gives them their real bounds.
    m_stFristPage = stepper(this, "stFristPage", 1, 1);
    m_tfLabelTo = new QLabel(kx::localized("ExportPageTo"), this);
    m_tfLastPage = numberField(this, "tfLastPage");
    m_stLastPage = stepper(this, "stLastPage", 1, 1);
    grid->addWidget(new QLabel(kx::localized("ExportPages"), this), 2, 0);
    grid->addWidget(m_pubExportPage, 2, 1);
    auto* pages = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_tfFristPage), static_cast<QWidget*>(m_stFristPage),
                       static_cast<QWidget*>(m_tfLabelTo), static_cast<QWidget*>(m_tfLastPage),
                       static_cast<QWidget*>(m_stLastPage)})
        pages->addWidget(w);
    pages->addStretch();
    grid->addLayout(pages, 2, 2, 1, 3);

    // activated fires only on a choice made by the user, not on setCurrentIndex, so
    // prepareForPanel calls formatChanged itself.
    connect(m_pubFormat, &QComboBox::activated, this, [this] { formatChanged(); });
    connect(m_pubExportPage, &QComboBox::activated, this, [this] { exportPageTypeChanged(); });
    connect(m_slQuality, &QSlider::valueChanged, this, [this](int v) { qualityMoved(v); });
    connect(m_stQuality, &KXStepper::activated, this, [this] { qualityMoved(int(m_stQuality->value())); });
    connect(m_tfQuality, &QLineEdit::textEdited, this, [this] { qualityTyped(); });
    connect(m_tfQuality, &QLineEdit::editingFinished, this, [this] { qualityEditingEnded(); });
    connect(m_stFristPage, &KXStepper::activated, this, [this] { firstStepperChanged(); });
    connect(m_stLastPage, &KXStepper::activated, this, [this] { lastStepperChanged(); });
    connect(m_tfFristPage, &QLineEdit::textEdited, this, [this] { firstFieldTyped(); });
    connect(m_tfLastPage, &QLineEdit::textEdited, this, [this] { lastFieldTyped(); });
    // Each control reads as what it sets, not as the choice or number it shows.
    using kx::controls::nameAfterLabel;
    nameAfterLabel(m_pubFormat, kx::localized("ExportFormat"));
    for (QWidget* control : {static_cast<QWidget*>(m_slQuality), static_cast<QWidget*>(m_tfQuality),
                             static_cast<QWidget*>(m_stQuality)})
        nameAfterLabel(control, kx::localized("ExportQuality"));
    nameAfterLabel(m_pubExportPage, kx::localized("ExportPages"));
    for (QWidget* control : {static_cast<QWidget*>(m_tfFristPage), static_cast<QWidget*>(m_stFristPage)})
        control->setAccessibleName(kx::localized("First Page"));
    for (QWidget* control : {static_cast<QWidget*>(m_tfLastPage), static_cast<QWidget*>(m_stLastPage)})
        control->setAccessibleName(kx::localized("Last Page"));
    m_stQuality->setValueField(m_tfQuality);
    kx::controls::pairSliderWithStepper(m_slQuality, m_stQuality);
    m_stFristPage->setValueField(m_tfFristPage);
    m_stLastPage->setValueField(m_tfLastPage);
    // Puts the view in a complete one-page state before any page count is known.
    prepareForPanel(1);
    kx::controls::restyleFormControls(this);
}

void KXExportAccessoryView::prepareForPanel(int pageCount) {
    // A page count of 0 or below is treated as 1, so the stepper ranges are never empty.
    m_pageCount = std::max(1, pageCount);
    m_pubExportPage->setCurrentIndex(KXExportAllPages);
    m_stFristPage->setRange(1, m_pageCount);
    m_stLastPage->setRange(1, m_pageCount);
    setFirstPage(1);
    setLastPage(m_pageCount);
    // Refreshes which page choices are enabled, the visible fields and the allowed types for the
    // reset state.
    formatChanged();
}

int KXExportAccessoryView::quality() const {
    return m_slQuality->value();
}

KXExportPageChoice KXExportAccessoryView::pageChoice() const {
    // The clamp turns an index of -1 (no current item) into 0.
    return KXExportPageChoice(std::clamp(m_pubExportPage->currentIndex(), 0, 2));
}

KXPageNumbers KXExportAccessoryView::pageNumbers() const {
    return {int(m_stFristPage->value()), int(m_stLastPage->value())};
}

void KXExportAccessoryView::enablePageChoices() {
    auto* model = qobject_cast<QStandardItemModel*>(m_pubExportPage->model());
    // Rows 1 and 2 (one page, page range) are disabled for a one-page project. With a model other
    // than QStandardItemModel nothing is changed.
    for (int row = 1; row <= 2; ++row)
        if (QStandardItem* item = model ? model->item(row) : nullptr)
            item->setEnabled(m_pageCount > 1);
}

void KXExportAccessoryView::formatChanged() {
    // The lower-cased title serves as the format key; it is compared with "jpg" below.
    m_exportFormat = m_pubFormat->currentText().toLower();
    enablePageChoices();
    exportPageTypeChanged();
    // This runs after setAllowType. Unless the list it left starts with KXFolderFileType, the list
    // is forced to the format alone, and the signal goes out only if that changes it.
    if (m_allowedTypes.value(0) != KXFolderFileType && m_allowedTypes != QStringList{m_exportFormat}) {
        m_allowedTypes = {m_exportFormat};
        emit allowedFileTypesChanged(m_allowedTypes);
    }
    const bool jpeg = m_exportFormat == QLatin1String("jpg");
    for (QWidget* w : {static_cast<QWidget*>(m_tfLabelQuality), static_cast<QWidget*>(m_tfQuality),
                       static_cast<QWidget*>(m_slQuality), static_cast<QWidget*>(m_stQuality)})
        w->setVisible(jpeg);
}

void KXExportAccessoryView::exportPageTypeChanged() {
    const KXExportPageChoice choice = pageChoice();
    // The first-page controls show for one page and for a range; the "to" label and last-page
    // controls show for a range only.
    const bool first = choice != KXExportAllPages, last = choice == KXExportPageRange;
    m_tfFristPage->setVisible(first);
    m_stFristPage->setVisible(first);
    m_tfLabelTo->setVisible(last);
    m_tfLastPage->setVisible(last);
    m_stLastPage->setVisible(last);
    setAllowType();
}

void KXExportAccessoryView::setAllowType() {
    if (pageChoice() == KXExportPageRange) {
        // Only the corrected first page is applied; the last page keeps its value.
        const KXPageNumbers corrected = correctedPageRange(pageNumbers());
        setFirstPage(corrected.first);
    }
    // The page choice and numbers are read again, after the correction above.
    const QStringList types = ::allowedFileTypes(pageChoice(), m_pageCount, pageNumbers(), m_exportFormat);
    if (types != m_allowedTypes) {
        m_allowedTypes = types;
        emit allowedFileTypesChanged(types);
    }
}

void KXExportAccessoryView::setFirstPage(int page) {
    m_stFristPage->setValue(page);
    m_tfFristPage->setText(QString::number(page));
}

void KXExportAccessoryView::setLastPage(int page) {
    m_stLastPage->setValue(page);
    m_tfLastPage->setText(QString::number(page));
}

void KXExportAccessoryView::firstStepperChanged() {
    // For a single page the first page may go up to the page count. In a range it may not pass the
    // last page: with last at 3, stepping first to 5 gives 3.
    const int bound = pageChoice() == KXExportOnePage ? int(m_stLastPage->maximum()) : int(m_stLastPage->value());
    setFirstPage(std::min(int(m_stFristPage->value()), bound));
    if (pageChoice() == KXExportPageRange)
        setAllowType();
}

void KXExportAccessoryView::lastStepperChanged() {
    setLastPage(int(m_stLastPage->value()));
    // Stepping the last page below the first pulls the first down with it: with first at 4,
    // stepping last to 2 makes first 2.
    if (m_stLastPage->value() < m_stFristPage->value())
        setFirstPage(int(m_stLastPage->value()));
    if (pageChoice() == KXExportPageRange)
        setAllowType();
}

void KXExportAccessoryView::firstFieldTyped() {
    // Unlike the stepper, a typed first page is bounded only by the page count. In range mode
    // setAllowType then applies correctedPageRange.
    setFirstPage(clampedPageNumber(fieldNumber(m_tfFristPage, 1), int(m_stLastPage->maximum())));
    if (pageChoice() == KXExportPageRange)
        setAllowType();
}

void KXExportAccessoryView::lastFieldTyped() {
    // Empty or unreadable text counts as page 1 before clamping.
    setLastPage(clampedPageNumber(fieldNumber(m_tfLastPage, 1), int(m_stLastPage->maximum())));
    if (m_stLastPage->value() < m_stFristPage->value())
        setFirstPage(int(m_stLastPage->value()));
    if (pageChoice() == KXExportPageRange)
        setAllowType();
}

void KXExportAccessoryView::setQuality(int value) {
    // The blocker keeps the slider's valueChanged from calling qualityMoved again while all three
    // controls are updated.
    const QSignalBlocker block(m_slQuality);
    m_slQuality->setValue(value);
    m_stQuality->setValue(value);
    m_tfQuality->setText(QString::number(value));
}

void KXExportAccessoryView::qualityMoved(int value) {
    setQuality(clampedQuality(value));
}

void KXExportAccessoryView::qualityTyped() {
    const QString typed = m_tfQuality->text();
    // Text that does not read as a number keeps the current slider value.
    const int value = clampedQuality(fieldNumber(m_tfQuality, m_slQuality->value()));
    setQuality(value);
    // A text that still reads as the value stays as typed, so that a decimal separator just typed may go on.
    if (kx::controls::wholeNumberWhileTyping(typed, value) == typed)
        m_tfQuality->setText(typed);
}

void KXExportAccessoryView::qualityEditingEnded() {
    // When editing ends, the typed number (or the current value) goes through qualityAfterEditing,
    // and the field is rewritten to the result.
    setQuality(qualityAfterEditing(fieldNumber(m_tfQuality, m_slQuality->value())));
}
