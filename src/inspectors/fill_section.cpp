/*
 * Edits a graph's background fill through a fill-type pop-up and four panels (colour and gradient,
 * advanced gradient, image, pattern), showing at most one of them beneath the pop-up.
 * updateFillUIWithGraph copies the background into the controls with m_updatingUI set, so the
 * controls' signals do not write it back. Each handler then writes one property to the background
 * from fill() and asks the graph to redraw. updateFillView picks the panel, resizes the section
 * and emits heightChanged. The slider, stepper and field of the two angle rows all go through
 * setAngle, which keeps both rows in step.
 */
#include "inspectors/fill_section.h"

#include "controls/color_well.h"
#include "controls/gradient_editor.h"
#include "controls/image_browser_view.h"
#include "controls/popup_window.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"
#include "controls/thumbnail_maker.h"
#include "images/image_file_types.h"
#include "inspectors/inspector_support.h"
#include "inspectors/style_values.h"
#include "model/background.h"
#include "model/canvas.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/undo_manager.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

using namespace kx::inspectors;
using kx::localized;
using kx::controls::KXAdGradientView;
using kx::controls::KXColorWell;
using kx::controls::KXSegmentedControl;
using kx::controls::KXStepper;

namespace {
constexpr int kFillPanelWidth = kSectionWidth;

// Panels start hidden. The height given here is what updateFillView uses to size the whole
// section.
QWidget* makePanel(QWidget* parent, const char* name, int height) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->resize(kFillPanelWidth, height);
    panel->hide();
    return panel;
}
}  // namespace

void showPatternOnButton(QPushButton& button, const QString& path) {
    kx::ImageBrowserItem item;
    item.path = path;
    const QSize box = button.iconSize();
    // Asks for twice the larger icon side in device pixels, rounded up. For example, a 56×52 icon
    // at ratio 2 gives ceil(2 × 56 × 2) = 224.
    const int side = int(std::ceil(2 * std::max(box.width(), box.height()) * button.devicePixelRatioF()));
    const kx::Image image = path.isEmpty() ? kx::Image() : kx::makeThumbnail(item, side);
    // An empty path, or a thumbnail that fails, clears the icon.
    button.setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image.qimage())));
}

QString fillImageNameFilter() {
    QStringList extensions;
    // Lists Qt's readable formats in lower case, then adds the formats decoded elsewhere.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        extensions << QString::fromLatin1(format).toLower();
    // What our loaders decode or rasterise themselves.
    extensions << QStringLiteral("pdf") << QStringLiteral("eps") << QStringLiteral("svg") << QStringLiteral("ai")
               << QStringLiteral("jpng");
    extensions.removeDuplicates();
    std::sort(extensions.begin(), extensions.end());
    QStringList patterns;
    // Each extension appears in both cases, for example "*.png *.PNG", under the localized
    // "Images" label.
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return QStringLiteral("%1 (%2)").arg(localized("Images"), patterns.join(QLatin1Char(' ')));
}

QStringList patternImagePaths() {
    const QString folder = kx::Bundle::main().resourcePath() + QStringLiteral("/Pattern");
    return imageFilesInDirectory(folder, false);
}

void PatternChooser::select(const QStringList& patterns, const QString& path) const {
    if (!browser)
        return;
    // A path not in the list, including an empty one, selects the first pattern.
    const int item = std::max(0, int(patterns.indexOf(path)));
    browser->selectItem(item);
    browser->scrollToItem(item);
}

