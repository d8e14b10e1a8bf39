/*
 * Shows the selected text object's words, font, face, styles, size, alignments and outline and
 * glow effects in the text inspector's panel, and turns each user change on those controls into an
 * edit of the text. updateUIWithGraph binds the panel to a shape's word-art text, observes the
 * text's fontScale key and its storage's edits, and fills the controls through updateTextUI. Every
 * control handler acts only while m_isObserving is set and a text is bound. Both the refresh and
 * each edit hold ObservingOff on m_isObserving, so the controls' own signals and the observers do
 * not feed a change back into the text or into the controls.
 */
#include "inspectors/text_view_controller.h"

#include "controls/color_well.h"
#include "controls/control_accessibility.h"
#include "controls/control_geometry.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"
#include "inspectors/alignment_images.h"
#include "inspectors/inspector_support.h"
#include "images/color_utilities.h"
#include "model/canvas.h"
#include "model/shape.h"
#include "platform/foundation/undo_manager.h"
#include "platform/text/text_storage.h"
#include "model/text/advanced_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLocale>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <initializer_list>

using kx::controls::KXColorWell;
using kx::controls::KXSegmentedControl;
using kx::controls::KXStepper;
using namespace kx::inspectors;
using kx::localized;

namespace {

// With Tab moving the focus, Ctrl+Tab is the text field's way to type a tab character.
class CtrlTabTypesTab final : public QObject {
public:
    // Parented to the field, so the filter lives as long as the field it watches.
    explicit CtrlTabTypesTab(QPlainTextEdit* field) : QObject(field), m_field(field) {}

protected:
    // Returning true consumes the key, so Ctrl+Tab never reaches the field's own handling or the
    // focus chain; every other event passes on untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_field || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked off and the rest must be exactly Control, so Ctrl+Tab is taken
        // while Ctrl+Shift+Tab and plain Tab go on to move the focus.
        if (key->key() != Qt::Key_Tab || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        if (!m_field->isReadOnly())
            m_field->insertPlainText(QStringLiteral("\t"));
        // A read-only field still swallows Ctrl+Tab, but types nothing.
        return true;
    }

private:
    QPlainTextEdit* m_field;
};

// Under the words, font, size and alignment controls: the fill, then the outline and glow sections, each a
// check box row with its settings under it while on.
constexpr int kOutlineSettingHeight = 2 * kValueRowHeight + 4;
// Outline settings are two rows (colour well, then width) and glow settings three (colour well,
// blur, radius), each with 4 pixels of slack below.
constexpr int kGlowSettingHeight = 3 * kValueRowHeight + 4;
// The key under which this inspector observes the bound text, so that a size change made elsewhere
// shows in the size controls.
const QString kFontScaleKey = QStringLiteral("fontScale");

// The paragraph alignment of an alignment segment (0 left, 1 centre, 2 right, 3 justified) and back.
kx::TextAlignment alignmentOfSegment(int segment) {
    // Any segment outside 1..3, such as -1 when none is selected, gives left alignment.
    switch (segment) {
    case 1:
        return kx::TextAlignment::Center;
    case 2:
        return kx::TextAlignment::Right;
    case 3:
        return kx::TextAlignment::Justified;
    default:
        return kx::TextAlignment::Left;
    }
}

// The inverse of alignmentOfSegment; any alignment other than centre, right or justified maps to
// segment 0, left.
int segmentOfAlignment(kx::TextAlignment alignment) {
    switch (alignment) {
    case kx::TextAlignment::Center:
        return 1;
    case kx::TextAlignment::Right:
        return 2;
    case kx::TextAlignment::Justified:
        return 3;
    default:
        return 0;
    }
}

// Whether a family's name can be shown in the family itself: a symbol font would draw it in symbols, and a
// font without letters as empty boxes or nothing. Such names keep the interface font.
bool showsItsNameReadably(const QFont& font) {
    // A family that lists the symbol writing system is refused before any glyph is checked.
    if (QFontDatabase::writingSystems(font.family()).contains(QFontDatabase::Symbol))
        return false;
    const QFontMetrics metrics(font);
    // Only letters and digits must have glyphs, so spaces, hyphens or punctuation in a family's
    // name do not keep it from being drawn in itself.
    for (const QChar c : font.family()) {
        if (c.isLetterOrNumber() && !metrics.inFont(c))
            return false;
    }
    // Some fonts map letters to empty glyphs.
    return !metrics.boundingRect(font.family()).isEmpty();
}

// Each segment's tag equals its index, so tag lookups such as selectSegmentWithTag and the index
// read back from selectedSegment agree.
KXSegmentedControl* makeSegments(QWidget* parent, const char* name, const QStringList& labels, int y,
                                 KXSegmentedControl::SelectionMode mode) {
    auto* control = new KXSegmentedControl(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setSelectionMode(mode);
    control->setSegmentCount(int(labels.size()));
    for (int i = 0; i < labels.size(); ++i) {
        control->setLabel(i, labels[i]);
        control->setTag(i, i);
        // The segments and the gaps between them fill the control's width.
        control->setWidth(i, (kSectionWidth - 28.0 - kx::controls::kSegmentSpacing * double(labels.size() - 1)) /
                                 double(labels.size()));
    }
    // The frame is 8 pixels in and 28 narrower than the section, the same width the segment widths
    // above were divided from: for 5 labels, five widths plus four spacings add up to
    // kSectionWidth - 28.
    control->setGeometry(8, y, kSectionWidth - 28, 24);
    return control;
}

}  // namespace

// Opens an undo group on the bound graph's page for the object's lifetime. With no graph or no
// page, m_undo stays unset and the destructor closes nothing, so begin and end always pair.
KXTextViewController::PageUndoGroup::PageUndoGroup(const KXTextViewController& inspector) {
    KXCanvas* page = inspector.m_graph ? inspector.m_graph->canvas() : nullptr;
    if (page) {
        m_undo = &page->undoManager();
        m_undo->beginUndoGrouping();
    }
}

// Closes the group opened in the constructor, so the edits made in between undo as one step.
KXTextViewController::PageUndoGroup::~PageUndoGroup() {
    if (m_undo)
        m_undo->endUndoGrouping();
}

KXTextViewController::KXTextViewController() = default;

// Removes the observers, whose callbacks point at this inspector, before it goes away.
KXTextViewController::~KXTextViewController() {
    stopObservingStorage();
}

// As traced: if shownNumber gives "12.50", the zero is chopped to "12.5"; "12.00" loses both
// zeros, leaving "12.", and then the separator, leaving "12".
QString KXTextViewController::sizeText(double size) {
    // Two decimals at most, and none that are zero: 12 reads "12", 12.5 "12.5" (or "12,5", as the locale
    // writes it).
    QString text = kx::controls::shownNumber(size, 2);
    // The locale's decimal point is a string, so its length is used when it is chopped.
    const QString separator = QLocale().decimalPoint();
    // Without this check a whole number such as "100" would lose its trailing zeros and read "1".
    if (!text.contains(separator))
        return text;
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(separator))
        text.chop(separator.size());
    return text;
}

