/*
 * Lists the catalogue's custom page sizes and edits the selected one in place through width and
 * height fields, a unit pop-up, and a resolution field paired with a stepper. The constructor
 * builds and connects the controls, then awakeFromNib fills the list and selects the first size,
 * or shows disabled default values when there is none. Each edit reads the fields through
 * fieldValue, checks page sides in pixels through toPixels and fromPixels, and writes into the
 * catalogue's own object through applyFieldsToSelected. m_filling silences the list's signals
 * while it is rebuilt, and m_typeChangedBefore holds the unit the fields are written in, so a unit
 * switch knows what to convert from.
 */
#include "inspectors/custom_size_controller.h"

#include "controls/control_style.h"
#include "controls/item_view_focus.h"
#include "controls/window_title.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"
#include "images/failure_alert.h"
#include "inspectors/inspector_support.h"
#include "model/page_size.h"
#include "model/page_size_manager.h"
#include "platform/foundation/desktop.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using kx::localized;

namespace {

// Pixels per unit per dpi, as the size catalogue reckons them.
constexpr double kMillimeterPerDpi = 0.03937008;
// 0.03937008 is 1/25.4, inches per millimetre, so value × dpi × constant gives pixels. For
// example, 10 mm at 300 dpi gives 10 × 300 × 0.03937008 ≈ 118.11 pixels, and 1 cm at 300 dpi gives
// the same.
constexpr double kCentimeterPerDpi = 0.3937008;

// The size that segment 0 adds; showEmpty writes the same three numbers into the fields as text.
constexpr double kNewWidth = 800;
constexpr double kNewHeight = 600;
constexpr int kNewDpi = 300;

}  // namespace


KXCustomController::KXCustomController(KXPageSizeManager* catalogue, QWidget* parent)
    : QDialog(parent), m_catalogue(catalogue) {
    setObjectName(QStringLiteral("CustomSize"));
    setWindowTitle(kx::controls::windowTitleOf(localized("ManageSizes")));
    auto* column = new QVBoxLayout(this);

    m_tableview = new kx::controls::FocusHeardView<QListWidget>(this);
    m_tableview->setObjectName(QStringLiteral("tableview"));
    QFont font = m_tableview->font();
    font.setPointSize(12);
    m_tableview->setFont(font);
    column->addWidget(m_tableview, 1);

    m_segment = new kx::controls::KXSegmentedControl(this);
    m_segment->setObjectName(QStringLiteral("segment"));
    m_segment->setSegmentCount(2);
    // Momentary segments act as two buttons: each press only emits activated with the segment's
    // index.
    m_segment->setSelectionMode(kx::controls::KXSegmentedControl::SelectionMode::Momentary);
    m_segment->setLabel(0, QStringLiteral("+"));
    m_segment->setLabel(1, QStringLiteral("\u2212"));
    m_segment->setSegmentToolTip(0, localized("AddSizeName"));
    m_segment->setSegmentToolTip(1, localized("RemoveSizeName"));
    m_segment->setFixedWidth(60);
    column->addWidget(m_segment);

    auto* grid = new QGridLayout;
    // Each label names the field beside it.
    const auto labelled = [&](const QString& text, QWidget* field, int row, int column) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        grid->addWidget(label, row, column);
    };
    m_cusWidth = new QLineEdit(this);
    m_cusWidth->setObjectName(QStringLiteral("cusWidth"));
    labelled(localized("Width"), m_cusWidth, 0, 0);
    grid->addWidget(m_cusWidth, 0, 1);
    m_cusHeight = new QLineEdit(this);
    m_cusHeight->setObjectName(QStringLiteral("cusHeight"));
    labelled(localized("Height"), m_cusHeight, 1, 0);
    grid->addWidget(m_cusHeight, 1, 1);
    m_pubUnit = new QComboBox(this);
    m_pubUnit->setObjectName(QStringLiteral("pubUnit"));
    m_pubUnit->setAccessibleName(localized("UnitPopUpName"));
    // An item's index is used directly as the unit number, both when showing a size and when
    // building one, so this order must follow the KXSizeUnit values.
    m_pubUnit->addItems({localized("pixel"), localized("mm"), localized("inch"), localized("cm")});
    grid->addWidget(m_pubUnit, 0, 2);
    auto* dpiRow = new QHBoxLayout;
    m_tfDPI = new QLineEdit(this);
    m_tfDPI->setObjectName(QStringLiteral("tfDPI"));
    labelled(QStringLiteral("DPI"), m_tfDPI, 1, 2);
    m_stDPI = new kx::controls::KXStepper(this);
    m_stDPI->setObjectName(QStringLiteral("stDPI"));
    m_stDPI->setAccessibleName(QStringLiteral("DPI"));
    // Wider than the allowed resolutions, so that OK can find a value outside them and say so.
    m_stDPI->setRange(1, 9999);
    m_stDPI->setIncrement(1);
    // The stepper writes its value into m_tfDPI; dpiStepped then rewrites that text as a whole
    // number.
    m_stDPI->setValueField(m_tfDPI);
    dpiRow->addWidget(m_tfDPI);
    dpiRow->addWidget(m_stDPI);
    grid->addLayout(dpiRow, 1, 3);
    column->addLayout(grid);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 12, 0, 12);
    bottom->addStretch(1);
    m_btOK = new QPushButton(localized("OK"), this);
    m_btOK->setObjectName(QStringLiteral("btOK"));
    m_btOK->setDefault(true);
    bottom->addWidget(m_btOK);
    column->addLayout(bottom);

    connect(m_segment, &kx::controls::KXSegmentedControl::activated, this,
            [this](int segment) { addRemoveCustomsizeAction(segment); });
    connect(m_tableview, &QListWidget::currentRowChanged, this, [this] { tableViewSelectionDidChange(); });
    connect(m_tableview, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // itemChanged also fires while reloadTable creates items, so m_filling is checked, and
        // only an edit of the current row counts as a rename.
        if (!m_filling && item && m_tableview->row(item) == m_tableview->heldCurrentIndex().row())
            renameSelected(item->text());
    });
    connect(m_pubUnit, &QComboBox::activated, this, [this](int unit) { unitIsChanged(unit); });
    connect(m_stDPI, &kx::controls::KXStepper::activated, this, [this] { dpiStepped(); });
    connect(m_tfDPI, &QLineEdit::editingFinished, this, [this] { dpiEdited(); });
    connect(m_cusWidth, &QLineEdit::editingFinished, this, [this] { sizeFieldEdited(m_cusWidth); });
    connect(m_cusHeight, &QLineEdit::editingFinished, this, [this] { sizeFieldEdited(m_cusHeight); });
    connect(m_btOK, &QPushButton::clicked, this, [this] { OKClick(); });
    // Runs after the connections, so the first selection fills the fields through the same path a
    // click takes.
    awakeFromNib();
    kx::controls::restyleFormControls(this);
}