PatternChooser makePatternChooser(QWidget* owner, const QStringList& patterns, double zoom) {
    PatternChooser chooser;
    chooser.window = new kx::controls::KXPopupWindow(owner);
    chooser.window->setMovableByBackground(false);
    chooser.window->setWindowTitle(kx::localized("Pattern Image Fill"));
    chooser.browser = new kx::ImageBrowserView;
    chooser.browser->setObjectName(QStringLiteral("ibvPattern"));
    chooser.browser->setFixedSize(260, 200);
    chooser.browser->setZoomValue(zoom);
    std::vector<kx::ImageBrowserItem> items;
    for (const QString& path : patterns) {
        kx::ImageBrowserItem item;
        // The path serves as both identity and source, and the title drops only the last suffix:
        // "a.b.png" shows as "a.b".
        item.uid = path;
        item.path = path;
        item.title = QFileInfo(path).completeBaseName();
        items.push_back(item);
    }
    chooser.browser->setItems(std::move(items));
    chooser.browser->setAllowsEmptySelection(false);
    // The shipped patterns are not dragged out anywhere.
    chooser.browser->setDragEnabled(false);
    // The arrows choose as they move; Return, Enter or Space closes the chooser on the pattern they are on.
    chooser.browser->selectCurrentOnKeys([window = chooser.window] { window->hide(); });
    chooser.window->setContentView(chooser.browser);
    return chooser;
}

GradientStops gradientStopsOf(const KXAdGradientView& editor) {
    GradientStops stops;
    for (const QColor& c : editor.colorArray())
        stops.colors.push_back(srgbColor(c));
    stops.locations = editor.colorLocations();
    // The location list is padded with 0.0, or cut, to kMaxGradientStops entries. The colour list
    // keeps its own length.
    stops.locations.resize(kx::controls::kMaxGradientStops, 0.0);
    return stops;
}

KXFillSection::KXFillSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fillView"));
    m_pubFillType = new QComboBox(this);
    m_pubFillType->setObjectName(QStringLiteral("pubFillType"));
    // A pop-up reads as what it chooses, not as the choice it shows.
    m_pubFillType->setAccessibleName(localized(QStringLiteral("FillPopUpName")));
    // fillTypeChanged reads the chosen index against FillNone through FillPattern, so this order
    // must match those values.
    for (const char* title : {"No Fill", "Solid Fill", "Gradient Fill", "Advanced Gradient Fill", "Image Fill",
                              "Pattern Image Fill"})
        m_pubFillType->addItem(localized(title));
    m_pubFillType->setGeometry(8, 8, kFillPanelWidth - 16, 26);
    connect(m_pubFillType, &QComboBox::activated, this, &KXFillSection::fillTypeChanged);
    // Read once. patternSelected and the chooser both address patterns by their index in this
    // list.
    m_patterns = patternImagePaths();
    m_colorFillView = buildColorPanel();
    m_adGradientView = buildAdGradientPanel();
    m_imageFillView = buildImagePanel();
    m_patternView = buildPatternPanel();
    // Starts at the height of a section with no panel; updateFillView sets the real height.
    resize(kFillPanelWidth, kSectionOffHeight);
}

KXFillSection::~KXFillSection() = default;

KXBackground* KXFillSection::fill() const {
    // Null until a graph is set, or when the graph has no background. Every handler checks this
    // before writing.
    return m_graph ? m_graph->background() : nullptr;
}

QWidget* KXFillSection::buildColorPanel() {
    QWidget* panel = makePanel(this, "colorFillView", 78);
    m_cwFillColor1 = new KXColorWell(panel);
    m_cwFillColor1->setGeometry(kValueRowControlX, 12, 52, 20);
    m_cwFillColor2 = new KXColorWell(panel);
    m_cwFillColor2->setGeometry(144, 12, 52, 20);
    m_btColorSwap = new QPushButton(QStringLiteral("⇄"), panel);
    m_btColorSwap->setObjectName(QStringLiteral("btColorSwap"));
    m_btColorSwap->setGeometry(118, 12, 22, 20);
    m_cwFillColor1->setAccessibleName(localized("FirstFillColorName"));
    m_cwFillColor2->setAccessibleName(localized("SecondFillColorName"));
    m_btColorSwap->setToolTip(localized("SwapColorsName"));
    m_btColorSwap->setAccessibleName(m_btColorSwap->toolTip());
    connect(m_cwFillColor1, &KXColorWell::colorChanged, this, [this](const QColor& c) { fillColorChanged(1, c); });
    connect(m_cwFillColor2, &KXColorWell::colorChanged, this, [this](const QColor& c) { fillColorChanged(2, c); });
    connect(m_btColorSwap, &QPushButton::clicked, this, &KXFillSection::swapColorAction);
    // The same angle row also appears on the advanced gradient panel; setAngle keeps the two in
    // step.
    m_angle = makeValueRow(panel, 44, localized("Angle"), 0, 360);
    connectAngleRow(m_angle);
    return panel;
}

