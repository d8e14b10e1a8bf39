// The program's dialogs and alerts as a person sees them, with the application's style: every text shown in
// full and inside its window, one font size a dialog; and project packages listed in the file dialogs as
// the documents they are, not as folders.
#include "controls/control_style.h"
#include "controls/save_panel.h"
#include "controls/widget_desktop.h"
#include "export/conversion_info_controller.h"
#include "export/export_dialogs.h"
#include "export/print_controller.h"
#include "export/print_library.h"
#include "export/print_view_controller.h"
#include "platform/foundation/bundle.h"
#include "support/event_wait.h"
#include "support/dialog_fit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileIconProvider>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using kx::localized;

// Runs the test with the style the program installs, and gives the previous one back after it.
class DialogsFitTest : public ::testing::Test {
protected:
    // The current style's name is kept so that TearDown can reinstall it, and later tests see the
    // style they expect.
    void SetUp() override {
        m_previousStyle = QApplication::style()->name();
        kx::controls::installApplicationStyle();
    }
    void TearDown() override { QApplication::setStyle(m_previousStyle); }

private:
    QString m_previousStyle;
};

// Checks one shown window, each page of its tab widgets in turn (a page that is not current shows nothing).
void expectTextsFit(QWidget* window) {
    // Pending layout and paint events are processed first, so that sizes are final before they are
    // measured.
    QApplication::processEvents();
    const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    if (tabs.isEmpty()) {
        const QStringList faults = kxtest::textFitFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        return;
    }
    for (QTabWidget* tab : tabs)
        for (int page = 0; page < tab->count(); ++page) {
            SCOPED_TRACE(tab->tabText(page).toStdString());
            // Only the current tab page is laid out and shown, so each page is made current before
            // it is measured.
            tab->setCurrentIndex(page);
            QApplication::processEvents();
            const QStringList faults = kxtest::textFitFaults(window);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        }
}

TEST_F(DialogsFitTest, EveryTextIsShownInFullInsideItsDialogInOneSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        // Shows the dialog, hands it to `check` while it is shown, and closes it.
        std::function<void(const std::function<void(QWidget*)>& check)> run;
    };
    // Each case opens its dialog in its own way: the alert blocks in its own loop, the sheet
    // appears asynchronously, and the others are shown directly.
    const Case cases[] = {
        {"alert with a checkbox",
         [](const auto& check) {
             kx::Alert alert;
             alert.message = localized("ExportedSuccess");
             alert.informative = localized("ExportedSuccessTip");
             alert.checkboxText = localized("DontShowAgain");
             alert.buttons = {{localized("OK"), kx::AlertButton::Role::Accept},
                              {localized("Cancel"), kx::AlertButton::Role::Reject}};
             bool checked = false;
             // The alert runs modally and does not return until it is closed. A zero-delay timer
             // therefore fires inside its loop, checks the shown window, and closes it.
             QTimer::singleShot(0, [&] {
                 QWidget* shown = QApplication::activeModalWidget();
                 ASSERT_NE(shown, nullptr);
                 checked = true;
                 check(shown);
                 shown->close();
             });
             kx::WidgetDesktop().alert(nullptr, alert);
             // This proves the timer found and checked the alert, rather than the alert closing
             // some other way.
             EXPECT_TRUE(checked);
         }},
        {"export finished sheet",
         [&](const auto& check) {
             KXConversionInfoController sheet;
             sheet.showSaveInfoForFile(dir.filePath("Trip.png"), nullptr);
             // The sheet is shown through events, so the check waits until its window is actually
             // visible.
             ASSERT_TRUE(kxtest::processEventsUntil([&] { return sheet.window()->isVisible(); }));
             check(sheet.window());
             sheet.window()->hide();
         }},
        {"print dialog",
         [](const auto& check) {
             const std::unique_ptr<KXPrinter> printer = KXPrinter::create();
             ASSERT_TRUE(printer);
             KXPrintViewController options;
             const KXPrintDialog::Pointer dialog = KXPrintDialog::create(*printer, options, nullptr, 3);
             dialog->show();
             // The dialog opens with its option tabs folded away: "Options >>" shows them.
             for (QPushButton* button : dialog->findChildren<QPushButton*>())
                 if (button->text().remove(u'&').startsWith(QStringLiteral("Options")))
                     button->click();
             bool layoutTabShown = false;
             for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>())
                 layoutTabShown |= tabs->isVisibleTo(dialog.get()) && tabs->indexOf(options.view()) >= 0;
             ASSERT_TRUE(layoutTabShown);
             check(dialog.get());
             dialog->hide();
         }},
        {"export save panel",
         [&](const auto& check) {
             KXSavePanelRequest request;
             request.prompt = localized("Export");
             request.directory = dir.path();
             request.name = QStringLiteral("Trip.png");
             request.allowedTypes = {QStringLiteral("png")};
             KXExportSavePanel panel(request);
             panel.show();
             check(&panel);
             panel.hide();
         }},
        {"project save panel",
         [&](const auto& check) {
             kx::SavePanel panel;
             panel.setDirectory(dir.path());
             panel.show();
             check(&panel);
             panel.hide();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run([](QWidget* window) { expectTextsFit(window); });
    }
}