// The panel is built with observing off, so the values the controls are given while being set up
// start no edits. Controls are stacked top-down at fixed y offsets within kUpperHeight, with the
// effect sections below.
QWidget* KXTextViewController::loadView() {
    ObservingOff off(m_isObserving);
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("TextView"));
    view->resize(kSectionWidth, kUpperHeight);

    m_textView = new QPlainTextEdit(view);
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setAccessibleName(localized("Text"));
    m_textView->setGeometry(8, 6, kSectionWidth - 16, 60);
    // Tab and Shift+Tab move on through the panel as in any form; Ctrl+Tab types a tab.
    m_textView->setTabChangesFocus(true);
    m_textView->installEventFilter(new CtrlTabTypesTab(m_textView));
    // textChanged also fires when updateTextUI sets the words, which is why that refresh holds
    // ObservingOff.
    connect(m_textView, &QPlainTextEdit::textChanged, this, &KXTextViewController::wordsChanged);

    m_pubTextFamily = new QComboBox(view);
    m_pubTextFamily->setObjectName(QStringLiteral("pubTextFamily"));
    // A pop-up reads as what it chooses, not as the choice it shows.
    m_pubTextFamily->setAccessibleName(localized(QStringLiteral("Font")));
    m_pubTextFamily->setGeometry(8, 72, kSectionWidth - 16, 24);
    // Each family is listed by name; only those that pass showsItsNameReadably get a 12-point
    // preview of themselves through Qt::FontRole.
    for (const QString& family : QFontDatabase::families()) {
        m_pubTextFamily->addItem(family);
        QFont font(family);
        font.setPointSize(12);
        if (showsItsNameReadably(font))
            m_pubTextFamily->setItemData(m_pubTextFamily->count() - 1, font, Qt::FontRole);
    }
    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so
    // updateTextUI's selection of the shown family edits nothing.
    connect(m_pubTextFamily, &QComboBox::activated, this, &KXTextViewController::familyChanged);

    m_pubFontStyle = new QComboBox(view);
    m_pubFontStyle->setObjectName(QStringLiteral("pubFontStyle"));
    // A pop-up reads as what it chooses, not as the choice it shows.
    m_pubFontStyle->setAccessibleName(localized(QStringLiteral("TypefacePopUpName")));
    m_pubFontStyle->setGeometry(8, 100, kSectionWidth - 16, 24);
    // The face pop-up's items are filled per family by updateStyleWithFont; like the family
    // pop-up, only a user's choice reaches faceChanged.
    connect(m_pubFontStyle, &QComboBox::activated, this, &KXTextViewController::faceChanged);

    // The segments' order is the style order: each segment index is used directly as a style index
    // in m_styles, in styleSegmentsChanged's state and in setSelected.
    m_segmentFontStyle = makeSegments(view, "segmentFontStyle", {QStringLiteral("B"), QStringLiteral("I"),
                                      QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("O")},
                                      128, KXSegmentedControl::SelectionMode::SelectAny);
    connect(m_segmentFontStyle, &KXSegmentedControl::activated, this, &KXTextViewController::styleSegmentsChanged);
    // The letters stand for words; the tips say them.
    const QStringList styleNames{localized("Bold"), localized("Italic"), localized("Underline"),
                                 localized("Strikethrough"), localized("Outline")};
    for (int i = 0; i < int(styleNames.size()); ++i)
        m_segmentFontStyle->setSegmentToolTip(i, styleNames[i]);
    m_segmentFontStyle->setAccessibleName(localized("Font Style"));

    m_tfTextSize = new QLineEdit(view);
    m_tfTextSize->setObjectName(QStringLiteral("tfTextSize"));
    m_tfTextSize->setGeometry(8, 156, 80, 22);
    // textEdited comes only from typing, not from setText, so showing a size never re-enters
    // sizeTyped; editingFinished tidies the field afterwards.
    connect(m_tfTextSize, &QLineEdit::textEdited, this, &KXTextViewController::sizeTyped);
    connect(m_tfTextSize, &QLineEdit::editingFinished, this, &KXTextViewController::sizeEditingEnded);
    m_stTextSize = new KXStepper(view);
    m_stTextSize->setObjectName(QStringLiteral("stTextSize"));
    // The stepper, and with it every size shown, is held to kMinimumSize..kMaximumSize.
    m_stTextSize->setRange(kMinimumSize, kMaximumSize);
    m_stTextSize->setIncrement(1);
    m_stTextSize->setValueField(m_tfTextSize);
    m_stTextSize->setGeometry(92, 156, 19, 22);
    connect(m_stTextSize, &KXStepper::activated, this, &KXTextViewController::sizeStepped);
    auto* points = new QLabel(localized("pt"), view);
    // The size's field and stepper have no label of their own, only the unit after them.
    for (QWidget* control : std::initializer_list<QWidget*>{m_tfTextSize, m_stTextSize})
        control->setAccessibleName(localized("Size"));
    points->setGeometry(116, 156, 40, 22);

    // The alignments show pictures, their names in the tips: the words do not fit segments this narrow.
    const qreal ratio = qApp->devicePixelRatio();
    const QStringList paragraphNames{localized("TextAlignLeft"), localized("TextAlignCenter"),
                                     localized("TextAlignRight"), localized("TextAlignJustified")};
    // QStringList(4) gives four empty labels: makeSegments still sizes four segments, which the
    // pictures then fill.
    m_segmentTextAlignment = makeSegments(view, "segmentTextAlignment", QStringList(4), 184,
                                          KXSegmentedControl::SelectionMode::SelectOne);
    for (int i = 0; i < 4; ++i) {
        m_segmentTextAlignment->setImage(i, paragraphAlignmentImage(i, ratio));
        m_segmentTextAlignment->setSegmentToolTip(i, paragraphNames[i]);
    }
    m_segmentTextAlignment->setAccessibleName(localized("Text Alignment"));
    connect(m_segmentTextAlignment, &KXSegmentedControl::activated, this, &KXTextViewController::alignmentChanged);
    const QStringList verticalNames{localized("Top"), localized("Middle"), localized("Bottom")};
    // Segment, tag and vertical alignment value coincide (0 top, 1 middle, 2 bottom): updateTextUI
    // selects by the text's value as a tag, and verticalAlignmentChanged stores the selected
    // segment as the value.
    m_scVerticalAlignment = makeSegments(view, "scVerticalAlignment", QStringList(3), 210,
                                         KXSegmentedControl::SelectionMode::SelectOne);
    for (int i = 0; i < 3; ++i) {
        m_scVerticalAlignment->setImage(i, verticalAlignmentImage(i, ratio));
        m_scVerticalAlignment->setSegmentToolTip(i, verticalNames[i]);
    }
    m_scVerticalAlignment->setAccessibleName(localized("Vertical Alignment"));
    connect(m_scVerticalAlignment, &KXSegmentedControl::activated, this,
            &KXTextViewController::verticalAlignmentChanged);
    buildEffectSections(view);
    return view;
}