QWidget* KXFillSection::buildAdGradientPanel() {
    QWidget* panel = makePanel(this, "adGradientView", 120);
    m_adGradient = new KXAdGradientView(panel);
    m_adGradient->setGeometry(8, 4, kFillPanelWidth - 16, 54);
    connect(m_adGradient, &KXAdGradientView::gradientDidChange, this, &KXFillSection::updateGradientGraphBackground);
    m_segGradient = new KXSegmentedControl(panel);
    m_segGradient->setSegmentCount(2);
    m_segGradient->setLabel(0, localized("Linear"));
    m_segGradient->setLabel(1, localized("Radial"));
    m_segGradient->setAccessibleName(localized("Gradient Type"));
    m_segGradient->setGeometry((kFillPanelWidth - 150) / 2, 62, 150, 24);
    connect(m_segGradient, &KXSegmentedControl::activated, this, &KXFillSection::gradientTypeChanged);
    m_angleGradient = makeValueRow(panel, 92, localized("Angle"), 0, 360);
    connectAngleRow(m_angleGradient);
    return panel;
}

QWidget* KXFillSection::buildImagePanel() {
    // The preview with the "Select" button beside it, and the three ways of filling with the image under them.
    QWidget* panel = makePanel(this, "imageFillView", 136);
    m_ivFillImage = new QLabel(panel);
    m_ivFillImage->setObjectName(QStringLiteral("ivFillImage"));
    m_ivFillImage->setGeometry(kValueRowLabelX, 4, 64, 64);
    m_ivFillImage->setAlignment(Qt::AlignCenter);
    m_ivFillImage->setFrameShape(QFrame::StyledPanel);
    m_btFillImageSelect = new QPushButton(localized("Select"), panel);
    m_btFillImageSelect->setGeometry(76, 4, kFillPanelWidth - 84, 24);
    connect(m_btFillImageSelect, &QPushButton::clicked, this, &KXFillSection::selectCustomFillImageAction);
    m_matrixFillStyle = new QButtonGroup(panel);
    int row = 0;
    for (const char* title : {"Tile", "Stretch", "Stretch and Crop"}) {
        auto* button = new QRadioButton(localized(title), panel);
        button->setGeometry(kValueRowLabelX, 72 + 20 * row, kFillPanelWidth - 2 * kValueRowLabelX, 20);
        // A button's id is its image type number. setImageType receives it directly, and
        // updateFillUIWithGraph checks the button with that id.
        m_matrixFillStyle->addButton(button, row++);
    }
    // Tile starts checked, so fillTypeChanged always has a style to copy onto a new image fill.
    m_matrixFillStyle->button(0)->setChecked(true);
    connect(m_matrixFillStyle, &QButtonGroup::idClicked, this, &KXFillSection::customImageFillTypeChanged);
    return panel;
}

QWidget* KXFillSection::buildPatternPanel() {
    QWidget* panel = makePanel(this, "patternView", 70);
    m_btPattern = new QPushButton(panel);
    m_btPattern->setObjectName(QStringLiteral("btPattern"));
    m_btPattern->setGeometry(kValueRowControlX, 4, 64, 60);
    m_btPattern->setIconSize(QSize(56, 52));
    connect(m_btPattern, &QPushButton::clicked, this, &KXFillSection::patternAction);
    return panel;
}

void KXFillSection::connectAngleRow(const ValueRow& row) {
    connect(row.slider, &QSlider::valueChanged, this, &KXFillSection::gradientAngleFromSlider);
    connect(row.stepper, &KXStepper::activated, this,
            [this, stepper = row.stepper] { gradientAngleFromStepper(stepper->value()); });
    // textEdited fires only for typing, so showTurned's own writes to the field do not come back
    // here.
    connect(row.field, &QLineEdit::textEdited, this, &KXFillSection::gradientAngleTyped);
}

