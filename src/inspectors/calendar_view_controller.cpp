/*
 * Builds the calendar inspector panel and keeps it and the shown calendar in step. loadView lays
 * the controls out from top to bottom with a running y offset and connects each control's signal
 * to a handler. Every handler is skipped while m_updatingUI is set, and both loadView and
 * updateUIWithGraph set that flag while they fill controls. updateUIWithGraph keeps the calendar
 * as a shared pointer; handlers write its settings by key through changeCalendarKeyPath, or write
 * its colours through the kColors setters, and then redraw it. Number fields, their steppers and
 * the gap sliders are kept showing one value, and the font menu may hold an extra first item for a
 * family that has no item of its own.
 */
#include "inspectors/calendar_view_controller.h"

#include "controls/color_well.h"
#include "controls/segmented_control.h"
#include "controls/control_style.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"
#include "controls/font_family_menu.h"
#include "inspectors/inspector_support.h"
#include "model/calendar.h"
#include "model/canvas.h"
#include "platform/foundation/undo_manager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>

#include <algorithm>
#include <cmath>

using namespace kx::inspectors;
using kx::localized;
using kx::controls::KXColorWell;
using kx::controls::KXSegmentedControl;
using kx::controls::KXStepper;

namespace {
// Width of the whole panel; controls that stretch to the right edge stop 8 px before it.
constexpr int kCalendarWidth = kSectionWidth;
constexpr int kCalendarRow = kValueRowHeight;
// Both gap rows show this value until a calendar is shown.
constexpr int kInitialGap = 10;
// The wells of a pair, text and background, start further right than the value rows' controls: their
// labels are longer.
constexpr int kFirstWellX = 72;
// Wells in a pair are 58 px wide, so the second well starts 4 px after the first one ends (72 + 58
// = 130, and 72 + 62 = 134).
constexpr int kSecondWellX = kFirstWellX + 62;

// One colour's getter and setter as member pointers, so a single table can fill the wells and also
// write a well's colour back.
struct ColorAccess {
    const kx::Color& (KXCalendar::*get)() const;
    void (KXCalendar::*set)(const kx::Color&);
};
// Indexed by Well, so the entries must follow the enum's order: updateUIWithGraph and
// changeCalendarColorWithColorWell both look colours up here by their Well value.
constexpr ColorAccess kColors[KXCalendarViewController::WellCount] = {
    {&KXCalendar::yearColor, &KXCalendar::setYearColor},
    {&KXCalendar::monthColor, &KXCalendar::setMonthColor},
    {&KXCalendar::dayColor, &KXCalendar::setDayColor},
    {&KXCalendar::dayBKColor, &KXCalendar::setDayBKColor},
    {&KXCalendar::weekendColor, &KXCalendar::setWeekendColor},
    {&KXCalendar::weekendBKColor, &KXCalendar::setWeekendBKColor},
    {&KXCalendar::weekdayColor, &KXCalendar::setWeekdayColor},
    {&KXCalendar::weekdayBKColor, &KXCalendar::setWeekdayBKColor},
    {&KXCalendar::adjDayColor, &KXCalendar::setAdjDayColor},
    {&KXCalendar::adjDayBKColor, &KXCalendar::setAdjDayBKColor},
};

// These strings are also the calendar keys that the alignment controls pass to
// changeCalendarKeyPath, so they must match the calendar's setting names.
const QString kYearAlignmentKey = QStringLiteral("yearAlignment");
const QString kMonthAlignmentKey = QStringLiteral("monthAlignment");

// Writes one value into a field and its stepper together, each wrapped in quietly, so the pair
// agree after a clamp or a fill.
void showNumber(QLineEdit* field, KXStepper* stepper, int value) {
    quietly(field, [value](QLineEdit* f) { f->setText(QString::asprintf("%d", value)); });
    quietly(stepper, [value](KXStepper* s) { s->setValue(value); });
}

// The label runs from the label column to 2 px short of the control column and is 4 px shorter
// than the row.
QLabel* makeLabel(QWidget* parent, int y, const char* key) {
    auto* label = new QLabel(localized(key), parent);
    label->setGeometry(kValueRowLabelX, y, kValueRowControlX - kValueRowLabelX - 2, kCalendarRow - 4);
    return label;
}
}  // namespace