// Builds the effect sections below the upper controls: the fill first, then outline and glow. Each
// of those is a check box row with a settings view under it, whose height updateContentView adds
// only while the box is checked.
void KXTextViewController::buildEffectSections(QWidget* view) {
    m_effectView = new QWidget(view);
    m_effectView->setObjectName(QStringLiteral("effectView"));
    buildFillSection(m_effectView);

    // Assigns the section, box and settings view through references, so each caller's members hold
    // the new widgets; the settings start just below the kSwitchSectionHeight-tall row.
    auto makeSwitch = [this](const char* name, const char* title, QWidget*& section, QCheckBox*& box,
                             QWidget*& settings, int settingHeight) {
        section = new QWidget(m_effectView);
        box = new QCheckBox(localized(title), section);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(kValueRowLabelX, 8, kSectionWidth - 2 * kValueRowLabelX, 24);
        settings = new QWidget(section);
        settings->setGeometry(0, kSwitchSectionHeight, kSectionWidth, settingHeight);
    };
    makeSwitch("btOutline", "Outline", m_outlineView, m_btOutline, m_outlineSettingView, kOutlineSettingHeight);
    m_outlineSettingView->setObjectName(QStringLiteral("outlineSettingView"));
    m_cwOutline = new KXColorWell(m_outlineSettingView);
    m_cwOutline->setObjectName(QStringLiteral("cwOutline"));
    m_cwOutline->setGeometry(kValueRowControlX, 0, 60, 22);
    m_cwOutline->setAccessibleName(localized("Outline Color"));
    m_outlineWidth = makeValueRow(m_outlineSettingView, kValueRowHeight, localized("Width"), 1, 100);
    // The row's range and the range applied to the text are the same, 1..100.
    connectEffectRow(m_outlineWidth, 1, 100, &KXText::setOutlineWidth);

    makeSwitch("btGlow", "Glow", m_glowView, m_btGlow, m_glowSettingView, kGlowSettingHeight);
    m_glowSettingView->setObjectName(QStringLiteral("glowSettingView"));
    m_cwGlow = new KXColorWell(m_glowSettingView);
    m_cwGlow->setObjectName(QStringLiteral("cwGlow"));
    m_cwGlow->setGeometry(kValueRowControlX, 0, 60, 22);
    m_cwGlow->setAccessibleName(localized("Glow Color"));
    m_glowBlur = makeValueRow(m_glowSettingView, kValueRowHeight, localized("Blur"), 1, 50);
    connectEffectRow(m_glowBlur, 1, 50, &KXText::setGlowBlur);
    m_glowRadius = makeValueRow(m_glowSettingView, 2 * kValueRowHeight, localized("Radius"), 1, 100);
    connectEffectRow(m_glowRadius, 1, 100, &KXText::setGlowRadius);

    // toggled fires on setChecked too, so the layout always follows the box, while the text
    // changes only on a user's toggle made while observing.
    connect(m_btOutline, &QCheckBox::toggled, this, [this](bool on) {
        updateContentView();
        if (m_isObserving && m_text)
            m_text->setOutlineEnabled(on);
    });
    connect(m_btGlow, &QCheckBox::toggled, this, [this](bool on) {
        updateContentView();
        if (m_isObserving && m_text)
            m_text->setGlowEnabled(on);
    });
    connect(m_cwOutline, &KXColorWell::colorChanged, this, [this](const QColor& color) {
        if (m_isObserving && m_text)
            m_text->setOutlineColorValue(std::int64_t(rgbaFromNSColor(srgbColor(color))));
    });
    connect(m_cwGlow, &KXColorWell::colorChanged, this, [this](const QColor& color) {
        if (m_isObserving && m_text)
            m_text->setGlowColorValue(std::int64_t(rgbaFromNSColor(srgbColor(color))));
    });
    // Lays the sections out once, before any text is shown.
    updateContentView();
}

