#include "inspectors/background_editor_view_controller.h"

#include "controls/color_panel.h"
#include "controls/color_well.h"
#include "controls/control_accessibility.h"
#include "controls/slider_stepper.h"
#include "controls/control_style.h"
#include "controls/gradient_editor.h"
#include "controls/image_browser_view.h"
#include "controls/popup_view.h"
#include "controls/popup_window.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"
#include "images/file_utilities.h"
#include "images/image_cache.h"
#include "images/image_file_types.h"
#include "images/image_loading.h"
#include "inspectors/inspector_support.h"
#include "model/background.h"
#include "platform/foundation/desktop.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

using kx::localized;
using kx::inspectors::srgbColor;

namespace {

// The popover's inner margin on each side.
constexpr int kMargin = 8;
constexpr int kCustomSectionHeight = 180;
constexpr int kGradientSubViewHeight = 120;

QString& packFolderOverride() {
    static QString folder;
    return folder;
}

// The supported images of a list of files, sorted without regard to case.
QStringList sortedImages(QStringList files) {
    files.erase(std::remove_if(files.begin(), files.end(), [](const QString& f) { return !isSupportedImageFile(f); }),
                files.end());
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return files;
}

// An angle control row: slider, stepper and field.
struct AngleRow {
    QWidget* row;
    QSlider* slider;
    kx::controls::KXStepper* stepper;
    QLineEdit* field;
};

AngleRow makeAngleRow(QWidget* owner, QBoxLayout* into, const char* name) {
    // The row is a widget of its own, so that hiding it hides its title too.
    auto* parent = new QWidget(owner);
    parent->setObjectName(QStringLiteral("row%1").arg(QLatin1String(name)));
    auto* row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(localized("Angle"), parent);
    row->addWidget(title);
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QStringLiteral("sl%1").arg(QLatin1String(name)));
    slider->setRange(0, 359);
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("tf%1").arg(QLatin1String(name)));
    field->setFixedWidth(44);
    auto* stepper = new kx::controls::KXStepper(parent);
    stepper->setObjectName(QStringLiteral("st%1").arg(QLatin1String(name)));
    // One step past either end turns round: -1 reads as 359 and 360 as 0.
    stepper->setRange(-1, 360);
    stepper->setIncrement(1);
    stepper->setValueField(field);
    // The three controls read as the label; the slider, which runs turned against the angle, as the angle the
    // field shows.
    title->setBuddy(field);
    for (QWidget* control : {static_cast<QWidget*>(slider), static_cast<QWidget*>(field), static_cast<QWidget*>(stepper)})
        kx::controls::nameAfterLabel(control, title->text());
    kx::controls::pairSliderWithStepper(slider, stepper);
    row->addWidget(slider, 1);
    row->addWidget(field);
    row->addWidget(stepper);
    into->addWidget(parent);
    return {parent, slider, stepper, field};
}

}  // namespace

void KXBackgroundViewController::setPackFolder(const QString& folder) {
    packFolderOverride() = folder;
}

QStringList KXBackgroundViewController::backgroundImages(const QString& category) {
    QStringList images;
    const QString resources = kx::Bundle::main().resourcePath();
    if (!resources.isEmpty())
        images << sortedImages(filesInFolder(resources + QStringLiteral("/Background/") + category, QStringLiteral("*"),
                                             false));
    const QString boxes = packFolderOverride().isEmpty() ? boxesFolder() : packFolderOverride();
    if (!boxes.isEmpty()) {
        for (const QString& pack : subfoldersInFolder(boxes, false)) {
            const QString folder = pack + QStringLiteral("/Background/") + category;
            if (QFileInfo(folder).isDir())
                images << sortedImages(filesInFolder(folder, QStringLiteral("*"), true));
        }
    }
    return images;
}

KXBackgroundViewController::KXBackgroundViewController() = default;

KXBackgroundViewController::~KXBackgroundViewController() {
    QObject::disconnect(m_focusConnection);
    setHandingBack(false);
    m_delegate = nullptr;
    if (m_popupWindow)
        m_popupWindow->removeEventFilter(this);
    m_popupWindow.reset();
}