// The type column and the icon of the row of `name` in a shown file dialog's detail list.
struct ListedRow {
    QString type;
    QImage icon;
};
// Returns an empty row when the dialog has no "treeView". It polls the list until the named row
// has both a type and an icon. If the wait gives up, whatever was read is returned, possibly an
// empty type, and the caller's expectations then fail.
ListedRow listedRow(QWidget* dialog, const QString& name) {
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return {};
    QAbstractItemModel* model = list->model();
    ListedRow row;
    kxtest::processEventsUntil([&] {
        for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
            const QModelIndex first = model->index(r, 0, list->rootIndex());
            if (first.data().toString() != name)
                continue;
            // Column 2 of the file system model is the type column.
            row.type = model->index(r, 2, list->rootIndex()).data().toString();
            // The icon is taken at 16 pixels, the size at which the folder icon is taken for
            // comparison.
            row.icon = first.data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
            // The type is filled in by the model's worker after the name.
            return !row.type.isEmpty() && !row.icon.isNull();
        }
        return false;
    });
    return row;
}

TEST_F(DialogsFitTest, TheFileDialogsListAProjectPackageAsAProjectNotAFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder with the package extension next to an ordinary folder. Both must be listed, but
    // only the first as a project.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Trip.vrtp3")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Holidays")));
    // The platform's folder icon at 16 pixels is the reference that the package must not show and
    // the plain folder must.
    const QImage folderIcon = QFileIconProvider().icon(QAbstractFileIconProvider::Folder).pixmap(16).toImage();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const Case cases[] = {
        {"export save panel",
         [&] {
             KXSavePanelRequest request;
             request.directory = dir.path();
             request.allowedTypes = {QStringLiteral("png")};
             return std::unique_ptr<QDialog>(new KXExportSavePanel(request));
         }},
        {"project save panel",
         [&] {
             auto panel = std::make_unique<kx::SavePanel>();
             // The project panel is told that vrtp3 is a package extension. The export panel gets
             // no such call here, yet must still list the package as a project.
             panel->setPackageExtensions({QStringLiteral("vrtp3")});
             panel->setDirectory(dir.path());
             return std::unique_ptr<QDialog>(std::move(panel));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QDialog> panel = c.make();
        panel->show();
        const ListedRow package = listedRow(panel.get(), QStringLiteral("Trip.vrtp3"));
        EXPECT_EQ(package.type, localized("ProjectFileType"));
        EXPECT_NE(package.icon, folderIcon);
        // An ordinary folder is still a folder.
        const ListedRow folder = listedRow(panel.get(), QStringLiteral("Holidays"));
        EXPECT_NE(folder.type, localized("ProjectFileType"));
        EXPECT_EQ(folder.icon, folderIcon);
        panel->hide();
    }
}

}  // namespace
