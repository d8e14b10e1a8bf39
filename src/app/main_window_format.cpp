// The document window's Format menu: bold, italic and underline, bigger and smaller, and the four paragraph
// alignments of every selected text object, whatever the settings panel shows or whether it is shown. In a
// selection of texts and other objects the others are left as they are, and so are locked texts; with no
// text to edit every item is disabled. A command on several texts is one undo step.
//
// Shortcuts: the platform's standard keys for bold, italic and underline. Bigger and Smaller take Ctrl+]
// and Ctrl+[, as word processors on the desktop do: Ctrl++, Ctrl+= and Ctrl+- already zoom the page.
// The alignments take Ctrl+L, Ctrl+E, Ctrl+R and Ctrl+J.
#include "app/main_window.h"

#include "canvas/canvas_view.h"
#include "inspectors/graph_view_controller.h"
#include "inspectors/property_view_controller.h"
#include "inspectors/setting_view_controller.h"
#include "inspectors/text_format.h"
#include "inspectors/text_view_controller.h"
#include "model/graph.h"
#include "model/text/advanced_text.h"
#include "platform/foundation/bundle.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <vector>

using kx::localized;
using kx::inspectors::FormattedText;

namespace {

struct FormatItem {
    const char* name;   // the action's object name
    const char* title;  // the Localizable key of its title
    int tag;
    QKeySequence shortcut;
};

bool isStyleItem(int tag) {
    return tag == KXTextViewController::TagBold || tag == KXTextViewController::TagItalic ||
           tag == KXTextViewController::TagUnderline;
}

// The style a style item switches.
int styleOfItem(int tag) {
    switch (tag) {
    case KXTextViewController::TagBold:
        return kx::inspectors::TextBold;
    case KXTextViewController::TagItalic:
        return kx::inspectors::TextItalic;
    default:
        return kx::inspectors::TextUnderline;
    }
}

kx::TextAlignment alignmentOfItem(int tag) {
    switch (tag) {
    case KXTextViewController::TagAlignCenter:
        return kx::TextAlignment::Center;
    case KXTextViewController::TagAlignRight:
        return kx::TextAlignment::Right;
    case KXTextViewController::TagAlignJustified:
        return kx::TextAlignment::Justified;
    default:
        return kx::TextAlignment::Left;
    }
}

struct FormatItemState {
    bool enabled = false;
    bool on = false;
};

// A style item needs a text that can take its style, and is on when every such text shows it; an alignment
// is on when every text is aligned so.
FormatItemState formatItemState(const std::vector<FormattedText>& texts, int tag) {
    FormatItemState state;
    if (isStyleItem(tag)) {
        const int style = styleOfItem(tag);
        state.enabled = std::any_of(texts.begin(), texts.end(), [&](const FormattedText& text) {
            return kx::inspectors::canTakeStyle(*text.text, style);
        });
        state.on = state.enabled && kx::inspectors::allShowStyle(texts, style);
    } else {
        state.enabled = !texts.empty();
        state.on = state.enabled && std::all_of(texts.begin(), texts.end(), [&](const FormattedText& text) {
                       return kx::inspectors::shownAlignment(*text.text) == alignmentOfItem(tag);
                   });
    }
    return state;
}

}  // namespace

KXTextViewController* KXMainWindow::textInspector() const {
    KXPropertyViewController* property = m_settingVC ? m_settingVC->propertyVC() : nullptr;
    KXGraphViewController* graph = property ? property->graphVC() : nullptr;
    return graph ? dynamic_cast<KXTextViewController*>(graph->objectInspector(KXGraphTypeText)) : nullptr;
}

void KXMainWindow::buildFormatMenu() {
    using T = KXTextViewController;
    const FormatItem items[] = {
        {"Bold", "Bold", T::TagBold, QKeySequence::Bold},
        {"Italic", "Italic", T::TagItalic, QKeySequence::Italic},
        {"Underline", "Underline", T::TagUnderline, QKeySequence::Underline},
        {nullptr, nullptr, 0, {}},
        {"Bigger", "Bigger", T::TagBigger, QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
        {"Smaller", "Smaller", T::TagSmaller, QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {nullptr, nullptr, 0, {}},
        {"AlignLeft", "TextAlignLeft", T::TagAlignLeft, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"AlignCenter", "TextAlignCenter", T::TagAlignCenter, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"AlignRight", "TextAlignRight", T::TagAlignRight, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"AlignJustified", "TextAlignJustified", T::TagAlignJustified, QKeySequence(Qt::CTRL | Qt::Key_J)},
    };
    m_formatMenu = menuBar()->addMenu(localized("FormatMenu"));
    m_formatMenu->setObjectName(QStringLiteral("FormatMenu"));
    for (const FormatItem& item : items) {
        if (!item.name) {
            m_formatMenu->addSeparator();
            continue;
        }
        QAction* action = m_formatMenu->addAction(localized(item.title));
        action->setObjectName(QString::fromLatin1(item.name));
        action->setData(item.tag);
        action->setShortcut(item.shortcut);
        action->setCheckable(isStyleItem(item.tag) || item.tag >= T::TagAlignLeft);
        connect(action, &QAction::triggered, this, [this, action] { formatCommand(action); });
    }
    connect(m_formatMenu, &QMenu::aboutToShow, this, &KXMainWindow::validateFormatMenu);
    // A disabled item takes no shortcut, and the menu is validated only when it opens: while it is closed
    // every item stays enabled, and a command validates itself when it runs.
    connect(m_formatMenu, &QMenu::aboutToHide, this, [this] {
        for (QAction* action : m_formatMenu->actions())
            action->setEnabled(true);
    });
}

void KXMainWindow::validateFormatMenu() {
    const std::vector<FormattedText> texts = kx::inspectors::editableTextsOf(m_preview->selectedGraphs());
    for (QAction* action : m_formatMenu->actions()) {
        if (!action->data().isValid())
            continue;
        const FormatItemState state = formatItemState(texts, action->data().toInt());
        action->setEnabled(state.enabled);
        if (action->isCheckable())
            action->setChecked(state.on);
    }
}

void KXMainWindow::formatCommand(QAction* item) {
    // A shortcut fires without the menu being shown: the item is validated again first.
    const std::vector<FormattedText> texts = kx::inspectors::editableTextsOf(m_preview->selectedGraphs());
    const int tag = item->data().toInt();
    if (!formatItemState(texts, tag).enabled)
        return;
    if (isStyleItem(tag))
        kx::inspectors::switchStyle(texts, styleOfItem(tag));  // whatever state the item was left in
    else if (tag == KXTextViewController::TagBigger || tag == KXTextViewController::TagSmaller)
        kx::inspectors::changeTextSizes(texts, tag == KXTextViewController::TagBigger ? 2 : -2);
    else
        kx::inspectors::alignTexts(texts, alignmentOfItem(tag));
}