QWidget* KXBackgroundViewController::loadView() {
    // The popover's balloon, with its arrow pointing at the toolbar item.
    auto* view = new kx::controls::KXPopupView;
    view->setObjectName(QStringLiteral("BackgroundView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    m_scBackgroundType = new kx::controls::KXSegmentedControl(view);
    m_scBackgroundType->setObjectName(QStringLiteral("scBackgroundType"));
    m_scBackgroundType->setSegmentCount(3);
    m_scBackgroundType->setLabel(0, localized("BackgroundColor"));
    m_scBackgroundType->setLabel(1, localized("BackgroundImage"));
    m_scBackgroundType->setLabel(2, localized("BackgroundCustom"));
    m_scBackgroundType->setSelectedSegment(0);
    m_scBackgroundType->setAccessibleName(localized("Background Type"));
    header->addWidget(m_scBackgroundType, 1);
    column->addLayout(header);
    m_btApplyToAll = new QPushButton(localized("ApplyToAll"), view);
    m_btApplyToAll->setObjectName(QStringLiteral("btApplyToAll"));
    column->addWidget(m_btApplyToAll);

    // Colour section.
    m_colorView = new QWidget(view);
    m_colorView->setObjectName(QStringLiteral("colorView"));
    auto* colorColumn = new QVBoxLayout(m_colorView);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    colorColumn->setSpacing(4);
    m_pubColorType = new QComboBox(m_colorView);
    m_pubColorType->setFixedHeight(26);
    m_pubColorType->setObjectName(QStringLiteral("pubColorType"));
    // A pop-up reads as what it chooses, not as the choice it shows.
    m_pubColorType->setAccessibleName(localized(QStringLiteral("FillPopUpName")));
    m_pubColorType->addItems({localized("ColorSolid"), localized("ColorGradient"), localized("ColorAdvancedGradient")});
    colorColumn->addWidget(m_pubColorType);
    m_colorSubView = new QWidget(m_colorView);
    m_colorSubView->setObjectName(QStringLiteral("colorSubView"));
    auto* colorRows = new QVBoxLayout(m_colorSubView);
    colorRows->setContentsMargins(0, 0, 0, 0);
    colorRows->setSpacing(4);
    auto* wells = new QHBoxLayout;
    m_cwColor1 = new kx::controls::KXColorWell(m_colorSubView);
    m_cwColor1->setObjectName(QStringLiteral("cwColor1"));
    m_cwColor2 = new kx::controls::KXColorWell(m_colorSubView);
    m_cwColor2->setObjectName(QStringLiteral("cwColor2"));
    m_cwColor1->setAccessibleName(localized("FirstFillColorName"));
    m_cwColor2->setAccessibleName(localized("SecondFillColorName"));
    m_btColorSwap = new QPushButton(localized("Swap"), m_colorSubView);
    m_btColorSwap->setObjectName(QStringLiteral("btColorSwap"));
    for (kx::controls::KXColorWell* well : {m_cwColor1.data(), m_cwColor2.data()})
        well->setFixedSize(48, 26);
    m_btColorSwap->setFixedHeight(26);
    wells->addWidget(m_cwColor1);
    wells->addWidget(m_btColorSwap);
    wells->addWidget(m_cwColor2);
    wells->addStretch(1);
    colorRows->addLayout(wells);
    const AngleRow colorAngle = makeAngleRow(m_colorSubView, colorRows, "ColorAngle");
    m_slColorAngle = colorAngle.slider;
    m_stColorAngle = colorAngle.stepper;
    m_tfColorAngle = colorAngle.field;
    m_colorAngleRow = colorAngle.row;
    colorRows->addStretch(1);
    colorColumn->addWidget(m_colorSubView);
    m_gradientSubView = new QWidget(m_colorView);
    m_gradientSubView->setObjectName(QStringLiteral("gradientSubView"));
    m_gradientSubView->setFixedHeight(kGradientSubViewHeight);
    auto* gradientRows = new QVBoxLayout(m_gradientSubView);
    gradientRows->setContentsMargins(0, 0, 0, 0);
    m_adGradientView = new kx::controls::KXAdGradientView(m_gradientSubView);
    m_adGradientView->setObjectName(QStringLiteral("adGradientView"));
    m_adGradientView->setMinimumHeight(48);
    gradientRows->addWidget(m_adGradientView, 1);
    m_gradientStyle = new kx::controls::KXSegmentedControl(m_gradientSubView);
    m_gradientStyle->setObjectName(QStringLiteral("gradientStyle"));
    m_gradientStyle->setSegmentCount(2);
    m_gradientStyle->setLabel(0, localized("Linear"));
    m_gradientStyle->setLabel(1, localized("Radial"));
    m_gradientStyle->setSelectedSegment(0);
    m_gradientStyle->setAccessibleName(localized("Gradient Type"));
    gradientRows->addWidget(m_gradientStyle);
    const AngleRow gradientAngle = makeAngleRow(m_gradientSubView, gradientRows, "GradientColorAngle");
    m_slGradientColorAngle = gradientAngle.slider;
    m_stGradientColorAngle = gradientAngle.stepper;
    m_tfGradientColorAngle = gradientAngle.field;
    colorColumn->addWidget(m_gradientSubView);
    colorColumn->addStretch(1);
    column->addWidget(m_colorView);

    // Image section.
    m_imageView = new QWidget(view);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    auto* imageColumn = new QVBoxLayout(m_imageView);
    imageColumn->setContentsMargins(0, 0, 0, 0);
    m_pubImageType = new QComboBox(m_imageView);
    m_pubImageType->setObjectName(QStringLiteral("pubImageType"));
    // A pop-up reads as what it chooses, not as the choice it shows.
    m_pubImageType->setAccessibleName(localized(QStringLiteral("ImageFillPopUpName")));
    m_pubImageType->addItems({localized("Tile"), localized("Stretch")});
    // In the title style from the start: the section's height is measured from this menu's.
    kx::controls::applyDarkGreyTitle(m_pubImageType);
    imageColumn->addWidget(m_pubImageType);
    m_ibvBackground = new kx::ImageBrowserView(m_imageView);
    m_ibvBackground->setObjectName(QStringLiteral("ibvBackground"));
    m_ibvBackground->setAllowsEmptySelection(false);
    m_ibvBackground->setDragEnabled(false);
    m_ibvBackground->setZoomValue(0.15);
    m_ibvBackground->setTitlesShown(false);
    imageColumn->addWidget(m_ibvBackground, 1);
    m_slTileScale = new QSlider(Qt::Horizontal, m_imageView);
    m_slTileScale->setObjectName(QStringLiteral("slTileScale"));
    // The tile's scale in hundredths.
    m_slTileScale->setRange(25, 400);
    m_slTileScale->setAccessibleName(localized("TileScaleName"));
    imageColumn->addWidget(m_slTileScale);
    m_imageView->setFixedHeight(imageSectionHeight());
    column->addWidget(m_imageView);

    // Own image section.
    m_customImageView = new QWidget(view);
    m_customImageView->setObjectName(QStringLiteral("customImageView"));
    m_customImageView->setFixedHeight(kCustomSectionHeight);
    auto* customRow = new QHBoxLayout(m_customImageView);
    customRow->setContentsMargins(0, 0, 0, 0);
    m_ivCustomImage = new QLabel(m_customImageView);
    m_ivCustomImage->setObjectName(QStringLiteral("ivCustomImage"));
    m_ivCustomImage->setFixedSize(kPreviewSide, kPreviewSide);
    m_ivCustomImage->setAlignment(Qt::AlignCenter);
    m_ivCustomImage->setFrameShape(QFrame::StyledPanel);
    customRow->addWidget(m_ivCustomImage);
    auto* styles = new QVBoxLayout;
    m_mCustomFillStyle = new QButtonGroup(m_customImageView);
    const char* const rows[] = {"Tile", "Stretch", "Cover"};
    for (int row = 0; row < 3; ++row) {
        auto* radio = new QRadioButton(localized(rows[row]), m_customImageView);
        radio->setObjectName(QStringLiteral("customFill%1").arg(row));
        m_mCustomFillStyle->addButton(radio, row);
        styles->addWidget(radio);
    }
    m_btCustomSelecte = new QPushButton(localized("Select"), m_customImageView);
    m_btCustomSelecte->setObjectName(QStringLiteral("btCustomSelecte"));
    styles->addWidget(m_btCustomSelecte);
    customRow->addLayout(styles, 1);
    column->addWidget(m_customImageView);
    column->addStretch(1);
    return view;
}

void KXBackgroundViewController::viewDidLoad() {
    using kx::controls::KXSegmentedControl;
    QObject::connect(m_scBackgroundType, &KXSegmentedControl::activated, this, [this](int type) {
        backgroundTypeChanged(type);
        tellDelegate();
    });
    QObject::connect(m_pubColorType, &QComboBox::activated, this, [this](int kind) {
        fillStyleChange(kind);
        tellDelegate();
    });
    QObject::connect(m_gradientStyle, &KXSegmentedControl::activated, this, [this](int type) {
        gradientStyleChange(type);
        tellDelegate();
    });
    // Every way the person moves a slider counts: a drag, the wheel, the arrow keys and clicks in the track.
    // The editor's own updates block the sliders' signals.
    for (QSlider* slider : {m_slColorAngle.data(), m_slGradientColorAngle.data()})
        QObject::connect(slider, &QSlider::valueChanged, this, [this](int v) { colorAngleFromSlider(v); });
    for (kx::controls::KXStepper* stepper : {m_stColorAngle.data(), m_stGradientColorAngle.data()})
        QObject::connect(stepper, &kx::controls::KXStepper::activated, this,
                         [this, stepper] { colorAngleFromStepper(stepper->intValue()); });
    for (QLineEdit* field : {m_tfColorAngle.data(), m_tfGradientColorAngle.data()})
        QObject::connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { colorAngleTyped(text); });
    QObject::connect(m_cwColor1, &kx::controls::KXColorWell::colorChanged, this,
                     [this](const QColor& c) { color1Changed(c); });
    QObject::connect(m_cwColor2, &kx::controls::KXColorWell::colorChanged, this,
                     [this](const QColor& c) { color2Changed(c); });
    QObject::connect(m_btColorSwap, &QPushButton::clicked, this, [this] { swapColorAction(); });
    QObject::connect(m_btApplyToAll, &QPushButton::clicked, this, [this] { applyToAllCanvas(); });
    QObject::connect(m_pubImageType, &QComboBox::activated, this, [this](int category) { imageFillTypeChanged(category); });
    QObject::connect(m_ibvBackground, &kx::ImageBrowserView::selectionDidChange, this,
                     [this] { imageBrowserSelectionDidChange(); });
    QObject::connect(m_slTileScale, &QSlider::valueChanged, this, [this](int v) {
        if (m_observing)
            tileScaleChanged(v / 100.0);
    });
    QObject::connect(m_mCustomFillStyle, &QButtonGroup::idClicked, this, [this](int row) { customFillStyleChanged(row); });
    QObject::connect(m_btCustomSelecte, &QPushButton::clicked, this, [this] { chooseCustomImage(); });
    QObject::connect(m_adGradientView, &kx::controls::KXAdGradientView::gradientDidChange, this,
                     [this] { adGradientDidChange(); });

    m_pubImageType->setCurrentIndex(0);
    imageFillTypeChanged(0);
    showSection(0);
    showColorKind(0);
}

void KXBackgroundViewController::tellDelegate() {
    if (m_delegate)
        m_delegate->backgroundViewControllerDidChangeBackground(this);
}

// ---- popover ----

bool KXBackgroundViewController::isWindowVisible() const {
    return m_popupWindow && m_popupWindow->isVisible();
}

void KXBackgroundViewController::popupAtPosition(const QPoint& point, const std::shared_ptr<KXBackground>& background) {
    QWidget* content = view();
    if (!m_popupWindow) {
        m_popupWindow = std::make_unique<kx::controls::KXPopupWindow>();
        m_popupWindow->setObjectName(QStringLiteral("backgroundWindow"));
        m_popupWindow->setWindowTitle(kx::localized("Background"));
        m_popupWindow->setMovableByBackground(false);
        m_popupWindow->setKeepOpenWhenResigning([this] { return keepsPopoverFor(QApplication::activeWindow()); });
        m_popupWindow->setContentView(content);
        m_popupWindow->installEventFilter(this);
        // A balloon closed from inside it hands the focus back to the popover (see eventFilter).
        for (kx::controls::KXColorWell* well : {m_cwColor1.data(), m_cwColor2.data()}) {
            well->popupWindow()->installEventFilter(this);
            m_balloons.push_back(well->popupWindow());
        }
        m_focusConnection = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this,
                                             [this] { focusWindowChanged(); });
    }
    if (isWindowVisible()) {
        m_popupWindow->hide();
        return;
    }
    m_background = background;
    synchronousBackground();
    m_anchor = point;
    // A press on the popover's own button that took the focus from it has hidden it already: that click
    // closes the popover rather than opening it again.
    if (!m_popupWindow->toggleAt(QRect(point, QSize(0, 0)), kx::controls::PopoverEdge::Below))
        popupWindowDidHide();
}

