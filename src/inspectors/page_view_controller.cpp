/*
 * Builds and runs the page setup tab declared in the header. loadView makes the scrolling column
 * of controls, and viewDidLoad fills them and starts listening for custom size changes. The
 * document window's setters (setPageSize, setClipMargin, setMarginTop) then refresh the controls.
 * The tab's own copy of the page (m_pageSize) gives the unit and resolution that every conversion
 * uses, and m_margins holds the margins in pixels as last written back. Control actions change at
 * most that copy and report to the delegate. updateUI rebuilds the size menu from the catalogue,
 * and synchronousPageSize and pageSizePredefinesChange add or remove its trailing "Other" entry.
 */
#include "inspectors/page_view_controller.h"

#include "controls/on_off_button.h"
#include "controls/control_accessibility.h"
#include "controls/stepper.h"
#include "inspectors/custom_size_controller.h"
#include "controls/typed_number.h"
#include "inspectors/inspector_support.h"
#include "inspectors/page_units.h"
#include "inspectors/size_menu_button.h"
#include "model/page_size.h"
#include "model/page_size_manager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace kx::inspectors;
using kx::localized;

KXPageViewController::KXPageViewController(KXPageSizeManager* catalogue)
    : m_catalogue(catalogue ? catalogue : &KXPageSizeManager::pageSizeManager()) {}

KXPageViewController::~KXPageViewController() = default;

// ---- unit arithmetic ----

QString KXPageViewController::sizeTip(const KXSize& size) {
    // The size is read in its own unit, so the tip follows the page's unit rather than pixels.
    const kx::Size s = size.sizeWithUnit(size.unit());
    return sizeText(s.width, s.height, size.unit());
}

QString KXPageViewController::marginText(double value, std::int64_t unit) {
    return lengthText(value, unit);
}

// The stepper's step per click: whole pixels, hundredths of an inch, and 0.3 for both millimetres
// and centimetres.
double KXPageViewController::marginIncrement(std::int64_t unit) {
    switch (unit) {
    case KXSizeUnitPixel: return 1;
    case KXSizeUnitInch: return 0.01;
    default: return 0.3;
    }
}

// One inch of page is dpi pixels, converted to the unit. At 300 dpi that is 300 px, 25.4 mm or
// 2.54 cm; with a non-positive dpi, 72 pixels stand in.
double KXPageViewController::inchInUnit(std::int64_t unit, double dpi) {
    return pixelsToUnit(conversionDpi(dpi), unit, dpi);
}

// With no page yet, pixels are assumed, matching dpi()'s 72 fallback.
std::int64_t KXPageViewController::unit() const {
    return m_pageSize ? m_pageSize->unit() : KXSizeUnitPixel;
}

double KXPageViewController::dpi() const {
    // With no page, or a non-positive page resolution, the tab converts at 72 dpi.
    return m_pageSize && m_pageSize->dpi() > 0 ? double(m_pageSize->dpi()) : 72.0;
}

// ---- the view ----

