// The text inspector's fill section: the fill menu and, under it, the controls of the chosen kind. A solid
// fill is the glyphs' own colour; the gradients and the pattern live in the text's background.
#include "inspectors/text_view_controller.h"

#include "controls/color_well.h"
#include "controls/control_geometry.h"
#include "controls/gradient_editor.h"
#include "controls/image_browser_view.h"
#include "controls/popup_window.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"
#include "images/color_utilities.h"
#include "inspectors/fill_section.h"
#include "inspectors/inspector_support.h"
#include "inspectors/style_values.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "platform/foundation/undo_manager.h"
#include "model/text/advanced_text.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

using kx::controls::KXAdGradientView;
using kx::controls::KXColorWell;
using kx::controls::KXSegmentedControl;
using kx::controls::KXStepper;
using namespace kx::inspectors;
using kx::localized;

namespace {

// The two-colour controls: the colour wells with the swap button between them, the angle row under them.
constexpr int kColorViewHeight = 71;
constexpr int kSolidColorViewHeight = 42;
constexpr int kAdGradientViewHeight = 116;
constexpr int kPatternViewHeight = 70;

// Each fill panel starts hidden at the section's width; layOutFillView later shows one of them and
// moves it under the fill menu.
QWidget* makeFillPanel(QWidget* parent, const char* name, int height) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->resize(kSectionWidth, height);
    panel->hide();
    return panel;
}

// Sets a text's multi-stop gradient and registers the step back, with the text as target, on its page: undo
// puts the kept stops back through this same function, which registers the redo. The step holds the text
// weakly and outlives the inspector.
void exchangeStops(const std::shared_ptr<KXAdvancedText>& text, KXCanvas* page, const std::vector<kx::Color>& colors,
                   const std::vector<double>& locations) {
    // Returns without changing anything or registering a step when the text has no background, no
    // colours are given, or the number of locations is not exactly kMaxGradientStops.
    KXBackground* fill = text->background();
    if (!fill || colors.empty() || locations.size() != std::size_t(kMaxGradientStops))
        return;
    // The current stops are copied before they are overwritten, so the registered step can put
    // them back.
    const std::vector<kx::Color> keptColors = fill->gradientColorArray();
    const std::vector<double> keptLocations(fill->gradientLocations().begin(), fill->gradientLocations().end());
    std::array<double, kMaxGradientStops> stops{};
    // Each location passes through float and back to double before it is stored. Because the size
    // was checked above, the transform fills the fixed array exactly.
    std::transform(locations.begin(), locations.end(), stops.begin(), [](double l) { return double(float(l)); });
    fill->setAdGradientColorArray(colors);
    fill->setLocationsArray(stops);
    if (page) {
        // Only a weak pointer is captured, so a pending step does not keep the text alive. If the
        // text is gone when the step runs, the lock fails and nothing happens.
        std::weak_ptr<kx::Object> weak = text;
        page->undoManager().registerUndo(text.get(), [weak, page, keptColors, keptLocations] {
            if (auto shown = std::dynamic_pointer_cast<KXAdvancedText>(weak.lock()))
                exchangeStops(shown, page, keptColors, keptLocations);
        });
    }
    // The text is redrawn even when there is no page and no undo step was registered.
    text->setNeedsDisplay();
}

}  // namespace

// Builds the fill menu and the three fill panels. The menu's items follow the FillItem order, so
// the index that activated passes is the FillItem value.
void KXTextViewController::buildFillSection(QWidget* parent) {
    m_fillView = new QWidget(parent);
    m_fillView->setObjectName(QStringLiteral("fillView"));
    m_pubFill = new QComboBox(m_fillView);
    m_pubFill->setObjectName(QStringLiteral("pubFill"));
    // A pop-up reads as what it chooses, not as the choice it shows.
    m_pubFill->setAccessibleName(localized(QStringLiteral("TextFillPopUpName")));
    for (const char* title : {"Solid Fill", "Gradient Fill", "Advanced Gradient Fill", "Pattern Image Fill"})
        m_pubFill->addItem(localized(title));
    m_pubFill->setGeometry(8, 4, kSectionWidth - 16, 25);
    connect(m_pubFill, &QComboBox::activated, this, &KXTextViewController::fillTypeChanged);
    // The pattern list must be loaded before buildPatternView, which shows the first pattern on
    // the button.
    m_patterns = patternImagePaths();
    m_colorView = buildColorView();
    m_adGradientView = buildAdGradientView();
    m_patternView = buildPatternView();
}