void KXBackgroundViewController::hideWindow() {
    if (isWindowVisible())
        m_popupWindow->hide();
}

bool KXBackgroundViewController::eventFilter(QObject* watched, QEvent* event) {
    if (m_popupWindow && watched == m_popupWindow.get() && event->type() == QEvent::Hide)
        popupWindowDidHide();
    const QEvent::Type type = event->type();
    // A balloon closed while it still had the keys (a swatch taken): the person goes on in the
    // popover, however late the window manager hands the focus back and whichever windows (or none) it makes
    // active on the way. A balloon closed because another window took the focus hands nothing back.
    if (type == QEvent::Hide && isWindowVisible() &&
        std::find(m_balloons.begin(), m_balloons.end(), watched) != m_balloons.end()) {
        const auto* balloon = static_cast<const QWidget*>(watched);
        if (QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == balloon->windowHandle())
            setHandingBack(true);
    }
    // The focus is on its way back until the person acts again: the window manager may still make another
    // window active after it gave the popover the focus. A press or a key in the popover is the person going
    // on there; a press outside it or a key typed in another window is the person leaving it. Only the event's
    // type and position are looked at, never the watched object: this filter then sees every object's events
    // (see KXPopupWindow).
    if (m_handingBack && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress)) {
        const bool inPopover =
            type == QEvent::KeyPress
                ? QGuiApplication::focusWindow() == m_popupWindow->windowHandle()
                : m_popupWindow->geometry().contains(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        setHandingBack(false);
        if (!inPopover && isWindowVisible() && !m_popupWindow->isActiveWindow())
            m_popupWindow->hide();
    }
    return KXViewController::eventFilter(watched, event);
}