// Wires a value row's slider, stepper and field so that each one sets the bound text through
// `setter` and brings the other two into line with it.
void KXTextViewController::connectEffectRow(const ValueRow& row, int minimum, int maximum,
                                            void (KXText::*setter)(double)) {
    // Shows the value on the whole row with observing off, so that the slider's and stepper's own
    // change signals from that update return early instead of setting the text again.
    auto apply = [this, row, setter](double value) {
        if (!m_isObserving || !m_text)
            return;
        ObservingOff off(m_isObserving);
        row.show(value);
        (m_text.get()->*setter)(value);
    };
    connect(row.slider, &QSlider::valueChanged, this, [apply](int value) { apply(value); });
    // The stepper's value is rounded, so the text always receives a whole number.
    connect(row.stepper, &KXStepper::activated, this, [apply, row] { apply(std::round(row.stepper->value())); });
    // A typed value outside the range is clamped and the field keeps what was typed; one inside it is
    // taken as a whole number, which the field then shows unless the text already reads as it (so that a
    // decimal separator just typed stays). When typing ends the field shows the value the text took.
    connect(row.field, &QLineEdit::textEdited, this, [this, row, minimum, maximum, setter](const QString& typed) {
        if (!m_isObserving || !m_text)
            return;
        // Text that is not a whole number changes nothing, neither the text nor the other
        // controls.
        const std::optional<int> value = kx::controls::typedWholeNumber(typed);
        if (!value)
            return;
        // With the range 1..100, typing "250" moves the slider and stepper to 100 and sets the
        // text to 100, while the field still reads "250".
        const int clamped = std::clamp(*value, minimum, maximum);
        ObservingOff off(m_isObserving);
        quietly(row.slider, [&](QSlider* slider) { slider->setValue(clamped); });
        quietly(row.stepper, [&](KXStepper* stepper) { stepper->setValue(clamped); });
        const QString shown = kx::controls::wholeNumberWhileTyping(typed, clamped);
        if (clamped == *value && shown != typed)
            quietly(row.field, [&](QLineEdit* field) { field->setText(shown); });
        (m_text.get()->*setter)(clamped);
    });
    // When typing ends, the row shows the stepper's value, which is the value the text was given:
    // "250" now reads "100".
    connect(row.field, &QLineEdit::editingFinished, this, [this, row] {
        if (!m_isObserving || !m_text)
            return;
        ObservingOff off(m_isObserving);
        row.show(row.stepper->value());
    });
}

