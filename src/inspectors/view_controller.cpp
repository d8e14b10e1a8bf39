#include "inspectors/view_controller.h"

#include "controls/control_accessibility.h"
#include "controls/control_style.h"

KXViewController::~KXViewController() {
    delete m_view.data();
}

QWidget* KXViewController::view() {
    if (!m_loaded) {
        m_loaded = true;
        m_view = loadView();
        // The step that loading a form takes: its check boxes, radio buttons and pop-up buttons get the
        // application's title style.
        kx::controls::restyleFormControls(m_view);
        // Its fields, sliders, steppers and colour wells read as the labels beside them.
        kx::controls::nameControlsAfterTheirLabels(m_view);
        viewDidLoad();
    }
    return m_view;
}

bool isHiddenOrHasHiddenAncestor(const QWidget* widget) {
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (w->isHidden())
            return true;
    }
    return false;
}