void KXBackgroundViewController::popupWindowDidHide() {
    setHandingBack(false);
    m_background.reset();
    for (kx::controls::KXColorWell* well : {m_cwColor1.data(), m_cwColor2.data()}) {
        if (well)
            well->hideColorPicker();
    }
    // The colour dialog serving one of the popover's wells or stops goes with the popover: left open, it
    // would edit nothing the person can see.
    kx::controls::KXColorPanel& panel = kx::controls::KXColorPanel::shared();
    auto* target = qobject_cast<QWidget*>(panel.target());
    if (target && view() && view()->isAncestorOf(target)) {
        if (qobject_cast<kx::controls::KXColorWell*>(target))
            panel.setColorWellTarget(nullptr);
        else
            panel.setTarget(nullptr, {});
        if (m_adGradientView)
            m_adGradientView->deselectedAllColorWell();
        panel.close();
    }
}

bool KXBackgroundViewController::keepsPopoverFor(const QWidget* window) {
    // A balloon up or on its way to the focus keeps the popover whatever the window manager reports active
    // meanwhile (on a busy machine no window is, for a while, as the balloon opens).
    for (const kx::controls::KXColorWell* well : {m_cwColor1.data(), m_cwColor2.data()}) {
        if (well && well->popupWindowIsVisible())
            return true;
    }
    if (m_handingBack || !window)
        return m_handingBack;
    kx::controls::KXColorPanel& panel = kx::controls::KXColorPanel::shared();
    const auto* target = qobject_cast<const QWidget*>(panel.target());
    return panel.isVisible() && window == static_cast<const QWidget*>(panel.dialog()) && target &&
           view()->isAncestorOf(target);
}

