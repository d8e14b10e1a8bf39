/*
 * Controls the property panel. It shows the multi-selection view, or, for exactly one selected
 * object, a row of two on-off buttons over a tab view that holds the style inspector's scroll area
 * and the arrange view. updateUIWithSelectedGraphs stores the selection and, unless the panel's
 * parent is hidden, calls updateUI, which calls showViews to pick the visible view and refresh
 * both inspectors. The buttons and the tab view are kept in step by showViewWithTag, which maps
 * tags to views and back through viewWithTag and tagOfView. The multi-selection view's actions
 * work on the stored selection and then post KXExitObjectMode.
 */
#include "inspectors/property_view_controller.h"

#include "canvas/canvas_view.h"
#include "controls/control_accessibility.h"
#include "controls/on_off_button.h"
#include "controls/segmented_control.h"
#include "controls/tab_bar.h"
#include "controls/tab_geometry.h"
#include "controls/tab_view.h"
#include "inspectors/arrangement.h"
#include "inspectors/calendar_view_controller.h"
#include "inspectors/inspector_support.h"
#include "inspectors/photo_view_controller.h"
#include "inspectors/text_view_controller.h"

#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace kx::inspectors;
using kx::localized;
using kx::controls::KXOnOffButton;
using kx::controls::KXSegmentedControl;

namespace {
// Height of the button row; both buttons take this height in their geometry.
constexpr int kButtonRowHeight = 28;

// Tags of the two tab pages; tagOfView answers KXTabNotFound for any other view.
enum KXPropertyTag : std::int64_t {
    KXPropertyTagStyle = 0,
    KXPropertyTagArrange = 1,
};
}  // namespace

KXPropertyViewController::KXPropertyViewController()
    : m_arrangeVC(std::make_unique<KXArrangeViewController>()),
      m_selectionVC(std::make_unique<KXMultiSelectionViewController>()) {}

KXPropertyViewController::~KXPropertyViewController() {
    m_arrangeObserver = {};
    // The style inspector's scroll area leaves the tab view whenever the other tab shows; it is ours.
    delete m_styleView.data();
}

QWidget* KXPropertyViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("PropertyView"));
    auto* stack = new QGridLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);

    // The multi-selection view first, the object view over it; one of them shows at a time.
    QWidget* selection = m_selectionVC->view();
    // The selection view and the property view share grid cell 0,0 and so overlap; showViews hides
    // one of them.
    stack->addWidget(selection, 0, 0);
    m_propertyView = new QWidget(view);
    m_propertyView->setObjectName(QStringLiteral("propertyView"));
    stack->addWidget(m_propertyView, 0, 0);
    auto* column = new QVBoxLayout(m_propertyView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* buttonRow = new QWidget(m_propertyView);
    buttonRow->setFixedHeight(kButtonRowHeight);
    column->addWidget(buttonRow);
    m_btObject = new KXOnOffButton(buttonRow);
    m_btObject->setObjectName(QStringLiteral("btObject"));
    m_btArrange = new KXOnOffButton(buttonRow);
    m_btArrange->setObjectName(QStringLiteral("btArrange"));
    m_btArrange->setTitle(localized("Arrange"));
    // The two buttons switch the panel's pages: they read as its tabs.
    for (KXOnOffButton* tab : {m_btObject, m_btArrange})
        kx::controls::setButtonReading(tab, kx::controls::ButtonReading::PageTab);
    // The arrange button takes the rest of the width, so the two widths add up to kSectionWidth
    // even when it is odd.
    const int half = kSectionWidth / 2;
    m_btObject->setGeometry(0, 0, half, kButtonRowHeight);
    m_btArrange->setGeometry(half, 0, kSectionWidth - half, kButtonRowHeight);
    connect(m_btObject, &KXOnOffButton::clicked, this, [this] { showViewWithTag(KXPropertyTagStyle); });
    connect(m_btArrange, &KXOnOffButton::clicked, this, [this] { showViewWithTag(KXPropertyTagArrange); });
    m_tabView = new KXTabView(m_propertyView);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    column->addWidget(m_tabView, 1);

    // Created without a parent; the destructor deletes it because the tab view does not keep it
    // while the arrange tab shows.
    m_styleView = new QScrollArea;
    m_styleView->setObjectName(QStringLiteral("styleView"));
    // Only the inspectors' controls take the focus (see the page tab's scroll area).
    m_styleView->setFocusPolicy(Qt::NoFocus);
    m_styleView->setFrameShape(QFrame::NoFrame);
    m_graphVC = new KXGraphViewController;
    m_graphVC->installObjectInspector(KXGraphTypeText, std::make_unique<KXTextViewController>());
    m_graphVC->installObjectInspector(KXGraphTypePhoto, std::make_unique<KXImageViewController>());
    m_graphVC->installObjectInspector(KXGraphTypeCalendar, std::make_unique<KXCalendarViewController>());
    m_styleView->setWidget(m_graphVC);
    // Stays hidden until updatePropertyUIWithGraph decides whether the style inspector applies.
    m_graphVC->hide();
    // Calling view() creates the arrange view now, so viewWithTag and tagOfView compare against a
    // widget that already exists.
    m_arrangeVC->view();

    // The multi-selection view's controls.
    KXMultiSelectionViewController& s = *m_selectionVC;
    // Each lambda captures its own control, so alignmentActions can tell which row sent the
    // segment.
    for (KXSegmentedControl* control : {s.segLineAlign(), s.segCenterAlign(), s.segSizeAlign()}) {
        connect(control, &KXSegmentedControl::activated, this,
                [this, control](int segment) { alignmentActions(control, segment); });
    }
    connect(s.btGroup(), &QPushButton::clicked, this, &KXPropertyViewController::groupAction);
    connect(s.btUngroup(), &QPushButton::clicked, this, &KXPropertyViewController::ungroupAction);
    connect(s.btLock(), &QPushButton::clicked, this, &KXPropertyViewController::lockAction);
    connect(s.btUnlock(), &QPushButton::clicked, this, &KXPropertyViewController::unlockAction);

    // A KXUpdateArrangeUI notification from the arrange controller refreshes the whole panel.
    m_arrangeObserver = kx::NotificationCenter::defaultCenter().addObserver(
        KXUpdateArrangeUI, m_arrangeVC.get(), [this](const kx::Notification&) { updateUI(); });
    // m_view is set before showViews, because updatePropertyUIWithGraph takes the button widths
    // from its width.
    m_view = view;
    showViews();
    showViewWithTag(KXPropertyTagStyle);
    return view;
}