QWidget* KXPageViewController::loadView() {
    // The tab scrolls when the window is too low for it, so that its controls keep their own heights.
    auto* scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("PageView"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("pageSetup"));
    scroller->setWidget(view);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto* title = new kx::controls::KXOnOffButton(view);
    title->setObjectName(QStringLiteral("btTitle"));
    title->setFixedHeight(24);
    title->awakeFromInterfaceFile();
    title->setHasBackground(true);
    title->setState(true);
    title->setSelectable(false);
    title->setTitle(localized("PageSetup"));
    kx::controls::setButtonReading(title, kx::controls::ButtonReading::Heading);
    column->addWidget(title);

    m_pubPredefine = new KXSizeMenuButton(view);
    m_pubPredefine->setObjectName(QStringLiteral("pubPredefine"));
    // A pop-up reads as what it chooses, not as the choice it shows.
    m_pubPredefine->setAccessibleName(localized(QStringLiteral("PageSizePopUpName")));
    column->addWidget(m_pubPredefine);
    m_tfSizeTip = new QLabel(view);
    m_tfSizeTip->setObjectName(QStringLiteral("tfSizeTip"));
    column->addWidget(m_tfSizeTip);

    // The two orientations one under the other: side by side, in the title style, they are wider than the
    // tab once its scroll bar shows.
    auto* orientation = new QWidget(view);
    auto* row = new QVBoxLayout(orientation);
    row->setContentsMargins(0, 0, 0, 0);
    // Button ids are the orientation columns that orientationChanged reads: 0 landscape, 1
    // portrait.
    m_mOrientation = new QButtonGroup(view);
    auto* landscape = new QRadioButton(localized("Landscape"), orientation);
    landscape->setObjectName(QStringLiteral("landscape"));
    auto* portrait = new QRadioButton(localized("Portrait"), orientation);
    portrait->setObjectName(QStringLiteral("portrait"));
    m_mOrientation->addButton(landscape, 0);
    m_mOrientation->addButton(portrait, 1);
    row->addWidget(landscape);
    row->addWidget(portrait);
    column->addWidget(orientation);

    m_btClipPage = new QCheckBox(localized("ClipToMargin"), view);
    m_btClipPage->setObjectName(QStringLiteral("btClipPage"));
    column->addWidget(m_btClipPage);

    auto* margins = new QWidget(view);
    auto* grid = new QGridLayout(margins);
    grid->setContentsMargins(0, 0, 0, 0);
    static const char* const kLabels[] = {"MarginTop", "MarginBottom", "MarginLeft", "MarginRight"};
    static const char* const kFieldNames[] = {"tfTopMargin", "tfBottomMargin", "tfLeftMargin", "tfRightMargin"};
    static const char* const kStepperNames[] = {"stTopMargin", "stBottomMargin", "stLeftMargin", "stRightMargin"};
    for (int side = 0; side < 4; ++side) {
        auto* title = new QLabel(localized(kLabels[side]), margins);
        grid->addWidget(title, side, 0);
        auto* field = new QLineEdit(margins);
        field->setObjectName(QString::fromLatin1(kFieldNames[side]));
        auto* stepper = new kx::controls::KXStepper(margins);
        stepper->setObjectName(QString::fromLatin1(kStepperNames[side]));
        // The field and the stepper read as the side's label.
        title->setBuddy(field);
        kx::controls::nameAfterLabel(field, title->text());
        kx::controls::nameAfterLabel(stepper, title->text());
        // The clamp of pageMarginChange bounds the value; the stepper itself only keeps it above zero.
        stepper->setRange(0, 1e9);
        stepper->setValueField(field);
        grid->addWidget(field, side, 1);
        grid->addWidget(stepper, side, 2);
        m_fields[side] = field;
        m_steppers[side] = stepper;
        // The loop index doubles as the margin side, so the label, name and stepper arrays keep
        // the enum's top, bottom, left, right order.
        const auto margin = KXMarginSide(side);
        QObject::connect(stepper, &kx::controls::KXStepper::activated, this,
                         [this, margin, stepper] { pageMarginChange(margin, stepper->value()); });
        QObject::connect(field, &QLineEdit::editingFinished, this, [this, margin, field] {
            // The field still showing the margin (the focus only passed through it, by Tab or a click)
            // leaves the page as it is: the shown text may be rounded, and the page has no change to record.
            if (field->text() == marginText(m_steppers[margin]->value(), unit()))
                return;
            // The number at the start of the field; no number keeps the stepper's value.
            const std::optional<double> typed = kx::controls::typedNumber(field->text());
            pageMarginChange(margin, typed.value_or(m_steppers[margin]->value()));
        });
    }
    column->addWidget(margins);
    column->addStretch(1);

    // QComboBox::activated fires only on a user's choice, so selectMenuIndex and the menu rebuilds
    // don't re-enter pageSizePredefinesChange.
    QObject::connect(m_pubPredefine, &QComboBox::activated, this, [this](int index) { pageSizePredefinesChange(index); });
    QObject::connect(m_mOrientation, &QButtonGroup::idClicked, this, [this](int id) { orientationChanged(id); });
    QObject::connect(m_btClipPage, &QCheckBox::clicked, this, [this](bool on) { enableClipPageChange(on); });
    return scroller;
}

