/*
 * Builds a small keyword dialog with one text field, a Cancel button and a default Search button.
 * Search reads the field, closes the dialog through cancelAction, then passes the text to the
 * delegate if one is set. Cancel only closes it.
 */
#include "library/image_search_windows.h"

#include "controls/control_accessibility.h"
#include "controls/control_style.h"
#include "platform/foundation/bundle.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using kx::localized;

// ---- keyword sheet ----

KXSearchImageWindowController::KXSearchImageWindowController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SearchImageWindow"));
    setWindowTitle(localized(QStringLiteral("Search")));
    auto* column = new QVBoxLayout(this);
    m_tfKeywords = new QLineEdit(this);
    m_tfKeywords->setObjectName(QStringLiteral("tfKeywords"));
    m_tfKeywords->setMinimumWidth(280);
    // The field stands alone under the sheet's title: it reads as what it takes.
    kx::controls::nameAfterLabel(m_tfKeywords, localized(QStringLiteral("Keywords")));
    column->addWidget(m_tfKeywords);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(localized(QStringLiteral("Cancel")), this);
    auto* search = new QPushButton(localized(QStringLiteral("Search")), this);
    // As the default button, Search is also triggered by Enter in the keyword field.
    search->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(search);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelAction(); });
    connect(search, &QPushButton::clicked, this, [this] { searchAction(); });
    kx::controls::restyleFormControls(this);
}

void KXSearchImageWindowController::searchAction() {
    // The text is read before the sheet closes. The delegate is then called with the sheet already
    // hidden, and an empty field is passed on as it is.
    const QString keywords = m_tfKeywords->text();
    cancelAction();
    if (m_delegate)
        m_delegate->searchImageOnTheInternetWithKeywords(keywords);
}

void KXSearchImageWindowController::cancelAction() {
    // done() is used only while the sheet is shown. hide() still runs, so a sheet that was never
    // shown ends up hidden as well.
    if (isVisible())
        done(QDialog::Rejected);
    hide();
}