// Stacks fill, outline and glow sections under the upper controls and sizes the panel to them. For
// example, with outline on and glow off, outline takes kSwitchSectionHeight +
// kOutlineSettingHeight and glow only kSwitchSectionHeight.
void KXTextViewController::updateContentView() {
    QWidget* panel = view();
    // Before the panel and its effect sections exist there is nothing to lay out.
    if (!panel || !m_effectView)
        return;
    const bool outline = m_btOutline->isChecked();
    const bool glow = m_btGlow->isChecked();
    const int outlineHeight = kSwitchSectionHeight + (outline ? kOutlineSettingHeight : 0);
    const int glowHeight = kSwitchSectionHeight + (glow ? kGlowSettingHeight : 0);
    m_outlineSettingView->setVisible(outline);
    m_glowSettingView->setVisible(glow);
    // The fill section lays itself out and reports the height it needs, and the sections below
    // start there.
    const int fillHeight = layOutFillView();
    m_fillView->setGeometry(0, 0, kSectionWidth, fillHeight);
    m_outlineView->setGeometry(0, fillHeight, kSectionWidth, outlineHeight);
    m_glowView->setGeometry(0, fillHeight + outlineHeight, kSectionWidth, glowHeight);
    const int effects = fillHeight + outlineHeight + glowHeight;
    m_effectView->setGeometry(0, kUpperHeight, kSectionWidth, effects);
    const int total = kUpperHeight + effects;
    // Only a change of height resizes the panel and posts postNeedToUpdateContentView, so a
    // repeated layout with the same result posts nothing.
    if (panel->height() != total) {
        panel->resize(kSectionWidth, total);
        postNeedToUpdateContentView();
    }
}

// Needs a bound text: m_text is dereferenced unchecked, and updateTextUI, its caller, returns
// first when there is none.
void KXTextViewController::updateEffectUI() {
    ObservingOff off(m_isObserving);
    updateFillUI();
    m_btOutline->setChecked(m_text->isOutlineEnabled());
    m_outlineWidth.show(m_text->outlineWidth());
    m_cwOutline->setColor(nsColorFromRGBA(KXPackedRGBA(m_text->outlineColorValue())).toQColor());
    m_btGlow->setChecked(m_text->isGlowEnabled());
    m_glowBlur.show(m_text->glowBlur());
    m_glowRadius.show(m_text->glowRadius());
    m_cwGlow->setColor(nsColorFromRGBA(KXPackedRGBA(m_text->glowColorValue())).toQColor());
    // setChecked with an unchanged state emits no toggled signal, so the layout is redone here in
    // any case.
    updateContentView();
}

// Refreshes the panel when the text's fontScale changes.
void KXTextViewController::FontScaleObserver::observeValue(const QString&, kx::Observable*, const kx::Value&,
                                                            const kx::Value&) {
    // The inspector's own size changes are shown already.
    if (m_inspector.m_isObserving)
        m_inspector.updateTextUI();
}

// Must run while m_text is still the old text, so that the observer is removed from the object it
// was added to. Resetting the storage and zeroing the id make a second call skip the edit
// observer.
void KXTextViewController::stopObservingStorage() {
    if (m_text)
        m_text->removeObserver(&m_fontScaleObserver, kFontScaleKey);
    if (m_storage && m_storageObserver)
        m_storage->removeEditObserver(m_storageObserver);
    m_storage.reset();
    m_storageObserver = 0;
}

// Binds the panel to a graph only when it is a shape holding word-art text. For any other graph,
// both pointers are cleared and every handler returns early.
void KXTextViewController::updateUIWithGraph(const std::shared_ptr<KXGraph>& graph) {
    auto* shape = dynamic_cast<KXShape*>(graph.get());
    auto* text = shape ? dynamic_cast<KXAdvancedText*>(shape->text()) : nullptr;
    stopObservingStorage();
    if (!text) {
        m_graph.reset();
        m_text.reset();
        return;
    }
    m_graph = graph;
    // Shares ownership of the text the shape holds, so the pointer stays valid while the panel
    // shows it.
    m_text = std::static_pointer_cast<KXAdvancedText>(text->shared_from_this());
    m_text->addObserver(&m_fontScaleObserver, kFontScaleKey);
    view();
    updateTextUI();
    postNeedToUpdateContentView();
    // Edits of the words made elsewhere (undo, the canvas) show in the controls.
    m_storage = m_text->textStoragePtr();
    // The returned id is kept so stopObservingStorage can remove this callback, which captures
    // this, before the text or the inspector changes.
    m_storageObserver = m_storage->addEditObserver([this](const kx::TextEdit&) {
        if (m_isObserving)
            updateTextUI();
    });
}

// With no bound text, default attributes are returned.
kx::TextAttributes KXTextViewController::currentAttributes() const {
    return m_text ? m_text->currentAttributes() : kx::TextAttributes();
}

