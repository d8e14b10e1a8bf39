/*
 * Keeps the printer's paper state in KXPrintInfo, works out print scales and runs the options tab
 * that sets them. The tab's widgets are built on the first call of view(), which each accessor
 * makes first, and resetData returns them to fit-to-page in the general mode. Tiling disables
 * fit-to-page, and the scale comes from the typed field whenever tiling is on or fit is off, else
 * from printFitScale. updateScale and scaleEdited write the scale into the print information and
 * emit previewChanged.
 */
#include "export/print_view_controller.h"

#include "controls/control_style.h"
#include "controls/typed_number.h"
#include "export/export_dialogs.h"
#include "export/print_library.h"
#include "platform/foundation/bundle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPushButton>

#include <cmath>

// ---- print information ----

KXPrintInfo::KXPrintInfo() : m_printer(KXPrinter::create()) {}

KXPrintInfo::~KXPrintInfo() = default;

// The routine also clears the pointer, so a call after the application object goes makes a new
// instance instead of answering a deleted one.
KXPrintInfo& KXPrintInfo::sharedPrintInfo() {
    // Made on first use and kept until the application object goes, before Qt's print support unloads.
    static KXPrintInfo* shared = nullptr;
    if (!shared) {
        shared = new KXPrintInfo;
        qAddPostRoutine([] {
            delete shared;
            shared = nullptr;
        });
    }
    return *shared;
}

kx::Size KXPrintInfo::imageableSize() const {
    if (!m_printer)
        return {};
    // The paint rectangle is the paper less its margins, in points; margins larger than the paper
    // give zero rather than a negative size, and no printer gives an empty size.
    const QRectF area = m_printer->device().pageLayout().paintRect(QPageLayout::Point);
    return {std::max(0.0, area.width()), std::max(0.0, area.height())};
}

void KXPrintInfo::setLandscape(bool landscape) {
    if (m_printer)
        m_printer->device().setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void KXPrintInfo::setZeroMargins() {
    // In the standard mode the layout keeps the printer's smallest margins where it has them.
    if (m_printer)
        m_printer->device().setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

// ---- scale rules ----

double printFitScale(const kx::Size& pageSize, const kx::Size& printableSize) {
    const double w = printableSize.width, h = printableSize.height;
    if (!(pageSize.width > 0) || !(pageSize.height > 0) || !(w > 0) || !(h > 0))
        return 0;
    // The tighter side rules: an 800×600 page into 560×800 has a ratio of 1.33 against 0.7, so the
    // width decides and the scale is 560/800 = 0.7; a tiny page is held to 10 times. The negated
    // tests above also turn NaN sizes into 0.
    const double scale = pageSize.width / pageSize.height > w / h ? w / pageSize.width : h / pageSize.height;
    return std::min(scale, 10.0);
}

double printScalePercent(double typed) {
    // Empty, zero, negative or NaN percents become 10, anything above 1000 becomes 1000, and 250
    // stays 250.
    if (!(typed > 0))
        return 10;
    return std::min(typed, 1000.0);
}

// ---- options tab ----

KXPrintViewController::KXPrintViewController() = default;

KXPrintViewController::~KXPrintViewController() {
    // The tab may still sit in a dialog that is going away with its own children; only a free tab is ours.
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
}

// The layout of the role of the "PrintAccessory" interface: the print type, fit to page and the scale, one
// row each, the paper size under them and the preview button at the bottom.
void KXPrintViewController::buildView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("PrintAccessory"));
    view->setWindowTitle(kx::localized("PrintOptions"));
    auto* grid = new QGridLayout(view);
    m_tfPrintType = new QLabel(kx::localized("PrintType"), view);
    m_tfPrintType->setObjectName(QStringLiteral("tfPrintType"));
    m_btTileFill = new QComboBox(view);
    m_btTileFill->setObjectName(QStringLiteral("btTileFill"));
    m_btTileFill->addItem(kx::localized("PrintGeneral"));
    m_btTileFill->addItem(kx::localized("Tile"));
    m_btFitPage = new QCheckBox(kx::localized("PrintFitPage"), view);
    m_btFitPage->setObjectName(QStringLiteral("btFitPage"));
    m_tfScaleTitle = new QLabel(kx::localized("PrintScale"), view);
    m_tfScaleTitle->setObjectName(QStringLiteral("tfScaleTitle"));
    m_tfScale = new QLineEdit(view);
    m_tfScale->setObjectName(QStringLiteral("tfScale"));
    m_tfScale->setToolTip(kx::localized("PrintScaleTip"));
    m_tfDestinationPaperSize = new QLabel(view);
    m_tfDestinationPaperSize->setObjectName(QStringLiteral("tfDestinationPaperSize"));
    m_btPreview = new QPushButton(kx::localized("PrintPreview"), view);
    m_btPreview->setObjectName(QStringLiteral("btPreview"));
    grid->addWidget(m_tfPrintType, 0, 0);
    grid->addWidget(m_btTileFill, 0, 1);
    grid->addWidget(m_btFitPage, 1, 1);
    grid->addWidget(m_tfScaleTitle, 2, 0);
    grid->addWidget(m_tfScale, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("%"), view), 2, 2);
    grid->addWidget(m_tfDestinationPaperSize, 3, 0, 1, 3);
    grid->addWidget(m_btPreview, 4, 0, 1, 3, Qt::AlignLeft);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(3, 1);
    connect(m_btTileFill, &QComboBox::activated, this, [this] { printTypeChanged(); });
    connect(m_btFitPage, &QCheckBox::clicked, this, [this] { enableFitPage(); });
    connect(m_tfScale, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    connect(m_tfScale, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(); });
    connect(m_btPreview, &QPushButton::clicked, this, [this] {
        if (m_previewHandler)
            m_previewHandler();
    });
    // m_view is set before resetData, whose view() call would otherwise build the tab again,
    // without end.
    m_view = view;
    resetData();
}