KXCustomController::~KXCustomController() = default;

// The sheet ends only through OK: Escape and the window's close button do nothing.
void KXCustomController::reject() {}

// Pixel, and any unit not listed, pass through unchanged. For example, 2 inches at 300 dpi gives
// 600 pixels.
double KXCustomController::toPixels(double value, std::int64_t unit, double dpi) {
    switch (unit) {
    case KXSizeUnitMillimeter: return value * dpi * kMillimeterPerDpi;
    case KXSizeUnitInch: return value * dpi;
    case KXSizeUnitCentimeter: return value * dpi * kCentimeterPerDpi;
    default: return value;
    }
}

// A resolution of zero or less returns the pixels unchanged instead of dividing by zero;
// fieldValue reads an empty resolution field as 0. For example, 118.11 pixels at 300 dpi in
// millimetres gives 10.0.
double KXCustomController::fromPixels(double pixels, std::int64_t unit, double dpi) {
    if (dpi <= 0)
        return pixels;
    switch (unit) {
    case KXSizeUnitMillimeter: return pixels / (dpi * kMillimeterPerDpi);
    case KXSizeUnitInch: return pixels / dpi;
    case KXSizeUnitCentimeter: return pixels / (dpi * kCentimeterPerDpi);
    default: return pixels;
    }
}

// Pixels are shown whole, millimetres with one decimal, and inches and centimetres with two. A
// unit not listed shows an empty field.
QString KXCustomController::formatValue(double value, std::int64_t unit) {
    switch (unit) {
    case KXSizeUnitPixel: return kx::controls::shownNumber(value, 0);
    case KXSizeUnitMillimeter: return kx::controls::shownNumber(value, 1);
    case KXSizeUnitInch:
    case KXSizeUnitCentimeter: return kx::controls::shownNumber(value, 2);
    default: return {};
    }
}