// Refreshes every control from the bound text under ObservingOff. Bold and italic come from the
// face the words are drawn with; the other styles come from the attributes.
void KXTextViewController::updateTextUI() {
    if (!m_text || !view())
        return;
    ObservingOff off(m_isObserving);
    const QString words = m_text->textStorage().attributedString().string();
    // The words are replaced only when they differ, so that the echo of the field's own typing
    // does not reset the field's contents and cursor.
    if (m_textView->toPlainText() != words)
        m_textView->setPlainText(words);
    const kx::TextAttributes attributes = currentAttributes();
    m_segmentTextAlignment->setSelectedSegment(segmentOfAlignment(attributes.effectiveParagraphStyle().alignment));
    m_scVerticalAlignment->selectSegmentWithTag(int(m_text->verticalAlignment()));
    const kx::Font font = attributes.effectiveFont().drawnFace();
    // A family missing from the list gives index -1, which leaves the pop-up showing no family.
    m_pubTextFamily->setCurrentIndex(m_pubTextFamily->findText(font.family()));
    updateStyleWithFont(font, attributes);
    // The size shown is the font scale times kSizePerScale, the same conversion modifyFont uses.
    const double size = m_text->fontScale() * kSizePerScale;
    m_stTextSize->setValue(size);
    m_tfTextSize->setText(sizeText(size));
    updateEffectUI();
}

// Rebuilds the face pop-up for the font's family and sets the toggles. Bold and italic are enabled
// only when some member of the family has that trait.
void KXTextViewController::updateStyleWithFont(const kx::Font& font, const kx::TextAttributes& attributes) {
    ObservingOff off(m_isObserving);
    m_pubFontStyle->clear();
    m_segmentFontStyle->setSegmentEnabled(StyleBold, false);
    m_segmentFontStyle->setSegmentEnabled(StyleItalic, false);
    for (int i = 0; i < m_segmentFontStyle->segmentCount(); ++i)
        m_segmentFontStyle->setSelected(i, false);
    int selected = 0;
    const QStringList members = membersOfFamily(font.family());
    for (int i = 0; i < members.size(); ++i) {
        // Each member is built at 12 points only to read its traits and give its pop-up item a
        // preview.
        const kx::Font member = kx::Font::withFamily(font.family(), members[i], 12);
        if (member.isBold())
            m_segmentFontStyle->setSegmentEnabled(StyleBold, true);
        if (member.isItalic())
            m_segmentFontStyle->setSegmentEnabled(StyleItalic, true);
        m_pubFontStyle->addItem(members[i]);
        m_pubFontStyle->setItemData(i, member.qfont(), Qt::FontRole);
        // When no member's name matches the font's style, the first member, index 0, stays
        // selected.
        if (members[i] == font.style())
            selected = i;
    }
    if (!members.isEmpty())
        m_pubFontStyle->setCurrentIndex(selected);
    // m_styles records what the toggles show, so that styleSegmentsChanged can tell which segment
    // a click changed.
    m_styles[StyleBold] = font.isBold();
    m_styles[StyleItalic] = font.isItalic();
    // An absent attribute counts as off; the outline shows as on for any non-zero stroke width.
    m_styles[StyleUnderline] = attributes.underline.value_or(0) != 0;
    m_styles[StyleStrikethrough] = attributes.strikethrough.value_or(0) != 0;
    m_styles[StyleOutline] = attributes.strokeWidth.value_or(0) != 0;
    for (int i = 0; i < 5; ++i)
        m_segmentFontStyle->setSelected(i, m_styles[i]);
}

// Applies `change` to the shown text as one undoable edit, with observing off so that the
// storage's edit callback does not refresh the controls in the middle of it.
void KXTextViewController::editText(const std::function<void(kx::TextAttributes&)>& change) {
    if (!m_text)
        return;
    ObservingOff off(m_isObserving);
    editTextAttributes(shownText(), change);
}

// The face the toggles ask for. With "Bold" chosen in the pop-up but only italic toggled on, the
// chosen face does not match, so fontWithFamily looks for a face that is italic and not bold, and
// the chosen face is used when the family has none.
kx::Font KXTextViewController::faceForToggles() const {
    const kx::Font current = currentAttributes().effectiveFont().drawnFace();
    const QStringList members = membersOfFamily(current.family());
    if (members.isEmpty())
        return current;
    // An empty pop-up (-1) reads as the first member, and an index past the members as the last.
    const int selected = std::clamp(m_pubFontStyle->currentIndex(), 0, int(members.size()) - 1);
    const bool bold = m_segmentFontStyle->isSelected(StyleBold);
    const bool italic = m_segmentFontStyle->isSelected(StyleItalic);
    auto matches = [&](int i) {
        const kx::Font member = kx::Font::withFamily(current.family(), members[i], 12);
        return member.isBold() == bold && member.isItalic() == italic;
    };
    if (matches(selected))
        return kx::Font::withFamily(current.family(), members[selected], current.pointSize());
    return fontWithFamily(current.family(), bold, italic, current.pointSize())
        .value_or(kx::Font::withFamily(current.family(), members[selected], current.pointSize()));
}