void KXPropertyViewController::updateUIWithSelectedGraphs(const KXCanvas::GraphList& graphs) {
    m_graphs = graphs;
    QWidget* tab = view();
    // While the panel's parent is hidden only the selection is stored, and the next updateUI shows
    // it.
    if (tab && tab->parentWidget() && tab->parentWidget()->isHidden())
        return;
    updateUI();
}

void KXPropertyViewController::updateUI() {
    // Nothing is built before loadView, and showViews touches the buttons and views it creates.
    if (!m_propertyView)
        return;
    showViews();
    emit uiUpdated();
}

void KXPropertyViewController::showViews() {
    // Single means exactly one entry that is also non-null; a lone null entry takes the
    // multi-selection path.
    const bool single = m_graphs.size() == 1 && m_graphs.front();
    if (single) {
        updatePropertyUIWithGraph(m_graphs.front());
        m_selectionVC->view()->hide();
        m_propertyView->show();
    } else {
        updatePropertyUIWithGraph(nullptr);
        m_selectionVC->view()->show();
        m_propertyView->hide();
        m_selectionVC->updateUIWithGraphs(m_graphs);
    }
}

void KXPropertyViewController::updatePropertyUIWithGraph(const std::shared_ptr<KXGraph>& graph) {
    const int width = m_view ? m_view->width() : kSectionWidth;
    // A group or a locked object gets only the arrange page. Turning selectable on, setting the
    // state and turning it off again pins the arrange button as selected, and it spans the full
    // width.
    if (graph && (graph->graphType() == KXGraphTypeGroup || graph->isLocked())) {
        m_btObject->hide();
        m_btArrange->setSelectable(true);
        m_btArrange->setState(true);
        m_btArrange->setSelectable(false);
        m_btArrange->setGeometry(0, m_btArrange->y(), width, m_btArrange->height());
        // Switches only when the arrange page is not already current, so no redundant showView
        // happens.
        if (tagOfView(m_tabView->currentView()) != KXPropertyTagArrange)
            showViewWithTag(KXPropertyTagArrange);
    } else if (graph) {
        m_btObject->show();
        // This restores the split layout a group or locked object may have left. With width 251, x
        // is 125 and the arrange button is 126 wide. Its state is the opposite of the object
        // button's.
        m_btObject->move(0, m_btObject->y());
        m_btArrange->setSelectable(true);
        m_btArrange->setState(!m_btObject->state());
        const int x = int(width * 0.5);
        m_btArrange->setGeometry(x, m_btArrange->y(), width - x, m_btArrange->height());
        m_btObject->setTitle(titleOfGraph(graph.get()));
    }
    // The style inspector is shown only for one object that is neither a group nor locked.
    const bool styled = graph && graph->graphType() != KXGraphTypeGroup && !graph->isLocked();
    if (m_graphVC) {
        m_graphVC->updateUIWithGraph(graph);
        m_graphVC->setVisible(styled);
    }
    m_arrangeVC->updateUIWithGraph(graph);
}

// ---- tabs ----