void KXBackgroundViewController::focusWindowChanged() {
    // The popover hides itself when it loses the focus; when the focus went on from a balloon or the colour
    // dialog it stayed for, the popover hides once the focus reaches any other window. While the focus is on
    // its way back from a balloon, the popover asks for it again after each window the window manager made
    // active instead.
    if (!isWindowVisible() || m_popupWindow->isActiveWindow())
        return;
    if (m_handingBack)
        askForFocusBack();
    else if (!keepsPopoverFor(QApplication::activeWindow()))
        m_popupWindow->hide();
}

void KXBackgroundViewController::setHandingBack(bool handingBack) {
    if (handingBack == m_handingBack)
        return;
    m_handingBack = handingBack;
    // The application's presses and keys are watched only while the focus is on its way back.
    if (handingBack) {
        qApp->installEventFilter(this);
        askForFocusBack();
    } else {
        qApp->removeEventFilter(this);
    }
}

void KXBackgroundViewController::askForFocusBack() {
    // Once the event that closed the balloon is over, which may give the keys to a well of the popover itself.
    QTimer::singleShot(0, this, [this] {
        if (m_handingBack && isWindowVisible() && !m_popupWindow->isActiveWindow())
            m_popupWindow->activateWindow();
    });
}

int KXBackgroundViewController::imageListWidth() const {
    const int scrollBar = m_ibvBackground->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_ibvBackground);
    return kImageColumns * m_ibvBackground->cellSize().width() + scrollBar + 2 * m_ibvBackground->frameWidth();
}