KXCalendarViewController::KXCalendarViewController() = default;
KXCalendarViewController::~KXCalendarViewController() = default;

// A null calendar makes this a no-op, so handlers can run while no calendar is shown.
void KXCalendarViewController::changeCalendarKeyPath(const QString& key, const kx::Value& value,
                                                     KXCalendar* calendar) {
    if (calendar)
        calendar->setValueForKey(key, value);
}

// Lays out a label, a 50 px field and, 2 px after it, a 16 px stepper bound to the field. The
// stepper is handed back through the out parameter and the field is returned. Typing goes to
// textChanged, the end of editing to editingEnded, and stepper clicks to the stepped handler for
// the field.
QLineEdit* KXCalendarViewController::makeNumberRow(QWidget* parent, int y, const char* label, int minimum,
                                                   int maximum, KXStepper** stepper, Field field) {
    makeLabel(parent, y, label);
    auto* text = new QLineEdit(parent);
    text->setGeometry(kValueRowControlX, y, 50, kCalendarRow - 4);
    auto* step = new KXStepper(parent);
    step->setRange(minimum, maximum);
    step->setValueField(text);
    step->setGeometry(kValueRowControlX + 52, y, 16, kCalendarRow - 4);
    *stepper = step;
    connect(text, &QLineEdit::textEdited, this, [this, field](const QString& typed) { textChanged(field, typed); });
    connect(text, &QLineEdit::editingFinished, this, [this, field] { editingEnded(field); });
    connect(step, &KXStepper::activated, this, [this, field] {
        if (m_updatingUI)
            return;
        // Only the Year, FirstMonth and EndMonth fields are built here, so any other field falls
        // through to endMonthStepped.
        if (field == Field::Year)
            yearStepped();
        else if (field == Field::FirstMonth)
            firstMonthStepped();
        else
            endMonthStepped();
    });
    return text;
}

// The selected segment's index, 0 to 2 for Left, Center, Right, is the value written under the
// key.
KXSegmentedControl* KXCalendarViewController::makeAlignment(QWidget* parent, int x, int y, const QString& key,
                                                            const char* title) {
    auto* control = new KXSegmentedControl(parent);
    control->setAccessibleName(localized(title));
    control->setSegmentCount(3);
    const char* const labels[] = {"Left", "Center", "Right"};
    for (int i = 0; i < 3; ++i)
        control->setLabel(i, localized(labels[i]));
    // The control stretches from x to 8 px before the panel's edge; for example, x = 8 gives a
    // width of kCalendarWidth - 16.
    control->setGeometry(x, y, kCalendarWidth - 8 - x, kCalendarRow - 4);
    connect(control, &KXSegmentedControl::activated, this, [this, key](int segment) {
        if (!m_updatingUI)
            alignmentChanged(key, segment);
    });
    return control;
}

void KXCalendarViewController::makeWellPair(QWidget* parent, int y, const char* label, Well text, Well background,
                                            QCheckBox** toggle) {
    // A switch takes the row above the wells (y - kCalendarRow + 2). That is why loadView moves
    // down two rows before the Weekdays and Adjacent Days pairs.
    if (toggle) {
        *toggle = new QCheckBox(localized(label), parent);
        (*toggle)->setGeometry(kValueRowLabelX, y - kCalendarRow + 2, kCalendarWidth - 12, kCalendarRow - 4);
    } else {
        // Without a switch, a plain title sits to the left of the first well and ends 2 px before
        // it.
        auto* title = new QLabel(localized(label), parent);
        title->setGeometry(kValueRowLabelX, y, kFirstWellX - kValueRowLabelX - 2, kCalendarRow - 4);
    }
    // The first well colours the row's text and the second its background; the loop places them at
    // kFirstWellX and kSecondWellX.
    const Well wells[] = {text, background};
    for (int i = 0; i < 2; ++i) {
        makeWell(parent, i == 0 ? kFirstWellX : kSecondWellX, y, 58, wells[i]);
        // The two wells of a row differ by what they colour: the row's text or its background.
        m_wells[wells[i]]->setAccessibleName(
            localized(i == 0 ? "RowTextColorName" : "RowBackgroundColorName").arg(localized(label)));
    }
}