// The slider runs from 0 to 360. The stepper runs one further at each end so that stepping past
// either end reaches angleStepped, which wraps the value round. Each lambda holds its own copy of
// the row.
ValueRow KXTextViewController::makeAngleRow(QWidget* panel, int y, const char* sliderName) {
    const ValueRow row = makeValueRow(panel, y, localized("Angle"), 0, 360);
    row.slider->setObjectName(QString::fromLatin1(sliderName));
    // The stepper goes one past each end, and the angle wraps round.
    row.stepper->setRange(-1, 360);
    connect(row.slider, &QSlider::valueChanged, this, [this, row](int v) { angleStepped(row, v); });
    connect(row.stepper, &KXStepper::activated, this, [this, row] { angleStepped(row, int(row.stepper->value())); });
    connect(row.field, &QLineEdit::textEdited, this, [this, row](const QString& typed) { angleTyped(row, typed); });
    return row;
}

// The first well reports itself to glyphColorChanged as colour 1 and the second as colour 2. The
// angle row sits at y 40, below the wells, inside the 71-point panel.
QWidget* KXTextViewController::buildColorView() {
    QWidget* panel = makeFillPanel(m_fillView, "colorView", kColorViewHeight);
    m_cwTextColor1 = new KXColorWell(panel);
    m_cwTextColor1->setObjectName(QStringLiteral("cwTextColor1"));
    m_cwTextColor1->setGeometry(kValueRowControlX, 8, 52, 24);
    m_btSwapColor = new QPushButton(QStringLiteral("⇄"), panel);
    m_btSwapColor->setObjectName(QStringLiteral("btSwapColor"));
    m_btSwapColor->setGeometry(118, 8, 22, 24);
    m_cwTextColor2 = new KXColorWell(panel);
    m_cwTextColor2->setObjectName(QStringLiteral("cwTextColor2"));
    m_cwTextColor2->setGeometry(144, 8, 52, 24);
    m_cwTextColor1->setAccessibleName(localized("FirstTextColorName"));
    m_cwTextColor2->setAccessibleName(localized("SecondTextColorName"));
    m_btSwapColor->setToolTip(localized("SwapColorsName"));
    m_btSwapColor->setAccessibleName(m_btSwapColor->toolTip());
    connect(m_cwTextColor1, &KXColorWell::colorChanged, this, [this](const QColor& c) { glyphColorChanged(1, c); });
    connect(m_cwTextColor2, &KXColorWell::colorChanged, this, [this](const QColor& c) { glyphColorChanged(2, c); });
    connect(m_btSwapColor, &QPushButton::clicked, this, &KXTextViewController::swapGradientColors);
    m_gradientAngle = makeAngleRow(panel, 40, "slGradientAngle");
    return panel;
}

QWidget* KXTextViewController::buildAdGradientView() {
    QWidget* panel = makeFillPanel(m_fillView, "adGradientView", kAdGradientViewHeight);
    m_cwAdGradient = new KXAdGradientView(panel);
    m_cwAdGradient->setObjectName(QStringLiteral("cwAdGradient"));
    m_cwAdGradient->setGeometry(8, 4, kSectionWidth - 16, 54);
    connect(m_cwAdGradient, &KXAdGradientView::gradientDidChange, this, &KXTextViewController::gradientEdited);
    m_scAdGradient = new KXSegmentedControl(panel);
    m_scAdGradient->setObjectName(QStringLiteral("scAdGradient"));
    // Segment tags 0 and 1 (linear and radial) are the gradient type values that adTypeChanged
    // stores and updateFillUI selects. Each segment gets half of the 150-point control after the
    // spacing is taken out.
    m_scAdGradient->setSegmentCount(2);
    m_scAdGradient->setLabel(0, localized("Linear"));
    m_scAdGradient->setLabel(1, localized("Radial"));
    m_scAdGradient->setAccessibleName(localized("Gradient Type"));
    for (int i = 0; i < 2; ++i) {
        m_scAdGradient->setTag(i, i);
        m_scAdGradient->setWidth(i, (150 - kx::controls::kSegmentSpacing) / 2);
    }
    m_scAdGradient->setGeometry((kSectionWidth - 150) / 2, 62, 150, 24);
    connect(m_scAdGradient, &KXSegmentedControl::activated, this, &KXTextViewController::adTypeChanged);
    m_adAngle = makeAngleRow(panel, 90, "slAdAngle");
    return panel;
}