void KXPageViewController::viewDidLoad() {
    // With no page yet, portrait is checked.
    m_mOrientation->button(m_pageSize && m_pageSize->isLandscape() ? 0 : 1)->setChecked(true);
    for (int side = 0; side < 4; ++side) {
        // The fields first show zero in the unit; updatePageSizeUnit below replaces that with the
        // kept margins and the size tip.
        m_steppers[side]->setIncrement(marginIncrement(unit()));
        m_fields[side]->setText(marginText(0, unit()));
    }
    updatePageSizeUnit();
    updateUI();
    // The token stays in m_customObserver; customSizeChanged tells its own posts from others' by
    // the sender.
    m_customObserver = kx::NotificationCenter::defaultCenter().addObserver(
        KXCustomSizeChanged, nullptr, [this](const kx::Notification& n) { customSizeChanged(n); });
}

void KXPageViewController::updateUI() {
    if (!m_pubPredefine)
        return;
    // Checked before the clear: a page whose size fits no entry keeps its "Other" entry, and its
    // separator, at the end of the rebuilt menu.
    const bool other = !m_otherSizeName.isNull() && m_pubPredefine->count() > 0 &&
                       m_pubPredefine->itemText(m_pubPredefine->count() - 1) == m_otherSizeName;
    m_pubPredefine->clear();
    for (const QString& name : m_catalogue->predefineSizeDescriptions())
        m_pubPredefine->addItem(sizeNameText(name));
    // The custom block and its separator appear only when the catalogue has custom sizes. That
    // changes which indexes are separators in pageSizePredefinesChange.
    if (m_catalogue->customSizeCount() > 0) {
        m_pubPredefine->insertSeparator(m_pubPredefine->count());
        m_pubPredefine->addItems(m_catalogue->customSizeDescriptions());
    }
    m_pubPredefine->insertSeparator(m_pubPredefine->count());
    m_pubPredefine->addItem(localized("ManageSizes"));
    if (other) {
        m_pubPredefine->insertSeparator(m_pubPredefine->count());
        m_pubPredefine->addItem(m_otherSizeName);
    }
}

void KXPageViewController::selectMenuIndex(int index) {
    if (m_pubPredefine && index >= 0 && index < m_pubPredefine->count())
        m_pubPredefine->setCurrentIndex(index);
}

void KXPageViewController::setPageSize(const KXSize* size) {
    // The same pixels in another unit are shown again, in that unit.
    if (!size || (m_pageSize && m_pageSize->isEqualToPagesize(size, false) && m_pageSize->unit() == size->unit()))
        return;
    // The tab keeps its own copy, so orientationChanged can flip it without touching the caller's
    // size.
    m_pageSize = size->copy();
    synchronousPageSize();
}

void KXPageViewController::synchronousPageSize() {
    // Without a loaded view there are no controls to sync; the copy is kept and shown once the
    // view exists.
    if (!m_pageSize || !view())
        return;
    const std::int64_t index = m_catalogue->indexOfsize(m_pageSize.get(), true);
    // A size in no menu entry selects an "Other" entry, which is appended after a separator only
    // if the menu doesn't already end with one.
    if (index == KXSizeNotFound) {
        if (m_otherSizeName.isNull())
            m_otherSizeName = localized("Other");
        const int last = m_pubPredefine->count() - 1;
        if (last < 0 || m_pubPredefine->itemText(last).compare(m_otherSizeName, Qt::CaseInsensitive) != 0) {
            m_pubPredefine->insertSeparator(m_pubPredefine->count());
            m_pubPredefine->addItem(m_otherSizeName);
        }
        selectMenuIndex(m_pubPredefine->count() - 1);
    } else {
        selectMenuIndex(int(index));
        const int last = m_pubPredefine->count() - 1;
        // A matching size drops any trailing "Other" entry together with its separator, which sits
        // just above it.
        if (!m_otherSizeName.isNull() && last >= 1 &&
            m_pubPredefine->itemText(last).toLower() == m_otherSizeName.toLower()) {
            m_pubPredefine->removeItem(last);
            m_pubPredefine->removeItem(last - 1);
        }
    }
    m_mOrientation->button(m_pageSize->isLandscape() ? 0 : 1)->setChecked(true);
    updatePageSizeUnit();
}