// Stores the well at its Well index, which the colour table and the accessors rely on. Colour
// picks are forwarded with that index unless the controls are being filled.
void KXCalendarViewController::makeWell(QWidget* parent, int x, int y, int width, Well well) {
    m_wells[well] = new KXColorWell(parent);
    m_wells[well]->setGeometry(x, y, width, kCalendarRow - 6);
    connect(m_wells[well], &KXColorWell::colorChanged, this, [this, well](const QColor& color) {
        if (!m_updatingUI)
            changeCalendarColorWithColorWell(well, color);
    });
}

// m_updatingUI stays set for the whole build, so the initial values shown below reach no calendar.
QWidget* KXCalendarViewController::loadView() {
    m_updatingUI = true;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("CalendarView"));
    // A 4 px top margin.
    int y = 4;

    makeLabel(view, y, "Font");
    m_pubFont = new QComboBox(view);
    m_pubFont->setObjectName(QStringLiteral("pubCalendarFont"));
    // A pop-up reads as what it chooses, not as the choice it shows.
    m_pubFont->setAccessibleName(localized(QStringLiteral("Font")));
    m_pubFont->setGeometry(kValueRowControlX, y, kCalendarWidth - 8 - kValueRowControlX, kCalendarRow - 4);
    // The open list shows each family in its own face, and so does the closed button for the chosen one.
    if (std::unique_ptr<QMenu> families = fontFamilyMenu()) {
        for (QAction* action : families->actions()) {
            m_pubFont->addItem(action->text());
            m_pubFont->setItemData(m_pubFont->count() - 1, action->font(), Qt::FontRole);
        }
    }
    // QComboBox::activated fires only on a user's choice, so picks made in code reach fontChanged
    // only through the explicit calls.
    connect(m_pubFont, &QComboBox::activated, this, [this](int index) {
        if (!m_updatingUI)
            fontChanged(index);
    });
    // The closed button takes the chosen family's face once a calendar is shown (showFontName): loading a
    // face costs a font file read, which a launch showing no calendar need not pay.
    connect(m_pubFont, &QComboBox::currentIndexChanged, this, [this] { drawChosenFont(); });
    y += kCalendarRow;

    m_tfYear = makeNumberRow(view, y, "Year", kFirstYear, kLastYear, &m_stYear, Field::Year);
    // Before any calendar is shown, the year is the current one, kept within kFirstYear to
    // kLastYear.
    showNumber(m_tfYear, m_stYear, std::clamp(QDate::currentDate().year(), kFirstYear, kLastYear));
    // The extra 4 px separate the year group from the rows below it.
    y += kCalendarRow + 4;

    m_btShowYear = new QCheckBox(localized("Show Year"), view);
    m_btShowYear->setGeometry(kValueRowLabelX, y, kCalendarWidth - 12, kCalendarRow - 4);
    connect(m_btShowYear, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updatingUI)
            showYearChanged(on);
    });
    y += kCalendarRow;
    // The alignments take the panel's width, so that their segments show whole titles.
    m_scYearAlignment = makeAlignment(view, 8, y, kYearAlignmentKey, "Year Alignment");
    y += kCalendarRow;
    makeLabel(view, y, "Color");
    makeWell(view, kValueRowControlX, y, 60, YearColor);
    m_wells[YearColor]->setAccessibleName(localized("Year Color"));
    y += kCalendarRow + 4;

    // A fresh panel shows the full year, January to December.
    m_tfFirstMonth = makeNumberRow(view, y, "From", 1, 12, &m_stFirstMonth, Field::FirstMonth);
    showNumber(m_tfFirstMonth, m_stFirstMonth, 1);
    y += kCalendarRow;
    m_tfEndMonth = makeNumberRow(view, y, "To", 1, 12, &m_stEndMonth, Field::EndMonth);
    showNumber(m_tfEndMonth, m_stEndMonth, 12);
    y += kCalendarRow;

    // One loop builds both gap rows; the month title controls are placed right after the Months
    // row.
    struct GapSetup {
        ValueRow* row;
        const char* label;
        Field field;
    };
    auto* spacing = new QLabel(localized("Spacing"), view);
    spacing->setGeometry(kValueRowLabelX, y, kCalendarWidth - 12, kCalendarRow - 4);
    y += kCalendarRow;
    for (const GapSetup& gap : {GapSetup{&m_monthSpace, "Months", Field::MonthGap},
                                GapSetup{&m_daySpace, "Days", Field::DayGap}}) {
        *gap.row = makeValueRow(view, y, localized(gap.label), 0, 100);
        gap.row->show(kInitialGap);
        // The slider and the stepper both go to gapChanged, which shows the value across the whole
        // row.
        connect(gap.row->slider, &QSlider::valueChanged, this, [this, field = gap.field](int value) {
            if (!m_updatingUI)
                gapChanged(field, value);
        });
        connect(gap.row->stepper, &KXStepper::activated, this, [this, field = gap.field, row = gap.row] {
            if (!m_updatingUI)
                gapChanged(field, row->stepper->value());
        });
        connect(gap.row->field, &QLineEdit::textEdited, this,
                [this, field = gap.field](const QString& typed) { textChanged(field, typed); });
        connect(gap.row->field, &QLineEdit::editingFinished, this, [this, field = gap.field] { editingEnded(field); });
        y += kCalendarRow;
        // The month title block sits between the Months and Days gap rows.
        if (gap.field == Field::MonthGap) {
            auto* titles = new QLabel(localized("Month Titles"), view);
            titles->setGeometry(kValueRowLabelX, y, kCalendarWidth - 12, kCalendarRow - 4);
            y += kCalendarRow;
            m_scMonthAlignment = makeAlignment(view, 8, y, kMonthAlignmentKey, "Month Title Alignment");
            y += kCalendarRow;
            makeLabel(view, y, "Color");
            makeWell(view, kValueRowControlX, y, 60, MonthColor);
            m_wells[MonthColor]->setAccessibleName(localized("Month Title Color"));
            y += kCalendarRow + 4;
        }
    }

    makeWellPair(view, y, "Days", DayColor, DayBKColor, nullptr);
    y += kCalendarRow;
    makeWellPair(view, y, "Weekend", WeekendColor, WeekendBKColor, nullptr);
    // Two rows: the next pair's switch sits on the row above its wells.
    y += 2 * kCalendarRow;
    makeWellPair(view, y, "Weekdays", WeekdayColor, WeekdayBKColor, &m_btWeekday);
    // makeWellPair has just set m_btWeekday, so this connect has a control to attach to.
    connect(m_btWeekday, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updatingUI)
            weekdayChanged(on);
    });
    y += 2 * kCalendarRow;
    makeWellPair(view, y, "Adjacent Days", AdjDayColor, AdjDayBKColor, &m_btAdjDay);
    connect(m_btAdjDay, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updatingUI)
            adjacentDayChanged(on);
    });
    y += kCalendarRow + 4;
    // The panel's height is wherever the last row ended.
    view->resize(kCalendarWidth, y);
    m_updatingUI = false;
    return view;
}