QWidget* KXPrintViewController::view() {
    if (!m_view) {
        buildView();
        kx::controls::restyleFormControls(m_view);
    }
    return m_view;
}

QComboBox* KXPrintViewController::btTileFill() {
    // Builds the tab when needed, so each accessor answers a widget even before the tab is shown.
    view();
    return m_btTileFill;
}

QCheckBox* KXPrintViewController::btFitPage() {
    view();
    return m_btFitPage;
}

QLineEdit* KXPrintViewController::tfScale() {
    view();
    return m_tfScale;
}

QLabel* KXPrintViewController::tfPrintType() {
    view();
    return m_tfPrintType;
}

QLabel* KXPrintViewController::tfDestinationPaperSize() {
    view();
    return m_tfDestinationPaperSize;
}

QLabel* KXPrintViewController::tfScaleTitle() {
    view();
    return m_tfScaleTitle;
}

QPushButton* KXPrintViewController::btPreview() {
    view();
    return m_btPreview;
}

void KXPrintViewController::setRepresentedObject(KXPrintInfo* info) {
    m_info = info;
    resetData();
}

void KXPrintViewController::resetData() {
    view();
    m_tileEnabled = false;
    m_suitPage = false;
    m_generalEnable = true;
    m_btFitPage->setChecked(true);
    // The defaults are fit to page in the general mode: the field is read-only and the scale is
    // fitted.
    m_btTileFill->setCurrentIndex(General);
    syncEnabled();
    updateScale();
}

void KXPrintViewController::printTypeChanged() {
    m_tileEnabled = btTileFill()->currentIndex() == Tile;
    m_generalEnable = !m_tileEnabled;
    // Choosing Tile disables the fit box and makes the field the scale's source; going back to
    // general lets the fit box choose the source again.
    m_suitPage = m_tileEnabled || !m_btFitPage->isChecked();
    syncEnabled();
    updateScale();
}

void KXPrintViewController::enableFitPage() {
    // A checked fit box makes the scale fitted; unchecked, the field's number is used.
    m_suitPage = !btFitPage()->isChecked();
    syncEnabled();
    updateScale();
}

// The scale field only edits while the scale comes from it; a fitted page shows its scale there.
void KXPrintViewController::syncEnabled() {
    m_btFitPage->setEnabled(m_generalEnable);
    m_tfScale->setEnabled(m_suitPage);
}

void KXPrintViewController::updateScale() {
    view();
    // Without a represented object the shared print information takes the scale.
    KXPrintInfo& info = m_info ? *m_info : KXPrintInfo::sharedPrintInfo();
    double scale;
    if (m_suitPage) {
        // A typed 150 gives a factor of 1.5; text that reads as no number gives 0.
        scale = kx::controls::typedNumber(m_tfScale->text()).value_or(0) / 100;
    } else {
        scale = printFitScale(m_pageSize, info.imageableSize());
    }
    info.setScalingFactor(scale);
    m_scale = scale;
    showScale(scale * 100);
    // The paper's name is shown only while a printer exists; otherwise the label keeps its last
    // text.
    if (info.hasPrinter()) {
        const QPageSize paper = info.printer().device().pageLayout().pageSize();
        m_tfDestinationPaperSize->setText(kx::localized("PrintPaperSize").arg(paper.name()));
    }
    emit previewChanged();
}

void KXPrintViewController::controlTextDidChange() {
    scaleEdited();
}

void KXPrintViewController::controlTextDidEndEditing() {
    scaleEdited();
}

void KXPrintViewController::scaleEdited() {
    // Every keystroke and the end of editing pass through the percent rule, so typing 2000 shows
    // 1000 at once and the factor becomes 10.
    const double percent = printScalePercent(kx::controls::typedNumber(tfScale()->text()).value_or(0));
    showScale(percent);
    m_scale = percent / 100;
    // Only information set through setRepresentedObject gets the factor here; the shared one is
    // not reached from this path.
    if (m_info)
        m_info->setScalingFactor(m_scale);
    emit previewChanged();
}

void KXPrintViewController::showScale(double percent) {
    // A field that already reads as the scale keeps its text, so that typing "12," can go on to "12,5".
    if (kx::controls::typedNumber(m_tfScale->text()) != percent)
        m_tfScale->setText(kx::controls::shownNumber(percent, 0));
}