void KXPageViewController::updatePageSizeUnit() {
    if (!m_tfSizeTip)
        return;
    m_tfSizeTip->setText(m_pageSize ? sizeTip(*m_pageSize) : QString());
    for (int side = 0; side < 4; ++side) {
        // m_margins are pixels. For example, 72 px at 72 dpi shows as 25.40 mm, or as 1.00 in with
        // a 0.01 step.
        const double value = pixelsToUnit(m_margins[side], unit(), dpi());
        m_fields[side]->setText(marginText(value, unit()));
        m_steppers[side]->setValue(value);
        m_steppers[side]->setIncrement(marginIncrement(unit()));
    }
}

void KXPageViewController::setClipMargin(bool clip) {
    if (view())
        m_btClipPage->setChecked(clip);
}

bool KXPageViewController::clipMargin() const {
    return m_btClipPage && m_btClipPage->isChecked();
}

void KXPageViewController::setMarginTop(double top, double bottom, double left, double right) {
    view();
    m_margins = {top, bottom, left, right};
    // Before the controls exist only the pixel values are kept; updatePageSizeUnit shows them once
    // the view loads.
    if (!m_fields[0])
        return;
    for (int side = 0; side < 4; ++side) {
        const double value = pixelsToUnit(m_margins[side], unit(), dpi());
        m_fields[side]->setText(marginText(value, unit()));
        m_steppers[side]->setValue(value);
    }
}

// ---- actions ----

void KXPageViewController::pageSizePredefinesChange(int index) {
    if (!view())
        return;
    // Leaving "Other" for any other entry removes it and its separator and forgets the name, so
    // updateUI won't restore it.
    const int last = m_pubPredefine->count() - 1;
    if (index != last && !m_otherSizeName.isNull() && m_pubPredefine->itemText(last) == m_otherSizeName) {
        m_pubPredefine->removeItem(last);
        m_pubPredefine->removeItem(last - 1);
        m_otherSizeName = QString();
    }
    // Menu layout with P predefined and C custom sizes: sizes 0..P-1 and a separator at P. Custom
    // sizes, when present, take P+1..P+C with a separator at P+C+1. For example, P = 10 and C = 3
    // put separators at 10 and 14 and "Manage Sizes" at 15.
    const std::int64_t predefined = m_catalogue->predefineSizeCount();
    const std::int64_t custom = m_catalogue->customSizeCount();
    if (index == predefined || (custom > 0 && index == predefined + custom + 1)) {
        // A separator: the page's own entry stays selected.
        synchronousPageSize();
        return;
    }
    // An index the catalogue has no size for, such as "Manage Sizes" or "Other", runs the custom
    // size sheet instead.
    if (const std::shared_ptr<KXSize> size = m_catalogue->sizeAtIndex(index)) {
        selectSize(*size);
    } else {
        KXCustomController* sheet = customWC();
        sheet->runModal(view()->window());
        // Posted with this tab as sender, so customSizeChanged only refreshes the texts here,
        // while other tabs resync their menus.
        kx::NotificationCenter::defaultCenter().post(KXCustomSizeChanged, this);
        if (const std::shared_ptr<KXSize> chosen = sheet->selectedItem()) {
            // Custom sizes sit after the separator at P, so custom entry 2 with P = 10 is menu
            // index 13.
            const std::int64_t at = m_catalogue->indexOfCustomSize(chosen.get());
            selectSize(*chosen->copy());
            if (at != KXSizeNotFound)
                selectMenuIndex(int(predefined + at + 1));
        } else if (m_pageSize) {
            // With nothing chosen in the sheet, the menu goes back to the page's own entry, or to
            // "Other" when the catalogue has none.
            const std::int64_t kept = m_catalogue->indexOfsize(m_pageSize.get(), false);
            if (kept != KXSizeNotFound)
                selectMenuIndex(int(kept));
            else
                synchronousPageSize();
        }
    }
    updatePageSizeUnit();
}