void KXCalendarViewController::updateUIWithGraph(const std::shared_ptr<KXGraph>& graph) {
    // This is null for a non-calendar, which is kept too, so later handlers see no calendar. With
    // a calendar but no view yet, it is only stored.
    m_calendar = std::dynamic_pointer_cast<KXCalendar>(graph);
    if (!m_calendar || !view())
        return;
    m_updatingUI = true;
    KXCalendar& c = *m_calendar;
    showFontName(c.fontName());
    showNumber(m_tfYear, m_stYear, c.year());
    showNumber(m_tfFirstMonth, m_stFirstMonth, c.firstMonth());
    // The end month is derived from the first month and the count; for example, first 3 and count
    // 4 give 6.
    showNumber(m_tfEndMonth, m_stEndMonth, c.firstMonth() + c.monthCount() - 1);

    m_btShowYear->setChecked(c.isShowYear());
    // The year alignment and year colour can only be edited while the year is shown.
    m_scYearAlignment->setEnabled(c.isShowYear());
    m_wells[YearColor]->setWellEnabled(c.isShowYear());
    m_scYearAlignment->setSelectedSegment(c.yearAlignment());
    m_monthSpace.show(c.monthGap());
    m_scMonthAlignment->setSelectedSegment(c.monthAlignment());
    m_daySpace.show(c.dayGap());
    m_btWeekday->setChecked(c.hasWeekday());
    m_btAdjDay->setChecked(c.hasAdjacentDay());
    for (Well well : {WeekdayColor, WeekdayBKColor})
        m_wells[well]->setWellEnabled(c.hasWeekday());
    for (Well well : {AdjDayColor, AdjDayBKColor})
        m_wells[well]->setWellEnabled(c.hasAdjacentDay());
    for (int well = 0; well < WellCount; ++well) {
        // Colours are read through the table in Well order; a null colour leaves that well showing
        // whatever it had before.
        const kx::Color& color = (c.*kColors[well].get)();
        if (!color.isNull())
            m_wells[well]->setColor(color.toQColor());
    }
    m_updatingUI = false;
}