QWidget* KXTextViewController::buildPatternView() {
    QWidget* panel = makeFillPanel(m_fillView, "patternView", kPatternViewHeight);
    m_btPattern = new QPushButton(panel);
    m_btPattern->setObjectName(QStringLiteral("btPattern"));
    m_btPattern->setGeometry(kValueRowControlX, 4, 64, 60);
    m_btPattern->setIconSize(QSize(56, 52));
    // With an empty pattern list, the button has no image.
    if (!m_patterns.isEmpty())
        showPatternOnButton(*m_btPattern, m_patterns.first());
    connect(m_btPattern, &QPushButton::clicked, this, &KXTextViewController::patternFillAction);
    return panel;
}

// Null when there is no text or the text has no background; every fill handler returns early on
// null.
KXBackground* KXTextViewController::glyphFill() const {
    return m_text ? m_text->background() : nullptr;
}

// The undo group closes at the end of the inner block, so only `change` is grouped. The bitmap
// refresh and the redraw run after the group has ended.
void KXTextViewController::changeFill(const std::function<void(KXBackground&)>& change) {
    KXBackground* fill = glyphFill();
    if (!fill)
        return;
    {
        PageUndoGroup group(*this);
        change(*fill);
    }
    fill->refreshBitmap();
    m_text->setNeedsDisplay();
}

// Worked heights: solid shows the colour view at 42 and answers 75; gradient shows it at 71 and
// answers 104; advanced gradient answers 116 + 33 = 149; pattern answers 70 + 33 = 103. An index
// of -1 (nothing chosen) counts as solid.
int KXTextViewController::layOutFillView() {
    const int item = std::max(0, m_pubFill->currentIndex());
    QWidget* shown = m_colorView;
    int height = kSolidFillHeight;
    if (item == FillGradientItem) {
        height = kGradientFillHeight;
    } else if (item == FillAdvancedGradientItem) {
        shown = m_adGradientView;
        height = m_adGradientView->height() + kFillMenuHeight;
    } else if (item == FillPatternItem) {
        shown = m_patternView;
        height = m_patternView->height() + kFillMenuHeight;
    }
    // Solid and two-colour gradient share the colour view. For solid, the swap button, the second
    // well and the angle row are hidden and the panel is shortened.
    if (shown == m_colorView) {
        const bool solid = item == FillSolidItem;
        m_colorView->resize(kSectionWidth, solid ? kSolidColorViewHeight : kColorViewHeight);
        for (QWidget* w : {static_cast<QWidget*>(m_btSwapColor), static_cast<QWidget*>(m_cwTextColor2),
                           static_cast<QWidget*>(m_gradientAngle.slider), static_cast<QWidget*>(m_gradientAngle.stepper),
                           static_cast<QWidget*>(m_gradientAngle.field)})
            w->setHidden(solid);
    }
    // Every panel is placed at the same spot under the menu, and only the chosen one is visible.
    for (QWidget* panel : {m_colorView, m_adGradientView, m_patternView}) {
        panel->setVisible(panel == shown);
        panel->move(0, kFillMenuHeight);
    }
    return height;
}

