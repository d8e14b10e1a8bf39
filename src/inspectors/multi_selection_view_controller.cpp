/*
 * Builds the inspector panel shown for a multiple selection and keeps it in step with the selected
 * graphs. loadView places a heading, a two-line "no selection" message, the alignment and
 * same-size segmented controls, and the group, ungroup, lock and unlock buttons at fixed
 * coordinates in a view as wide as the arrange panel. It stores each widget in a member.
 * updateUIWithGraphs then shows either the message or the controls, depending on whether the list
 * is empty. updateButtonEnable sets each button from its matching can…Graphs check. Both update
 * methods do nothing while view() yields no view.
 */
#include "inspectors/multi_selection_view_controller.h"

#include "controls/on_off_button.h"
#include "controls/control_accessibility.h"
#include "controls/segmented_control.h"
#include "inspectors/arrange_view_controller.h"
#include "inspectors/arrangement.h"
#include "inspectors/inspector_support.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace kx::inspectors;
using kx::localized;
using kx::controls::KXOnOffButton;
using kx::controls::KXSegmentedControl;

namespace {
constexpr int kMultiSelectionWidth = kArrangePanelWidth;

// Each segment's tag equals its position, so a reported tag names the label that was hit; for
// example, tag 2 of segLineAlign is "AlignTop". The control spans the panel minus an 8-point
// margin on each side.
KXSegmentedControl* segments(QWidget* parent, const char* name, const char* title,
                             std::initializer_list<const char*> labels, int y) {
    auto* control = new KXSegmentedControl(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setAccessibleName(localized(title));
    control->setSelectionMode(KXSegmentedControl::SelectionMode::Momentary);
    control->setSegmentCount(int(labels.size()));
    int i = 0;
    for (const char* label : labels) {
        control->setLabel(i, localized(label));
        control->setTag(i, i);
        ++i;
    }
    control->setGeometry(8, y, kMultiSelectionWidth - 16, 24);
    // Edge, centre and size names differ in length: each segment gets the room its name needs.
    control->fitWidthsToContents();
    return control;
}

// Every button of the panel is 26 points high; the caller gives its position and width.
QPushButton* button(QWidget* parent, const char* key, const char* name, int x, int y, int width) {
    auto* b = new QPushButton(localized(key), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, width, 26);
    return b;
}
}  // namespace

KXMultiSelectionViewController::KXMultiSelectionViewController() = default;

KXMultiSelectionViewController::~KXMultiSelectionViewController() = default;

// The message labels (y 48 to 124) overlap the alignment area (y 36 to 212) on purpose:
// updateUIWithGraphs shows only one of the two sets at a time.
QWidget* KXMultiSelectionViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("selectionView"));
    m_btMultSelection = new KXOnOffButton(view);
    m_btMultSelection->setObjectName(QStringLiteral("btMultSelection"));
    m_btMultSelection->setTitle(localized("Multiple Selection"));
    m_btMultSelection->setGeometry(0, 0, kMultiSelectionWidth, 28);
    // The heading stays on and cannot be toggled, and accessibility reads it as a heading rather
    // than as a button.
    m_btMultSelection->setState(true);
    m_btMultSelection->setSelectable(false);
    kx::controls::setButtonReading(m_btMultSelection, kx::controls::ButtonReading::Heading);

    m_tfNoSelectedTitle = new QLabel(localized("NoSelectionTitle"), view);
    m_tfNoSelectedTitle->setObjectName(QStringLiteral("tfNoSelectedTitle"));
    m_tfNoSelectedTitle->setAlignment(Qt::AlignCenter);
    m_tfNoSelectedTitle->setGeometry(8, 48, kMultiSelectionWidth - 16, 24);
    QFont bold = m_tfNoSelectedTitle->font();
    bold.setBold(true);
    m_tfNoSelectedTitle->setFont(bold);
    m_tfNoSelectedTitle1 = new QLabel(localized("NoSelectionTip"), view);
    m_tfNoSelectedTitle1->setObjectName(QStringLiteral("tfNoSelectedTitle1"));
    m_tfNoSelectedTitle1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_tfNoSelectedTitle1->setWordWrap(true);
    m_tfNoSelectedTitle1->setGeometry(8, 76, kMultiSelectionWidth - 16, 48);

    m_alignmentView = new QWidget(view);
    m_alignmentView->setObjectName(QStringLiteral("alignmentView"));
    m_alignmentView->setGeometry(0, 36, kMultiSelectionWidth, 176);
    m_tfAlignment = new QLabel(localized("Alignment"), view);
    m_tfAlignment->setObjectName(QStringLiteral("tfAlignment"));
    m_tfAlignment->setGeometry(8, 40, kMultiSelectionWidth - 16, 20);
    m_segLineAlign = segments(view, "segLineAlign", "Align Edges", {"AlignLeft", "AlignRight", "AlignTop", "AlignBottom"}, 64);
    m_segCenterAlign = segments(view, "segCenterAlign", "Align Centers", {"AlignMiddle", "AlignCenter"}, 94);
    m_tfSameSize = new QLabel(localized("Same Size"), view);
    m_tfSameSize->setObjectName(QStringLiteral("tfSameSize"));
    m_tfSameSize->setGeometry(8, 128, kMultiSelectionWidth - 16, 20);
    m_segSizeAlign = segments(view, "segSizeAlign", "Same Size", {"SameWidth", "SameHeight", "SameBoth"}, 152);
    m_lineBox = new QFrame(view);
    m_lineBox->setObjectName(QStringLiteral("lineBox"));
    m_lineBox->setFrameShape(QFrame::HLine);
    m_lineBox->setFrameShadow(QFrame::Sunken);
    m_lineBox->setGeometry(8, 190, kMultiSelectionWidth - 16, 4);
    // Two buttons share each row, with a 6-point gap inside the 8-point margins; for a width of
    // 200, half is 89 and the second button starts at x 103.
    const int half = (kMultiSelectionWidth - 16 - 6) / 2;
    m_btGroup = button(view, "Group", "btGroup", 8, 202, half);
    m_btUngroup = button(view, "Ungroup", "btUngroup", 8 + half + 6, 202, half);
    m_btLock = button(view, "Lock", "btLock", 8, 234, half);
    m_btUnlock = button(view, "Unlock", "btUnlock", 8 + half + 6, 234, half);
    // 270 leaves room below the last button row, which ends at 234 + 26 = 260.
    view->resize(kMultiSelectionWidth, 270);
    return view;
}