void KXFillSection::updateFillUIWithGraph(const std::shared_ptr<KXGraph>& graph) {
    // The graph is kept even when it has no background; the controls then keep their old values.
    m_graph = graph;
    KXBackground* f = fill();
    if (!f)
        return;
    m_updatingUI = true;
    m_pubFillType->setCurrentIndex(fillMenuIndex(graph->isFillEnabled(), f->fillType(), f->colorType()));
    // An image type outside 0–2 leaves the radio buttons as they were.
    if (f->imageType() >= 0 && f->imageType() <= 2)
        m_matrixFillStyle->button(f->imageType())->setChecked(true);
    updateImageViewWithPath(f->customImagePath());
    // A null colour leaves its well showing the previous colour.
    if (!f->color1().isNull())
        m_cwFillColor1->setColor(f->color1().toQColor());
    if (!f->color2().isNull())
        m_cwFillColor2->setColor(f->color2().toQColor());
    // Both angle rows show the converted stored angle at the same slider position.
    const int angle = fillAngleControl(f->fillAngle());
    m_angle.showTurned(fillAngleSlider(angle), angle);
    m_angleGradient.showTurned(fillAngleSlider(angle), angle);
    std::vector<QColor> colors;
    for (const kx::Color& c : f->gradientColorArray())
        colors.push_back(c.toQColor());
    const auto& stored = f->gradientLocations();
    m_adGradient->updateGradientManager(colors, std::vector<double>(stored.begin(), stored.end()));
    m_segGradient->setSelectedSegment(f->gradientType() == 1 ? 1 : 0);
    // The angle applies only to the linear gradient, segment 0, so the row is disabled for radial.
    m_angleGradient.setEnabled(f->gradientType() == 0);
    // The pattern shown is the fill's own, else the first one; the fill itself gets a pattern path only
    // when the person chooses the pattern fill.
    const QString pattern = f->imagePath().isEmpty() && !m_patterns.isEmpty() ? m_patterns.first() : f->imagePath();
    showPatternOnButton(*m_btPattern, pattern);
    // This has no effect until the pattern chooser has been built.
    selectImageBackgroundWithPath(f->imagePath());
    updateFillView();
    m_updatingUI = false;
}

void KXFillSection::selectImageBackgroundWithPath(const QString& path) {
    // Wraps the two members in a temporary chooser; before patternAction runs, both are null and
    // select returns at once.
    PatternChooser{m_patternWindow, m_ibvPatternImageView}.select(m_patterns, path);
}

void KXFillSection::patternAction() {
    // The chooser is built on the first press and kept afterwards.
    if (!m_patternWindow) {
        const PatternChooser chooser = makePatternChooser(this, m_patterns, 0.368);
        m_patternWindow = chooser.window;
        m_ibvPatternImageView = chooser.browser;
        connect(m_ibvPatternImageView, &kx::ImageBrowserView::selectionDidChange, this, [this] {
            const std::vector<int> selected = m_ibvPatternImageView->selectedItems();
            if (!m_updatingUI && !selected.empty())
                patternSelected(selected.front());
        });
        // The initial selection fires selectionDidChange; m_updatingUI stops it from writing a
        // pattern into the fill.
        m_updatingUI = true;
        selectImageBackgroundWithPath(fill() ? fill()->imagePath() : QString());
        m_updatingUI = false;
    }
    m_patternWindow->popupAt(QRect(m_btPattern->mapToGlobal(QPoint(0, 0)), m_btPattern->size()));
}

void KXFillSection::patternSelected(int item) {
    KXBackground* f = fill();
    // Also checks the index, because the browser's items and m_patterns come from the same list.
    if (m_updatingUI || !f || item < 0 || item >= m_patterns.size())
        return;
    const QString& path = m_patterns.at(item);
    f->setImagePath(path);
    showPatternOnButton(*m_btPattern, path);
    // The bitmap is rebuilt after the path changes, then the graph is redrawn.
    f->refreshBitmap();
    m_graph->setNeedsDisplay();
}