// Puts the whole text in the regular face of the chosen family, each run keeping its own size. A
// family with no listed members is ignored.
void KXTextViewController::familyChanged() {
    if (!m_isObserving || !m_text)
        return;
    const QString family = m_pubTextFamily->currentText();
    const QStringList members = membersOfFamily(family);
    if (members.isEmpty())
        return;
    editText([&](kx::TextAttributes& run) {
        run.font = kx::Font::withFamily(family, members.front(), run.effectiveFont().pointSize());
    });
    // The style controls are rebuilt from the family's regular face, so the face pop-up and
    // toggles match what was applied.
    const kx::TextAttributes attributes = currentAttributes();
    updateStyleWithFont(kx::Font::withFamily(family, members.front(), attributes.effectiveFont().pointSize()),
                        attributes);
}

// Applies the chosen face of the text's current family to every run, keeping each run's size; an
// index past the family's members changes nothing.
void KXTextViewController::faceChanged() {
    if (!m_isObserving || !m_text)
        return;
    const QString family = currentAttributes().effectiveFont().drawnFace().family();
    const QStringList members = membersOfFamily(family);
    // An empty pop-up's -1 is read as the first face.
    const int index = std::max(0, m_pubFontStyle->currentIndex());
    if (index >= members.size())
        return;
    editText([&](kx::TextAttributes& run) {
        run.font = kx::Font::withFamily(family, members[index], run.effectiveFont().pointSize());
    });
    const kx::TextAttributes attributes = currentAttributes();
    updateStyleWithFont(kx::Font::withFamily(family, members[index], attributes.effectiveFont().pointSize()),
                        attributes);
}

// A click in a select-any control flips one segment. The first segment whose state differs from
// m_styles is taken as the changed one, and bold is the fallback when none differs.
void KXTextViewController::styleSegmentsChanged() {
    if (!m_isObserving || !m_text)
        return;
    bool state[5];
    for (int i = 0; i < 5; ++i)
        state[i] = m_segmentFontStyle->isSelected(i);
    int changed = StyleBold;
    for (int i = 0; i < 5; ++i) {
        if (state[i] != m_styles[i]) {
            changed = i;
            break;
        }
    }
    editText([&](kx::TextAttributes& run) {
        switch (changed) {
        case StyleBold:
        case StyleItalic: {
            // A run whose family has no face with the asked traits keeps its font.
            const kx::Font font = run.effectiveFont().drawnFace();
            // Only the toggled trait comes from the segment; the other comes from each run's own
            // face. A bold-italic run whose italic is switched off asks for a bold, upright face.
            const bool bold = changed == StyleBold ? state[StyleBold] : font.isBold();
            const bool italic = changed == StyleItalic ? state[StyleItalic] : font.isItalic();
            if (auto face = fontWithFamily(font.family(), bold, italic, font.pointSize()))
                run.font = *face;
            break;
        }
        case StyleUnderline:
            run.underline = state[StyleUnderline] ? kx::kUnderlineSingle : kx::kUnderlineNone;
            break;
        case StyleStrikethrough:
            run.strikethrough = state[StyleStrikethrough] ? 1 : 0;
            break;
        default:
            // The remaining case is the outline: a positive stroke width outlines the glyphs, and
            // 0 removes the outline.
            run.strokeWidth = state[StyleOutline] ? kx::inspectors::kTextOutlineStrokeWidth : 0;
            break;
        }
    });
    // The toggles are rebuilt from the face they now ask for and from the new attributes, so
    // m_styles matches the next click's baseline.
    updateStyleWithFont(faceForToggles(), currentAttributes());
}

// The menu's way to set one style: tags are offset from TagStyleBold, and tags outside
// bold..outline are ignored. The segment is set first, then the whole combination is applied in
// one edit.
void KXTextViewController::setStyle(int tag, bool on) {
    const int segment = tag - TagStyleBold;
    if (!m_text || segment < StyleBold || segment > StyleOutline || !view())
        return;
    m_segmentFontStyle->setSelected(segment, on);
    const bool underline = m_segmentFontStyle->isSelected(StyleUnderline);
    const bool strikethrough = m_segmentFontStyle->isSelected(StyleStrikethrough);
    const bool outline = m_segmentFontStyle->isSelected(StyleOutline);
    // Computed after setSelected, so that the face reflects the new toggle.
    const kx::Font face = faceForToggles();
    {
        ObservingOff off(m_isObserving);
        applyTextStyles(shownText(), face, underline, strikethrough, outline);
    }
    updateStyleWithFont(face, currentAttributes());
}

// With no segment selected, the tag falls below TagAlignLeft, and textAlignChangeWithTag reads it
// as left.
void KXTextViewController::alignmentChanged() {
    if (m_isObserving && m_text)
        textAlignChangeWithTag(TagAlignLeft + m_segmentTextAlignment->selectedSegment());
}