// An image fill type selects the pattern item whatever the colour type is. Otherwise solid and
// gradient map to their items, and any other colour type counts as the multi-stop gradient.
// Observing is off, so setting the controls does not write back into the text.
void KXTextViewController::updateFillUI() {
    KXBackground* fill = glyphFill();
    if (!fill)
        return;
    ObservingOff off(m_isObserving);
    const int angle = int(fill->fillAngle());
    if (fill->fillType() == KXFillTypeImage) {
        m_pubFill->setCurrentIndex(FillPatternItem);
        // The button and the chooser change only when the stored image path is one of the listed
        // patterns.
        if (m_patterns.contains(fill->imagePath())) {
            showPatternOnButton(*m_btPattern, fill->imagePath());
            PatternChooser{m_patternWindow, m_ibvPattern}.select(m_patterns, fill->imagePath());
        }
    } else if (fill->colorType() == KXColorTypeSolid) {
        m_pubFill->setCurrentIndex(FillSolidItem);
        // For a solid fill the well shows the words' foreground colour, not the background's first
        // colour.
        m_cwTextColor1->setColor(currentAttributes().effectiveForegroundColor().toQColor());
    } else if (fill->colorType() == KXColorTypeGradient) {
        m_pubFill->setCurrentIndex(FillGradientItem);
        m_cwTextColor1->setColor(fill->color1().toQColor());
        m_cwTextColor2->setColor(fill->color2().toQColor());
        // The slider and stepper get the remainder while the field shows the stored angle. For
        // example, 725 shows 5 on the slider and "725" in the field.
        m_gradientAngle.show(angle % 360);
        m_gradientAngle.field->setText(kx::controls::shownNumber(angle, 0));
    } else {
        m_pubFill->setCurrentIndex(FillAdvancedGradientItem);
        std::vector<QColor> colors;
        for (const kx::Color& c : fill->gradientColorArray())
            colors.push_back(c.toQColor());
        const auto& stops = fill->gradientLocations();
        m_cwAdGradient->updateGradientManager(colors, std::vector<double>(stops.begin(), stops.end()));
        m_adAngle.show(angle % 360);
        m_adAngle.field->setText(kx::controls::shownNumber(angle, 0));
        // The angle can only be edited for a linear gradient (type 0). Any type other than 1 is
        // shown as the linear segment.
        m_adAngle.setEnabled(fill->gradientType() == 0);
        m_scAdGradient->selectSegmentWithTag(fill->gradientType() == 1 ? 1 : 0);
    }
}

// Ignored while observing is off, such as when updateFillUI sets the menu's index.
void KXTextViewController::fillTypeChanged(int item) {
    if (!m_isObserving || !glyphFill())
        return;
    {
        ObservingOff off(m_isObserving);
        changeFill([&](KXBackground& fill) {
            // A pattern fill with no image yet takes the first listed pattern. The image path is
            // otherwise left alone.
            if (item == FillPatternItem) {
                if (fill.imagePath().isEmpty() && !m_patterns.isEmpty())
                    fill.setImagePath(m_patterns.first());
                fill.setFillType(KXFillTypeImage);
                return;
            }
            fill.setFillType(KXFillTypeColor);
            // For the colour items, the menu index itself, clamped to 0 .. 2, is stored as the
            // colour type.
            fill.setColorType(std::clamp(item, int(FillSolidItem), int(FillAdvancedGradientItem)));
        });
        updateFillUI();
    }
    // Runs after observing is restored, to lay the sections out again for the new fill kind and
    // post any height change.
    updateContentView();
}

void KXTextViewController::glyphColorChanged(int which, const QColor& color) {
    KXBackground* fill = glyphFill();
    if (!m_isObserving || !fill)
        return;
    const kx::Color chosen = srgbColor(color);
    // In a solid colour fill, the first well edits the words' attributes instead of the
    // background. In every other case the well's colour goes to the background's first or second
    // colour.
    if (which == 1 && fill->fillType() == KXFillTypeColor && fill->colorType() == KXColorTypeSolid) {
        // The glyphs and their stroke take the colour in one undoable edit of the words.
        editText([&](kx::TextAttributes& run) {
            run.foregroundColor = chosen;
            run.strokeColor = chosen;
        });
        return;
    }
    changeFill([&](KXBackground& f) {
        if (which == 1)
            f.setColor1(chosen);
        else
            f.setColor2(chosen);
    });
}

// The wells are swapped with observing off, so their colorChanged reports do not make two separate
// edits. Both colours are then written in one undo group.
void KXTextViewController::swapGradientColors() {
    if (!glyphFill())
        return;
    {
        ObservingOff off(m_isObserving);
        const QColor first = m_cwTextColor1->color();
        m_cwTextColor1->setColor(m_cwTextColor2->color());
        m_cwTextColor2->setColor(first);
    }
    const kx::Color first = srgbColor(m_cwTextColor1->color());
    const kx::Color second = srgbColor(m_cwTextColor2->color());
    changeFill([&](KXBackground& f) {
        f.setColor1(first);
        f.setColor2(second);
    });
}