void KXFillSection::updateFillView() {
    KXBackground* f = fill();
    QWidget* chosen = nullptr;
    // No panel is shown when fill is disabled or there is no background. A custom image shows the
    // image panel, and every other non-colour type shows the pattern panel. A colour fill shows
    // the advanced gradient panel only for that colour type; solid and plain gradient share the
    // colour panel.
    if (m_graph && m_graph->isFillEnabled() && f) {
        if (f->fillType() == KXFillTypeCustomImage)
            chosen = m_imageFillView;
        else if (f->fillType() != KXFillTypeColor)
            chosen = m_patternView;
        else if (f->colorType() == KXColorTypeAdvancedGradient)
            chosen = m_adGradientView;
        else
            chosen = m_colorFillView;
    }
    if (chosen == m_colorFillView) {
        // Solid hides the second well, the swap button and the angle row, and shrinks the panel
        // from 78 to 46.
        const bool solid = f->colorType() == KXColorTypeSolid;
        m_cwFillColor2->setHidden(solid);
        m_btColorSwap->setHidden(solid);
        for (QWidget* w : {static_cast<QWidget*>(m_angle.slider), static_cast<QWidget*>(m_angle.stepper),
                           static_cast<QWidget*>(m_angle.field)})
            w->setHidden(solid);
        m_colorFillView->resize(kFillPanelWidth, solid ? 46 : 78);
    }
    // The section is the panel plus kSectionMenuExtra for the pop-up above it. With no panel it is
    // kSectionOffHeight.
    const int height = chosen ? chosen->height() + kSectionMenuExtra : kSectionOffHeight;
    for (QWidget* panel : {m_colorFillView, m_adGradientView, m_imageFillView, m_patternView})
        panel->setVisible(panel == chosen);
    if (chosen)
        chosen->move(0, height - chosen->height());
    // heightChanged is emitted only when the height actually differs.
    if (height != this->height()) {
        resize(kFillPanelWidth, height);
        emit heightChanged();
    }
}

void KXFillSection::fillTypeChanged(int index) {
    KXBackground* f = fill();
    if (m_updatingUI || !f)
        return;
    // "No Fill" only disables the fill. Its fill type is still set to colour, and the colour type
    // is left alone.
    m_graph->setFillEnabled(index != FillNone);
    switch (index) {
    case FillNone:
    case FillSolid:
    case FillGradient:
    case FillAdvancedGradient:
        f->setFillType(KXFillTypeColor);
        if (index != FillNone)
            f->setColorType(index - FillSolid);
        break;
    case FillImage:
        f->setFillType(KXFillTypeCustomImage);
        f->setImageType(std::max(0, m_matrixFillStyle->checkedId()));
        break;
    case FillPattern:
        if (f->imagePath().isEmpty() && !m_patterns.isEmpty())
            f->setImagePath(m_patterns.first());
        f->setFillType(KXFillTypeImage);
        f->setImageType(KXImageTypeTile);
        break;
    default:
        break;
    }
    f->refreshBitmap();
    m_graph->setNeedsDisplay();
    updateFillView();
}

void KXFillSection::swapColorAction() {
    KXBackground* f = fill();
    if (!f)
        return;
    // The wells are swapped with m_updatingUI set, so their colorChanged signals do not write each
    // colour separately.
    m_updatingUI = true;
    const QColor first = m_cwFillColor1->color();
    m_cwFillColor1->setColor(m_cwFillColor2->color());
    m_cwFillColor2->setColor(first);
    m_updatingUI = false;
    KXCanvas* page = m_graph->canvas();
    // With a canvas, the model swap is one undo group. Without one, it still happens.
    if (page)
        page->undoManager().beginUndoGrouping();
    f->swapColors();
    if (page)
        page->undoManager().endUndoGrouping();
    m_graph->setNeedsDisplay();
}

void KXFillSection::setAngle(int angle, int sliderValue) {
    m_angle.showTurned(sliderValue, angle);
    m_angleGradient.showTurned(sliderValue, angle);
    // Both rows are updated even without a background; only the write needs one.
    if (KXBackground* f = fill()) {
        f->setFillAngle(angle);
        m_graph->setNeedsDisplay();
    }
}