void KXMultiSelectionViewController::updateUIWithGraphs(const KXCanvas::GraphList& graphs) {
    if (!view())
        return;
    // An empty list means nothing is selected: the two message labels show and every control below
    // the heading hides.
    const bool none = graphs.empty();
    m_tfNoSelectedTitle->setVisible(none);
    m_tfNoSelectedTitle1->setVisible(none);
    for (QWidget* w : std::initializer_list<QWidget*>{m_alignmentView, m_tfAlignment, m_tfSameSize, m_segLineAlign,
                                                      m_segCenterAlign, m_segSizeAlign, m_btGroup, m_btUngroup,
                                                      m_btLock, m_btUnlock, m_lineBox})
        w->setHidden(none);
    // Button states are worked out only when something is selected, since the buttons are hidden
    // otherwise.
    if (!none)
        updateButtonEnable(graphs);
}

void KXMultiSelectionViewController::updateButtonEnable(const KXCanvas::GraphList& graphs) {
    if (!view())
        return;
    m_btGroup->setEnabled(canGroupGraphs(graphs));
    m_btUngroup->setEnabled(canUngroupGraphs(graphs));
    m_btLock->setEnabled(canLockGraphs(graphs));
    m_btUnlock->setEnabled(canUnlockGraphs(graphs));
}
