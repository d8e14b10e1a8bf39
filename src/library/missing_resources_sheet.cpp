/*
 * Turns three name lists into one two-column table and shows it in a sheet over a document window.
 * The model keeps the lists; objectValue maps a flat row onto the right list. The controller
 * builds the dialog lazily and builds it again when it is asked to show over another window.
 * Closing hides the sheet and gives activation back to the window it belongs to.
 */
#include "library/missing_resources_sheet.h"

#include "controls/control_accessibility.h"
#include "controls/item_view_focus.h"
#include "platform/foundation/bundle.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using kx::localized;

namespace {

// These identifiers are how data() asks objectValue for the kind or for the name.
const QString kCategoryColumn = QStringLiteral("category");
const QString kNameColumn = QStringLiteral("name");

}  // namespace

void KXMissingResourcesModel::setLists(const QStringList& photos, const QStringList& cliparts,
                                       const QStringList& masks) {
    // The reset makes attached views read the row count and every cell again.
    beginResetModel();
    m_photos = photos;
    m_cliparts = cliparts;
    m_masks = masks;
    endResetModel();
}

int KXMissingResourcesModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so only the invisible root has rows. For example, 2 photos, 1 clip-art
    // and 3 masks give 6 rows.
    return parent.isValid() ? 0 : int(m_photos.size() + m_cliparts.size() + m_masks.size());
}

int KXMissingResourcesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant KXMissingResourcesModel::objectValue(const QString& columnIdentifier, int row) const {
    if (row < 0)
        return {};
    struct Kind {
        const QStringList& names;
        const char* key;
    };
    const Kind kinds[] = {{m_photos, "Image"}, {m_cliparts, "Clipart"}, {m_masks, "Mask"}};
    // Each list's size is taken off the row until the row falls inside a list. For example, with 2
    // photos, 1 clip-art and 3 masks, row 4 becomes 2, then 1, which is masks[1] of kind "Mask".
    // Rows past the end fall through to a null value.
    for (const Kind& kind : kinds) {
        if (row < kind.names.size())
            return columnIdentifier == kCategoryColumn ? localized(QString::fromLatin1(kind.key)) : kind.names[row];
        row -= int(kind.names.size());
    }
    return {};
}

QVariant KXMissingResourcesModel::data(const QModelIndex& index, int role) const {
    // Tooltips carry the same text as the cell, so a name cut off by the column width can still be
    // read.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // Column 0 gives the kind. Every other column gives the name.
    return objectValue(index.column() == 0 ? kCategoryColumn : kNameColumn, index.row());
}

QVariant KXMissingResourcesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Every section other than 0 gets the name header.
    return localized(section == 0 ? QStringLiteral("MissingKind") : QStringLiteral("MissingName"));
}

KXMissingResWindowController::KXMissingResWindowController() = default;

KXMissingResWindowController::~KXMissingResWindowController() {
    // m_window is a QPointer, so it is already null if its parent window destroyed it. This runs
    // before the members are destroyed, so the view goes before the model it shows.
    delete m_window.data();
}

void KXMissingResWindowController::buildWindow(QWidget* parent) {
    m_window = new QDialog(parent, Qt::Sheet);
    m_window->setObjectName(QStringLiteral("MissingResourceWindow"));
    m_window->setWindowTitle(localized(QStringLiteral("MissingResources")));
    m_window->resize(440, 300);
    auto* column = new QVBoxLayout(m_window);
    auto* tip = new QLabel(localized(QStringLiteral("MissingResourcesTip")), m_window);
    tip->setWordWrap(true);
    column->addWidget(tip);
    m_tableView = new kx::controls::FocusHeardView<QTableView>(m_window);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    // The model is a member of the controller, not of the dialog, so it survives a rebuild.
    m_tableView->setModel(&m_model);
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    // The list is for reading only: no row can be selected and the view never takes focus.
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    // The list is what the sheet is for: it reads as the sheet's title.
    kx::controls::nameListsAfterWindow(m_window);
    column->addWidget(m_tableView, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(localized(QStringLiteral("Close")), m_window);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    // The dialog is the context, so the connection ends when the dialog is deleted.
    QObject::connect(close, &QPushButton::clicked, m_window, [this] { closeAction(); });
    buttons->addWidget(close);
    column->addLayout(buttons);
}

void KXMissingResWindowController::showInWindow(QObject* windowObject, const QStringList& photos,
                                                const QStringList& cliparts, const QStringList& masks) {
    QWidget* window = qobject_cast<QWidget*>(windowObject);
    // The sheet is rebuilt when none exists yet, when its parent destroyed it, or when it is asked
    // for another window. A non-widget object becomes null, and the sheet then has no parent.
    if (!m_window || m_window->parentWidget() != window) {
        delete m_window.data();
        buildWindow(window);
    }
    m_model.setLists(photos, cliparts, masks);
    // Sizing comes after setLists, so the kind column fits the kinds now listed.
    m_tableView->resizeColumnToContents(0);
    // The sheet blocks only its own window, not the rest of the application.
    m_window->setWindowModality(Qt::WindowModal);
    m_window->show();
    m_window->raise();
}

void KXMissingResWindowController::closeAction() {
    if (!m_window)
        return;
    m_window->hide();
    // Without a window manager nothing hands the keyboard back to the document window.
    if (QWidget* owner = m_window->parentWidget())
        owner->activateWindow();
}