// The wrapped angle, for example 359 for a stepped -1, is shown on the row with observing off, so
// the slider's own valueChanged does not call back in here.
void KXTextViewController::angleStepped(const ValueRow& row, int value) {
    if (!m_isObserving || !glyphFill())
        return;
    const int angle = fillAngleFromStepper(value);
    {
        ObservingOff off(m_isObserving);
        row.show(angle);
    }
    changeFill([&](KXBackground& f) { f.setFillAngle(angle); });
}

void KXTextViewController::angleTyped(const ValueRow& row, const QString& typed) {
    if (!m_isObserving || !glyphFill())
        return;
    // Text that is not a whole number, or whose size is above 1,000,000, is ignored and changes
    // nothing. For example, a typed 400 is stored as 400 while the slider and stepper show 40.
    const std::optional<int> value = kx::controls::typedWholeNumber(typed);
    if (!value || std::abs(*value) > 1000000)
        return;
    const int angle = *value;
    {
        ObservingOff off(m_isObserving);
        // The remainder keeps the typed value's sign, as the controls' range holds it.
        quietly(row.slider, [&](QSlider* slider) { slider->setValue(angle % 360); });
        row.stepper->setValue(angle % 360);
        const QString shown = kx::controls::wholeNumberWhileTyping(row.field->text(), angle);
        // The field is rewritten only when its text differs from the form that
        // wholeNumberWhileTyping gives.
        if (row.field->text() != shown)
            row.field->setText(shown);
    }
    changeFill([&](KXBackground& f) { f.setFillAngle(angle); });
}

// Segment 1 stores radial and anything else stores linear. The angle row is enabled only for
// linear.
void KXTextViewController::adTypeChanged() {
    if (!m_isObserving || !glyphFill())
        return;
    const int type = m_scAdGradient->selectedSegment() == 1 ? 1 : 0;
    m_adAngle.setEnabled(type == 0);
    changeFill([&](KXBackground& f) { f.setGradientType(type); });
}

void KXTextViewController::gradientEdited() {
    if (!m_isObserving || !glyphFill())
        return;
    // The stops read from the editor go through exchangeStops, which ignores them unless there are
    // exactly kMaxGradientStops locations.
    const GradientStops stops = gradientStopsOf(*m_cwAdGradient);
    undoAdGradient(stops.colors, stops.locations);
}

void KXTextViewController::undoAdGradient(const std::vector<kx::Color>& colors, const std::vector<double>& locations) {
    // The page is the graph's canvas. Without a graph, the stops are still set but no undo step is
    // registered.
    if (m_text)
        exchangeStops(m_text, m_graph ? m_graph->canvas() : nullptr, colors, locations);
}

void KXTextViewController::patternFillAction() {
    // The chooser window and its browser are made on the first click only. Its selection reaches
    // patternSelected only while observing is on.
    if (!m_patternWindow) {
        const PatternChooser chooser = makePatternChooser(m_btPattern, m_patterns, 0.365);
        m_patternWindow = chooser.window;
        m_ibvPattern = chooser.browser;
        connect(m_ibvPattern, &kx::ImageBrowserView::selectionDidChange, this, [this] {
            const std::vector<int> selected = m_ibvPattern->selectedItems();
            if (m_isObserving && !selected.empty())
                patternSelected(selected.front());
        });
        // The fill UI is refreshed with observing off, so that selecting the current pattern in
        // the new browser is not taken as a choice.
        ObservingOff off(m_isObserving);
        updateFillUI();
    }
    // The chooser opens over the button's rectangle in screen coordinates.
    m_patternWindow->popupAt(QRect(m_btPattern->mapToGlobal(QPoint(0, 0)), m_btPattern->size()));
}

void KXTextViewController::patternSelected(int item) {
    // An index outside the pattern list is ignored. Only the image path changes; the fill type
    // stays as it is.
    if (!glyphFill() || item < 0 || item >= m_patterns.size())
        return;
    const QString& path = m_patterns.at(item);
    showPatternOnButton(*m_btPattern, path);
    changeFill([&](KXBackground& f) { f.setImagePath(path); });
}