void KXTextViewController::textAlignChangeWithTag(int tag) {
    if (!m_text || !view())
        return;
    // Any tag outside the four alignment tags gives segment 0, left.
    const int segment = tag >= TagAlignLeft && tag <= TagAlignJustified ? tag - TagAlignLeft : 0;
    ObservingOff off(m_isObserving);
    m_segmentTextAlignment->setSelectedSegment(segment);
    alignText(shownText(), alignmentOfSegment(segment));
}

// No selection (-1) is stored as 0, the top.
void KXTextViewController::verticalAlignmentChanged() {
    if (m_isObserving && m_text)
        m_text->setVerticalAlignment(std::uint64_t(std::max(0, m_scVerticalAlignment->selectedSegment())));
}

// setTextSize clamps the size again, into kMinimumTextSize..kMaximumTextSize, before the text
// records it.
void KXTextViewController::setFontScaleFromSize(double size) {
    ObservingOff off(m_isObserving);
    setTextSize(shownText(), size);
}

// Clamps to the stepper's range, then shows the size in the stepper and field before applying it.
void KXTextViewController::setSize(double size) {
    ObservingOff off(m_isObserving);
    size = std::clamp(size, kMinimumSize, kMaximumSize);
    m_stTextSize->setValue(size);
    m_tfTextSize->setText(sizeText(size));
    setFontScaleFromSize(size);
}

void KXTextViewController::sizeStepped() {
    if (m_isObserving && m_text)
        setSize(m_stTextSize->value());
}

// While typing, the field keeps exactly what was typed; only the stepper and the text follow the
// clamped value, so "5000" applies kMaximumSize and still reads "5000" until typing ends.
void KXTextViewController::sizeTyped(const QString& typed) {
    if (!m_isObserving || !m_text)
        return;
    // Input that is not a number leaves the size as it was.
    const std::optional<double> value = kx::controls::typedNumber(typed);
    if (!value)
        return;
    const double size = std::clamp(*value, kMinimumSize, kMaximumSize);
    ObservingOff off(m_isObserving);
    m_stTextSize->setValue(size);
    setFontScaleFromSize(size);
}

// The field then shows the stepper's size in sizeText's form.
void KXTextViewController::sizeEditingEnded() {
    if (!m_isObserving || !m_text)
        return;
    ObservingOff off(m_isObserving);
    m_tfTextSize->setText(sizeText(m_stTextSize->value()));
}

// Bigger or smaller by 2 from the text's shown size: 12 becomes 14 for TagBigger, while any other
// tag makes it 10. setSize clamps the result. Locked objects are not changed.
void KXTextViewController::modifyFont(int tag) {
    if (!m_text || !view() || (m_graph && m_graph->isLocked()))
        return;
    // Any tag other than TagBigger steps the size down.
    const double step = tag == TagBigger ? 2 : -2;
    setSize(m_text->fontScale() * kSizePerScale + step);
}

void KXTextViewController::wordsChanged() {
    if (!m_isObserving || !m_text)
        return;
    ObservingOff off(m_isObserving);
    // The group wraps the change of words and its undo registration, so they undo as one step.
    PageUndoGroup group(*this);
    // Only the characters that changed are kept for undo, so that a keystroke neither copies the whole text
    // nor keeps it once more for every step.
    const KXAdvancedText::Replacement replacement = m_text->setString(m_textView->toPlainText());
    KXCanvas* page = m_graph ? m_graph->canvas() : nullptr;
    // An edit that changed nothing registers no undo step.
    if (page && !replacement.changedNothing()) {
        std::weak_ptr<kx::Object> weak = m_text;
        // The undo closure holds the text weakly, so it does not keep the text alive, and it does
        // nothing once the text is gone.
        page->undoManager().registerUndo(m_text.get(), [weak, replacement] {
            if (auto text = std::dynamic_pointer_cast<KXText>(weak.lock()))
                text->undoReplacement(replacement.range, replacement.replaced);
        });
    }
    // The frame stays as it is: words typed beyond it are kept and not drawn. The storage's edit has
    // already redrawn the lines it changed.
}

// No bound text, a panel not yet built or a locked object leave every item in the default state.
// Bold, italic and underline follow their segments' enabled state; alignment items are checked
// when they match the selected segment; other tags are simply enabled.
KXTextViewController::MenuItemState KXTextViewController::validateMenuItem(int tag) const {
    MenuItemState state;
    if (!m_text || !m_segmentFontStyle || (m_graph && m_graph->isLocked()))
        return state;
    state.enabled = true;
    if (tag == TagBold)
        state.enabled = m_segmentFontStyle->isSegmentEnabled(StyleBold);
    else if (tag == TagItalic)
        state.enabled = m_segmentFontStyle->isSegmentEnabled(StyleItalic);
    else if (tag == TagUnderline)
        state.enabled = m_segmentFontStyle->isSegmentEnabled(StyleUnderline);
    else if (tag >= TagAlignLeft && tag <= TagAlignJustified)
        state.on = m_segmentTextAlignment->selectedSegment() == tag - TagAlignLeft;
    return state;
}