void KXCalendarViewController::redraw() {
    if (m_calendar)
        m_calendar->setNeedsDisplay();
}

// An index of -1 writes nothing but still redraws.
void KXCalendarViewController::fontChanged(int index) {
    if (index >= 0 && m_calendar) {
        const QString family = m_pubFont->itemText(index);
        // Choosing the family the calendar has (the missing one included) is no edit.
        if (family != m_calendar->fontName())
            changeCalendarKeyPath(QStringLiteral("fontName"), family, m_calendar.get());
        // Any pick other than the extra first item means the calendar now uses a listed family, so
        // the extra item goes.
        if (m_hasMissingFontItem && index != 0)
            removeMissingFontItem();
    }
    redraw();
}

// The search is exact and case-sensitive.
void KXCalendarViewController::showFontName(const QString& family) {
    int index = m_pubFont->findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The extra item is dropped when the family is not it. The search runs again because removing
    // item 0 moves every other item up by one; for example, a match at 5 becomes 4.
    if (m_hasMissingFontItem && index != 0) {
        removeMissingFontItem();
        index = m_pubFont->findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    // An empty family adds no item and leaves the current selection as it was.
    if (index < 0 && !family.isEmpty()) {
        quietly(m_pubFont, [&family](QComboBox* box) {
            box->insertItem(0, family);
            // The item is titled in the parent's font, or in the application font when there is no
            // parent.
            box->setItemData(0, box->parentWidget() ? box->parentWidget()->font() : QApplication::font(), Qt::FontRole);
        });
        m_hasMissingFontItem = true;
        index = 0;
    }
    if (index >= 0)
        m_pubFont->setCurrentIndex(index);
    drawChosenFont();
}

void KXCalendarViewController::removeMissingFontItem() {
    // Removing item 0 shifts the current index, so the button's face is drawn again afterwards.
    quietly(m_pubFont, [](QComboBox* box) { box->removeItem(0); });
    m_hasMissingFontItem = false;
    drawChosenFont();
}

void KXCalendarViewController::drawChosenFont() {
    // The pop-up buttons' title font, with the chosen family in place of its own.
    QFont font = kx::controls::darkGreyTitleFont();
    const int index = m_pubFont->currentIndex();
    // The extra item keeps the title font, since it has no face of its own.
    if (index >= 0 && !(m_hasMissingFontItem && index == 0)) {
        const QFont face = m_pubFont->itemData(index, Qt::FontRole).value<QFont>();
        font.setFamilies({face.family()});
    }
    m_pubFont->setFont(font);
}

void KXCalendarViewController::showYearChanged(bool on) {
    m_scYearAlignment->setEnabled(on);
    m_wells[YearColor]->setWellEnabled(on);
    changeCalendarKeyPath(QStringLiteral("isShowYear"), on, m_calendar.get());
    redraw();
}

void KXCalendarViewController::yearStepped() {
    // The stepper holds a double, so the value is rounded before it is shown and written.
    const int year = int(std::lround(m_stYear->value()));
    quietly(m_tfYear, [year](QLineEdit* f) { f->setText(QString::asprintf("%d", year)); });
    changeCalendarKeyPath(QStringLiteral("year"), year, m_calendar.get());
    redraw();
}

void KXCalendarViewController::setFirstMonthAndCount(int first, int count) {
    if (!m_calendar)
        return;
    // Grouping happens only when the calendar is on a page. Without one, the two writes still
    // happen, ungrouped, with monthCount written first.
    KXCanvas* page = m_calendar->canvas();
    if (page)
        page->undoManager().beginUndoGrouping();
    changeCalendarKeyPath(QStringLiteral("monthCount"), count, m_calendar.get());
    changeCalendarKeyPath(QStringLiteral("firstMonth"), first, m_calendar.get());
    if (page)
        page->undoManager().endUndoGrouping();
}

void KXCalendarViewController::firstMonthStepped() {
    const int last = int(std::lround(m_stEndMonth->value()));
    // The first month cannot pass the last; for example, last 6 and stepper 9 give first 6 and a
    // count of 1, so the end month stays where it was.
    const int first = std::min(int(std::lround(m_stFirstMonth->value())), last);
    showNumber(m_tfFirstMonth, m_stFirstMonth, first);
    setFirstMonthAndCount(first, last - first + 1);
    redraw();
}

void KXCalendarViewController::endMonthStepped() {
    const int first = int(std::lround(m_stFirstMonth->value()));
    // The last month cannot fall below the first; for example, first 4 and stepper 2 give last 4
    // and a count of 1. Only monthCount is written, since the first month is unchanged.
    const int last = std::max(int(std::lround(m_stEndMonth->value())), first);
    showNumber(m_tfEndMonth, m_stEndMonth, last);
    changeCalendarKeyPath(QStringLiteral("monthCount"), last - first + 1, m_calendar.get());
    redraw();
}

void KXCalendarViewController::gapChanged(Field which, double value) {
    const ValueRow& row = which == Field::MonthGap ? m_monthSpace : m_daySpace;
    // show makes the slider, stepper and field agree, whichever of them moved.
    row.show(value);
    changeCalendarKeyPath(which == Field::MonthGap ? QStringLiteral("monthGap") : QStringLiteral("dayGap"),
                          int(std::lround(value)), m_calendar.get());
    redraw();
}

void KXCalendarViewController::weekdayChanged(bool on) {
    for (Well well : {WeekdayColor, WeekdayBKColor})
        m_wells[well]->setWellEnabled(on);
    changeCalendarKeyPath(QStringLiteral("hasWeekday"), on, m_calendar.get());
    redraw();
}

void KXCalendarViewController::adjacentDayChanged(bool on) {
    for (Well well : {AdjDayColor, AdjDayBKColor})
        m_wells[well]->setWellEnabled(on);
    changeCalendarKeyPath(QStringLiteral("hasAdjacentDay"), on, m_calendar.get());
    redraw();
}

void KXCalendarViewController::alignmentChanged(const QString& key, int segment) {
    changeCalendarKeyPath(key, segment, m_calendar.get());
    redraw();
}

void KXCalendarViewController::changeCalendarColorWithColorWell(Well well, const QColor& color) {
    // The range check keeps the table lookup within kColors.
    if (!m_calendar || well < 0 || well >= WellCount)
        return;
    (m_calendar.get()->*kColors[well].set)(srgbColor(color));
}

// Runs on every keystroke; text that does not parse as a whole number is ignored until editing
// ends.
void KXCalendarViewController::textChanged(Field which, const QString& text) {
    if (m_updatingUI)
        return;
    const std::optional<int> read = kx::controls::typedWholeNumber(text);
    if (!read)
        return;
    const int typed = *read;
    const int first = int(std::lround(m_stFirstMonth->value()));
    const int last = int(std::lround(m_stEndMonth->value()));
    switch (which) {
    case Field::Year:
        // Years outside the range wait for the end of the editing.
        if (typed < kFirstYear || typed > kLastYear)
            return;
        quietly(m_stYear, [typed](KXStepper* s) { s->setValue(typed); });
        // The field already shows the typed year, and yearStepped writes the same value back and
        // sets the calendar.
        yearStepped();
        return;
    case Field::FirstMonth:
        if (typed > last) {
            // After the last month: the calendar shows the last month alone, and is drawn so.
            showNumber(m_tfFirstMonth, m_stFirstMonth, last);
            setFirstMonthAndCount(last, 1);
            showNumber(m_tfEndMonth, m_stEndMonth, last);
            redraw();
            return;
        }
        // Typed values are held to 1–12; for example, 0 is treated as 1, then applied through
        // firstMonthStepped like a stepper click.
        quietly(m_stFirstMonth, [typed](KXStepper* s) { s->setValue(std::clamp(typed, 1, 12)); });
        firstMonthStepped();
        return;
    case Field::EndMonth:
        // Before the first month, the end month snaps to the first and the count becomes 1; for
        // example, first 5 with 3 typed shows 5.
        if (typed < first) {
            showNumber(m_tfEndMonth, m_stEndMonth, first);
            changeCalendarKeyPath(QStringLiteral("monthCount"), 1, m_calendar.get());
            redraw();
            return;
        }
        quietly(m_stEndMonth, [typed](KXStepper* s) { s->setValue(std::clamp(typed, 1, 12)); });
        endMonthStepped();
        return;
    case Field::MonthGap:
    case Field::DayGap: {
        // The field keeps what was typed; the slider, the stepper and the calendar take it within range.
        const ValueRow& row = which == Field::MonthGap ? m_monthSpace : m_daySpace;
        // For example, typing 250 puts 100 into the slider, the stepper and the calendar, while
        // the field keeps 250 until editingEnded rewrites it.
        const int clamped = std::clamp(typed, 0, 100);
        quietly(row.slider, [clamped](QSlider* s) { s->setValue(clamped); });
        quietly(row.stepper, [clamped](KXStepper* s) { s->setValue(clamped); });
        changeCalendarKeyPath(which == Field::MonthGap ? QStringLiteral("monthGap") : QStringLiteral("dayGap"),
                              clamped, m_calendar.get());
        redraw();
        return;
    }
    }
}

// Text that does not parse counts as 0 before the clamp; for example, an emptied year field
// becomes kFirstYear.
void KXCalendarViewController::editingEnded(Field which) {
    if (m_updatingUI)
        return;
    auto rewrite = [](QLineEdit* field, int minimum, int maximum) {
        const int value = std::clamp(kx::controls::typedWholeNumber(field->text()).value_or(0), minimum, maximum);
        quietly(field, [value](QLineEdit* f) { f->setText(QString::asprintf("%d", value)); });
        return value;
    };
    switch (which) {
    case Field::Year: {
        const int year = rewrite(m_tfYear, kFirstYear, kLastYear);
        quietly(m_stYear, [year](KXStepper* s) { s->setValue(year); });
        yearStepped();
        return;
    }
    // Month and gap fields are only rewritten here, because their values were already applied
    // while typing.
    case Field::FirstMonth: rewrite(m_tfFirstMonth, 1, 12); return;
    case Field::EndMonth: rewrite(m_tfEndMonth, 1, 12); return;
    case Field::MonthGap: rewrite(m_monthSpace.field, 0, 100); return;
    case Field::DayGap: rewrite(m_daySpace.field, 0, 100); return;
    }
}