void KXPropertyViewController::showViewWithTag(std::int64_t tag) {
    // The buttons are updated first, so they reflect the tag even when the early return skips
    // showing a view.
    selectButtonWithTag(tag);
    // Returns early for an unknown tag or the page already showing, which avoids re-showing the
    // current view.
    if (!m_tabView || tag == KXTabNotFound || tag == tagOfView(m_tabView->currentView()))
        return;
    if (QWidget* shown = viewWithTag(tag))
        m_tabView->showView(shown, KXTabViewNoAnimation);
}

QWidget* KXPropertyViewController::viewWithTag(std::int64_t tag) {
    switch (tag) {
    case KXPropertyTagStyle: return m_styleView;
    case KXPropertyTagArrange: return m_arrangeVC->view();
    default: return nullptr;
    }
}

std::int64_t KXPropertyViewController::tagOfView(const QWidget* view) {
    if (!view)
        return KXTabNotFound;
    if (view == m_styleView)
        return KXPropertyTagStyle;
    if (view == m_arrangeVC->view())
        return KXPropertyTagArrange;
    return KXTabNotFound;
}

void KXPropertyViewController::selectButtonWithTag(std::int64_t tag) {
    if (m_btObject)
        m_btObject->setState(tag == KXPropertyTagStyle);
    if (m_btArrange)
        m_btArrange->setState(tag == KXPropertyTagArrange);
}

QString KXPropertyViewController::titleOfGraph(const KXGraph* graph) {
    // A null graph is switched on as type 0; types not listed give an empty title.
    switch (graph ? graph->graphType() : 0) {
    case KXGraphTypeShape: return localized("Shape");
    case KXGraphTypeCalendar: return localized("Calendar");
    case KXGraphTypePhoto: return localized("Image");
    case KXGraphTypeText: return localized("Text");
    case KXGraphTypeLine: return localized("Line");
    default: return QString();
    }
}

// ---- actions ----

void KXPropertyViewController::exitObjectMode() {
    kx::NotificationCenter::defaultCenter().post(KXExitObjectMode, this);
}

void KXPropertyViewController::alignmentActions(QWidget* sender, int segment) {
    // A sender that matches none of the three rows keeps KXAlignmentStyleNone.
    int style = KXAlignmentStyleNone;
    if (sender == m_selectionVC->segLineAlign())
        style = KXAlignmentStyleEdges;
    else if (sender == m_selectionVC->segCenterAlign())
        style = KXAlignmentStyleCenters;
    else if (sender == m_selectionVC->segSizeAlign())
        style = KXAlignmentStyleSizes;
    updateGraphAlignmentWithStyle(m_graphs, style, segment);
    // Every alignment posts KXExitObjectMode afterwards so the canvas leaves object mode.
    exitObjectMode();
}

void KXPropertyViewController::alignPage(int tag) {
    updateGraphAlignmentForPageWith(m_graphs, tag);
    exitObjectMode();
}

void KXPropertyViewController::flipGraphs(int tag) {
    // Object mode is left only when the flip reports that it did something.
    if (kx::inspectors::flipGraphs(m_graphs, tag))
        exitObjectMode();
}

void KXPropertyViewController::groupAction() {
    // The first graph's canvas groups the whole selection. An empty selection, a null first graph
    // or a graph without a canvas does nothing.
    if (m_graphs.empty() || !m_graphs.front() || !m_graphs.front()->canvas())
        return;
    m_graphs.front()->canvas()->groupGraphs(m_graphs);
}

void KXPropertyViewController::ungroupAction() {
    // With more than one graph the canvas ungroups the selection; with one or none the arrange
    // controller ungroups its own object.
    if (m_graphs.size() > 1)
        ungroupGraphs();
    else
        m_arrangeVC->ungroupAction();
}

void KXPropertyViewController::ungroupGraphs() {
    if (m_graphs.empty() || !m_graphs.front() || !m_graphs.front()->canvas())
        return;
    m_graphs.front()->canvas()->ungroupGraphs(m_graphs);
}

void KXPropertyViewController::lockAction() {
    setGraphsLocked(m_graphs, true);
    updateWhenLockChanged();
}

void KXPropertyViewController::unlockAction() {
    setGraphsLocked(m_graphs, false);
    updateWhenLockChanged();
}

void KXPropertyViewController::updateWhenLockChanged() {
    // The lock buttons' enabled states are refreshed only for a non-empty selection. The panel is
    // then refreshed before the two notifications are posted.
    if (!m_graphs.empty())
        m_selectionVC->updateButtonEnable(m_graphs);
    updateUI();
    auto& center = kx::NotificationCenter::defaultCenter();
    center.post(KXExitObjectMode, this);
    center.post(KXFloatingNeedUpdate, this);
}

bool KXPropertyViewController::validateMenuItem(int tag) const {
    // Menu validation depends only on the stored selection and the tag.
    return validateArrangeMenuItem(m_graphs, tag);
}