void KXFillSection::gradientAngleFromSlider(int value) {
    if (m_updatingUI)
        return;
    // The slider value is converted to an angle, and the slider's own position is kept.
    const int angle = fillAngleFromSlider(value);
    setAngle(angle, value);
}

void KXFillSection::gradientAngleFromStepper(double value) {
    if (m_updatingUI)
        return;
    // The stepper's angle is taken first, then the slider position is recomputed from it.
    const int angle = fillAngleFromStepper(int(value));
    setAngle(angle, fillAngleSlider(angle));
}

void KXFillSection::gradientAngleTyped(const QString& text) {
    if (m_updatingUI)
        return;
    const auto typed = kx::controls::typedWholeNumber(text);
    // Text that is not a whole number, such as an empty field mid-edit, changes nothing.
    if (!typed)
        return;
    const int angle = typedFillAngle(*typed);
    setAngle(angle, fillAngleSlider(angle));
    // KXExitObjectMode is posted only when a graph is set. fillColorChanged posts it after every
    // write.
    if (m_graph)
        kx::NotificationCenter::defaultCenter().post(KXExitObjectMode, this);
}

void KXFillSection::gradientTypeChanged(int segment) {
    KXBackground* f = fill();
    if (m_updatingUI || !f)
        return;
    f->setGradientType(segment);
    // Only linear, segment 0, uses the angle.
    m_angleGradient.setEnabled(segment == 0);
    m_graph->setNeedsDisplay();
}

void KXFillSection::customImageFillTypeChanged(int row) {
    KXBackground* f = fill();
    if (m_updatingUI || !f)
        return;
    f->setImageType(row);
    m_graph->setNeedsDisplay();
}

void KXFillSection::fillColorChanged(int which, const QColor& color) {
    KXBackground* f = fill();
    if (m_updatingUI || !f)
        return;
    if (which == 1)
        f->setColor1(srgbColor(color));
    else
        f->setColor2(srgbColor(color));
    m_graph->setNeedsDisplay();
    kx::NotificationCenter::defaultCenter().post(KXExitObjectMode, this);
}

void KXFillSection::updateGradientGraphBackground() {
    // The write goes through the canvas, so without one the editor's change is not stored.
    if (m_updatingUI || !m_graph || !m_graph->canvas())
        return;
    GradientStops stops = gradientStopsOf(*m_adGradient);
    // Each location is rounded to float precision before it is stored.
    for (double& location : stops.locations)
        location = double(float(location));
    m_graph->canvas()->undoAdGradientGraph(m_graph.get(), stops.colors, stops.locations);
    m_graph->setNeedsDisplay();
}

void KXFillSection::chooseCustomFillImage(const QString& path) {
    KXBackground* f = fill();
    // An empty path, which is what the file dialog returns on cancel, leaves the fill unchanged.
    if (!f || path.isEmpty())
        return;
    updateImageViewWithPath(path);
    f->setCustomImagePath(path);
    m_graph->setNeedsDisplay();
}

void KXFillSection::selectCustomFillImageAction() {
    const QString path = QFileDialog::getOpenFileName(window(), QString(), QString(), fillImageNameFilter());
    chooseCustomFillImage(path);
}

void KXFillSection::updateImageViewWithPath(const QString& path) {
    // Read as the page reads it (bitmaps, JPNG, SVG, AI, PDF, EPS): a drawing is drawn to fit the preview,
    // a larger bitmap scaled down to fit it, both with their proportions kept; a small bitmap keeps its size.
    const QSize box = m_ivFillImage->contentsRect().size();
    const qreal ratio = m_ivFillImage->devicePixelRatioF();
    kx::ImageBrowserItem item;
    item.path = path;
    const kx::Image image =
        path.isEmpty() ? kx::Image() : kx::makeThumbnail(item, int(std::min(box.width(), box.height()) * ratio));
    if (image.isNull()) {
        // An empty or unreadable path clears the preview.
        m_ivFillImage->clear();
        return;
    }
    QPixmap preview = QPixmap::fromImage(image.qimage());
    preview.setDevicePixelRatio(ratio);
    m_ivFillImage->setPixmap(preview);
}