void KXPageViewController::selectSize(const KXSize& size) {
    m_pageSize = size.copy();
    const kx::Size s = m_pageSize->sizeWithUnit(m_pageSize->unit());
    // A square page counts as portrait; only width greater than height checks landscape.
    m_mOrientation->button(s.width > s.height ? 0 : 1)->setChecked(true);
    if (m_delegate)
        m_delegate->pageViewControllerDidChangeSize(*m_pageSize);
}

void KXPageViewController::orientationChanged(int column) {
    if (!m_pageSize)
        return;
    // Only the kept copy and the tip change here; the delegate applies the new orientation and
    // writes the page back.
    m_pageSize->setLandscape(column == 0);
    if (m_tfSizeTip)
        m_tfSizeTip->setText(sizeTip(*m_pageSize));
    if (m_delegate)
        m_delegate->pageViewControllerDidChangeSize(*m_pageSize);
}

void KXPageViewController::enableClipPageChange(bool on) {
    if (m_delegate)
        m_delegate->pageViewControllerDidChangeClipMargin(on);
}

void KXPageViewController::pageMarginChange(KXMarginSide side, double value) {
    if (!view() || !m_pageSize)
        return;
    // Worked case at 72 dpi in millimetres on a 210 x 297 page: the reserve is 25.4. With the
    // bottom stepper at 20, the top is bounded by 297 - 20 - 25.4 = 251.6, so a typed 300 becomes
    // 251.6.
    const kx::Size s = m_pageSize->sizeWithUnit(unit());
    const double reserve = inchInUnit(unit(), dpi());
    const bool vertical = side == KXMarginTop || side == KXMarginBottom;
    const KXMarginSide opposite = vertical ? (side == KXMarginTop ? KXMarginBottom : KXMarginTop)
                                           : (side == KXMarginLeft ? KXMarginRight : KXMarginLeft);
    const double extent = vertical ? s.height : s.width;
    // On a page smaller than the opposite margin and an inch together the bound is zero, never below.
    const double upper = std::max(0.0, extent - m_steppers[opposite]->value() - reserve);
    // A value that isn't finite (NaN or infinite) sets the margin to zero instead of reaching the
    // clamp.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, upper) : 0.0;
    m_steppers[side]->setValue(clamped);
    m_fields[side]->setText(marginText(clamped, unit()));
    // All four steppers are reported, not just the edited side, because the delegate takes the
    // margins as one set.
    updateMarginPageWithUnitType();
}

void KXPageViewController::updateMarginPageWithUnitType() {
    std::array<double, 4> pixels{};
    for (int side = 0; side < 4; ++side)
        pixels[side] = unitToPixels(m_steppers[side]->value(), unit(), dpi());
    if (m_delegate)
        m_delegate->pageViewControllerDidChangeMarginTop(pixels[0], pixels[1], pixels[2], pixels[3]);
}

// ---- the custom size sheet ----

KXCustomController* KXPageViewController::customWC() {
    // Made on first use with the same catalogue as the menu and kept for the tab's lifetime, so
    // the sheet's selection can be read after runModal.
    if (!m_customWC)
        m_customWC = std::make_unique<KXCustomController>(m_catalogue);
    return m_customWC.get();
}

void KXPageViewController::customSizeChanged(const kx::Notification& notification) {
    // The menu is rebuilt first, since the catalogue's custom sizes may have changed.
    updateUI();
    if (notification.sender == static_cast<const void*>(this)) {
        updatePageSizeUnit();
    } else {
        // Another sender's change may have put the page's size into, or out of, the catalogue, so
        // "Other" is forgotten and the menu entry is found again.
        m_otherSizeName = QString();
        synchronousPageSize();
    }
}