void KXCustomController::alert(const char* message, const QString& informative) {
    showFailureAlert(this, {localized(message), informative, QString()});
}

void KXCustomController::awakeFromNib() {
    reloadTable();
    if (m_catalogue->customSizeCount() > 0) {
        selectRow(0);
    } else {
        showEmpty();
    }
}

// The current row is read before clear() drops it, and it is restored only if it still exists.
// After the last row is removed, no row stays current.
void KXCustomController::reloadTable() {
    m_filling = true;
    const int row = m_tableview->heldCurrentIndex().row();
    m_tableview->clear();
    for (const QString& name : m_catalogue->customSizeDescriptions()) {
        auto* item = new QListWidgetItem(name, m_tableview);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (row >= 0 && row < m_tableview->count())
        m_tableview->setCurrentRow(row);
    m_filling = false;
}

// The handler is called directly because reloadTable may already have made this row current while
// m_filling was set; setCurrentRow with an unchanged row emits nothing, so the fields would
// otherwise stay stale.
void KXCustomController::selectRow(int row) {
    m_tableview->setCurrentRow(row);
    tableViewSelectionDidChange();
}

std::shared_ptr<KXSize> KXCustomController::selectedItem() const {
    const int row = m_tableview->heldCurrentIndex().row();
    // The list is filled from customSizeDescriptions in catalogue order, so a list row is the
    // catalogue index.
    return row < 0 ? nullptr : m_catalogue->customSizeAtIndex(row);
}

void KXCustomController::runModal(QWidget* window) {
    // The dialog becomes a window-modal sheet on the given window. The list is reloaded on every
    // run, so the names it shows are current.
    setParent(window, windowFlags() | Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    reloadTable();
    // A catalogue file that could not be read is said once; it is replaced only when OK writes a new one.
    if (m_catalogue->customSizesFileDamaged() && !m_damageReported) {
        // The flag lives as long as the controller, so showing the sheet again does not repeat the
        // alert.
        m_damageReported = true;
        alert("CustomSizesDamaged", m_catalogue->customSizesPath());
    }
    kx::desktop().runDialog(this);
}

// Only the remove segment is switched; adding and OK stay available with an empty list.
void KXCustomController::setControlsEnabled(bool enabled) {
    m_segment->setSegmentEnabled(1, enabled);
    for (QWidget* widget : {static_cast<QWidget*>(m_cusWidth), static_cast<QWidget*>(m_cusHeight),
                            static_cast<QWidget*>(m_tfDPI), static_cast<QWidget*>(m_stDPI),
                            static_cast<QWidget*>(m_pubUnit)})
        widget->setEnabled(enabled);
}

// These values are backed by no size. The unit is reset to pixel along with the pop-up, so a later
// unit switch converts from what is shown.
void KXCustomController::showEmpty() {
    m_cusWidth->setText(QStringLiteral("800"));
    m_cusHeight->setText(QStringLiteral("600"));
    m_tfDPI->setText(QStringLiteral("300"));
    m_stDPI->setValue(kNewDpi);
    m_pubUnit->setCurrentIndex(KXSizeUnitPixel);
    m_typeChangedBefore = KXSizeUnitPixel;
    setControlsEnabled(false);
}

void KXCustomController::showSize(const KXSize& size) {
    const kx::Size s = size.sizeWithUnit(size.unit());
    // Set before the pop-up changes; a programmatic setCurrentIndex does not emit activated, so no
    // conversion runs here.
    m_typeChangedBefore = size.unit();
    m_pubUnit->setCurrentIndex(int(size.unit()));
    m_tfDPI->setText(QString::number(size.dpi()));
    m_stDPI->setValue(double(size.dpi()));
    m_cusWidth->setText(formatValue(s.width, size.unit()));
    m_cusHeight->setText(formatValue(s.height, size.unit()));
    setControlsEnabled(true);
}

void KXCustomController::tableViewSelectionDidChange() {
    if (m_filling)
        return;
    // With no row selected, the fields keep whatever they show.
    if (const std::shared_ptr<KXSize> size = selectedItem())
        showSize(*size);
}

void KXCustomController::addRemoveCustomsizeAction(int segment) {
    if (segment == 1) {
        // Moving focus back to the view ends any open name editor before its row is removed.
        if (QWidget* editor = m_tableview->focusWidget(); editor && editor != m_tableview)
            m_tableview->setFocus();
        const int row = m_tableview->heldCurrentIndex().row();
        if (const std::shared_ptr<KXSize> size = selectedItem())
            m_catalogue->removeCustomSize(size.get());
        reloadTable();
        if (m_catalogue->customSizeCount() == 0) {
            showEmpty();
        } else {
            // The row is read before the reload. For example, removing row 2 of three leaves two
            // sizes, and min(2, 1) selects row 1. Removing row 0 selects the new row 0.
            selectRow(std::min(row, int(m_catalogue->customSizeCount()) - 1));
        }
        return;
    }
    const QStringList used = m_catalogue->customSizeDescriptions();
    QString name = QStringLiteral("Untitled");
    // Counts up until a name is free. With "Untitled" and "Untitled_1" taken, the loop ends on
    // "Untitled_2".
    for (int n = 1; used.contains(name); ++n)
        name = QStringLiteral("Untitled_%1").arg(n);
    auto size = KXSize::sizeWithWith(kNewWidth, kNewHeight, KXSizeUnitPixel, kNewDpi);
    size->setDesc(name);
    m_catalogue->addCustomSize(size);
    reloadTable();
    const int row = int(m_catalogue->customSizeCount()) - 1;
    selectRow(row);
    // An inline editor is opened on the new row so it can be named straight away, but only when
    // the sheet is on screen.
    if (isVisible())
        m_tableview->editItem(m_tableview->item(row));
    setControlsEnabled(true);
}

void KXCustomController::renameSelected(const QString& name) {
    const std::shared_ptr<KXSize> size = selectedItem();
    if (!size)
        return;
    if (name.isEmpty()) {
        alert("FileEmpty", localized("FileEmptyTip"));
    } else if (m_catalogue->customSizeDescriptions().contains(name)) {
        alert("WARNING", localized("PagesizeNameExisting"));
    } else {
        size->setDesc(name);
    }
    // The row shows the name the size has now.
    reloadTable();
}

double KXCustomController::fieldValue(const QLineEdit* field) const {
    // A field holding no number reads as 0, which the limits then turn into the smallest size, saying so.
    return kx::controls::typedNumber(field->text()).value_or(0);
}

void KXCustomController::unitIsChanged(int unit) {
    const std::int64_t before = m_typeChangedBefore;
    if (unit == before || unit < 0)
        return;
    const double dpi = fieldValue(m_tfDPI);
    // The fields convert through pixels, from the previous unit to the new one at the field's
    // resolution. For example, 800 pixels at 300 dpi becomes 800 / 300 and is shown as "2.67"
    // inches.
    const double width = fromPixels(toPixels(fieldValue(m_cusWidth), before, dpi), unit, dpi);
    const double height = fromPixels(toPixels(fieldValue(m_cusHeight), before, dpi), unit, dpi);
    m_typeChangedBefore = unit;
    m_cusWidth->setText(formatValue(width, unit));
    m_cusHeight->setText(formatValue(height, unit));
    // Keeps the pop-up in step when this is called without a user choice.
    m_pubUnit->setCurrentIndex(unit);
    if (const std::shared_ptr<KXSize> size = selectedItem())
        size->setUnit(unit);
}

bool KXCustomController::reviseTextField(QLineEdit* field, std::int64_t unit, double dpi) {
    const double pixels = toPixels(fieldValue(field), unit, dpi);
    double revised = pixels;
    // A value that is not finite, or is too small, becomes the minimum. For example, 5 mm at 72
    // dpi is about 14.17 pixels, so it becomes 32 pixels, and the field is rewritten as 32 / (72 ×
    // 0.03937008) ≈ "11.3".
    if (!std::isfinite(pixels) || pixels < kMinPixels)
        revised = kMinPixels;
    else if (pixels > kMaxPixels)
        revised = kMaxPixels;
    if (revised == pixels)
        return false;
    field->setText(formatValue(fromPixels(revised, unit, dpi), unit));
    alert("InvalidSet", localized("WarningPagesize").arg(int(kMinPixels)).arg(int(kMaxPixels)));
    return true;
}

void KXCustomController::applyFieldsToSelected() {
    const std::shared_ptr<KXSize> size = selectedItem();
    if (!size)
        return;
    // Copies the field numbers as read, using the pop-up's unit and the stepper's resolution.
    // Callers check the limits first where they need them.
    const KXSize built(fieldValue(m_cusWidth), fieldValue(m_cusHeight), m_pubUnit->currentIndex(), m_stDPI->intValue());
    size->setSize(&built);
}

void KXCustomController::dpiStepped() {
    if (!selectedItem())
        return;
    // Only the resolution changes here. The sides are not checked against the limits at the new
    // resolution until OK.
    m_tfDPI->setText(QString::number(m_stDPI->intValue()));
    applyFieldsToSelected();
}

void KXCustomController::dpiEdited() {
    const std::shared_ptr<KXSize> size = selectedItem();
    if (!size)
        return;
    // Text that is not a whole number reads as 0 and so becomes 72. "1200" becomes 600.
    const int dpi = std::clamp(kx::controls::typedWholeNumber(m_tfDPI->text()).value_or(0), kMinDpi, kMaxDpi);
    m_tfDPI->setText(QString::number(dpi));
    m_stDPI->setValue(dpi);
    // Both sides are checked; one alert says it for both.
    const auto outside = [&](QLineEdit* field) {
        const double pixels = toPixels(fieldValue(field), size->unit(), dpi);
        // For example, 30 inches at 600 dpi is 18000 pixels, so it is clamped to 12000 and shown
        // as "20.00".
        const double clamped = std::isfinite(pixels) ? std::clamp(pixels, kMinPixels, kMaxPixels) : kMinPixels;
        if (clamped == pixels)
            return false;
        field->setText(formatValue(fromPixels(clamped, size->unit(), dpi), size->unit()));
        return true;
    };
    // Both calls run before the test, so both fields are corrected even when the first one was out
    // of range.
    const bool width = outside(m_cusWidth);
    const bool height = outside(m_cusHeight);
    if (width || height)
        alert("InvalidSet", localized("WarningPagesize").arg(int(kMinPixels)).arg(int(kMaxPixels)));
    applyFieldsToSelected();
}

void KXCustomController::sizeFieldEdited(QLineEdit* field) {
    const std::shared_ptr<KXSize> size = selectedItem();
    if (!size)
        return;
    // The field shows the number it was read as, in the unit's format (the limits' correction, when one was
    // needed, has already been written).
    if (!reviseTextField(field, size->unit(), m_stDPI->value()))
        field->setText(formatValue(fieldValue(field), size->unit()));
    // The resolution comes from the stepper, not from the field's text.
    applyFieldsToSelected();
}

void KXCustomController::OKClick() {
    if (const std::shared_ptr<KXSize> size = selectedItem()) {
        const bool width = reviseTextField(m_cusWidth, size->unit(), m_stDPI->value());
        // The && stops after a corrected width, so one press shows at most one side's alert. The
        // height is checked on the next press.
        const bool height = !width && reviseTextField(m_cusHeight, size->unit(), m_stDPI->value());
        if (width || height)
            return;
    }
    const int dpi = m_stDPI->intValue();
    // The stepper allows 1 to 9999, so a stepped value can land here. For example, 1200 is set
    // back to 600, the alert is shown, and the sheet stays open.
    if (dpi < kMinDpi || dpi > kMaxDpi) {
        const int kept = dpi < kMinDpi ? kMinDpi : kMaxDpi;
        m_stDPI->setValue(kept);
        m_tfDPI->setText(QString::number(kept));
        alert("InvalidSet", localized("WarningDPI").arg(kMinDpi).arg(kMaxDpi));
        return;
    }
    const KXSize built(fieldValue(m_cusWidth), fieldValue(m_cusHeight), m_pubUnit->currentIndex(), dpi);
    if (const std::shared_ptr<KXSize> size = selectedItem()) {
        // The orientation is taken from the new values before they are copied in.
        size->setLandscape(built.isLandscape());
        size->setSize(&built);
    }
    // A failed save only alerts; the sheet still closes.
    if (!m_catalogue->saveCustomSizes())
        alert("CustomSizesNotSaved", m_catalogue->customSizesPath());
    // Clearing and restoring the current row makes currentRowChanged fire, so the fields are
    // rewritten from the stored size in each unit's format.
    const int row = m_tableview->heldCurrentIndex().row();
    m_tableview->setCurrentRow(-1);
    m_tableview->setCurrentRow(row);
    accept();
}