int KXBackgroundViewController::imageSectionHeight() const {
    const int spacing = std::max(0, m_imageView->layout()->spacing());
    return m_pubImageType->sizeHint().height() + kImageRows * m_ibvBackground->cellSize().height() +
           2 * m_ibvBackground->frameWidth() + m_slTileScale->sizeHint().height() + 2 * spacing;
}

int KXBackgroundViewController::popoverWidth(int type) {
    // The image list sets the width: every other section is narrower by the same step, and never narrower
    // than what its controls ask for.
    const int image = imageListWidth() + 2 * kMargin;
    if (type == 1)
        return image;
    return std::max(image - kImageSectionExtraWidth, view()->minimumSizeHint().width());
}

int KXBackgroundViewController::sectionHeight(int type) const {
    switch (type) {
    case 1: return imageSectionHeight();
    case 2: return kCustomSectionHeight;
    default: {
        const int kind = m_colorKind;
        const int rows = kind == 0 ? kSolidRowHeight : kind == 1 ? kGradientRowHeight : kGradientSubViewHeight;
        return kColorSectionExtra + rows;
    }
    }
}

void KXBackgroundViewController::changeWindowSize(int dw, int dh) {
    QWidget* content = view();
    if (!content || (dw == 0 && dh == 0))
        return;
    content->setFixedSize(content->width() + dw, content->height() + dh);
    if (m_popupWindow) {
        // The top edge and the horizontal centre stay where they are.
        const QRect frame = m_popupWindow->geometry();
        if (QLayout* layout = m_popupWindow->layout())
            layout->activate();
        if (m_popupWindow->isVisible()) {
            // Placed again under the same anchor, which keeps the top edge and the centre, and gives the
            // balloon its outline at the new size.
            m_popupWindow->popupAt(QRect(m_anchor, QSize(0, 0)), kx::controls::PopoverEdge::Below);
        } else {
            m_popupWindow->setGeometry(frame.x() - dw / 2, frame.y(), frame.width() + dw, frame.height() + dh);
        }
    }
}

void KXBackgroundViewController::showSection(int type) {
    QWidget* content = view();
    const int before = m_shownSection;
    const int oldHeight = content->isVisible() || content->height() > 0 ? sectionHeight(before) : 0;
    m_shownSection = type;
    m_colorView->setVisible(type == 0);
    m_imageView->setVisible(type == 1);
    m_customImageView->setVisible(type == 2);
    if (type == 1)
        m_ibvBackground->show();
    m_colorView->setFixedHeight(sectionHeight(0));
    if (content->minimumWidth() == 0) {
        // First layout: the popover's size for the section shown, as tall as its rows ask (the sections have
        // fixed heights, so later changes go by their differences).
        content->layout()->activate();
        content->setFixedSize(popoverWidth(type), content->minimumSizeHint().height());
        return;
    }
    const int dw = (type == 1) == (before == 1) ? 0 : (type == 1 ? kImageSectionExtraWidth : -kImageSectionExtraWidth);
    changeWindowSize(dw, sectionHeight(type) - oldHeight);
}

void KXBackgroundViewController::showColorKind(int kind) {
    const int before = sectionHeight(0);
    m_colorKind = kind;
    m_pubColorType->setCurrentIndex(kind);
    m_colorSubView->setVisible(kind != 2);
    m_gradientSubView->setVisible(kind == 2);
    const bool two = kind == 1;
    for (QWidget* w : {static_cast<QWidget*>(m_cwColor2), static_cast<QWidget*>(m_btColorSwap),
                       static_cast<QWidget*>(m_colorAngleRow)})
        w->setVisible(two);
    m_colorSubView->setFixedHeight(kind == 0 ? kSolidRowHeight : kGradientRowHeight);
    const bool linear = m_gradientStyle->selectedSegment() != 1;
    for (QWidget* w : {static_cast<QWidget*>(m_slGradientColorAngle), static_cast<QWidget*>(m_stGradientColorAngle),
                       static_cast<QWidget*>(m_tfGradientColorAngle)})
        w->setEnabled(linear);
    m_colorView->setFixedHeight(sectionHeight(0));
    if (m_shownSection == 0 && view()->minimumWidth() > 0)
        changeWindowSize(0, sectionHeight(0) - before);
}
