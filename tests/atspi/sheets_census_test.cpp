// The sheets and dialogs the document window opens, as a screen reader hears them: each reads as a dialog
// named after what it is for, its tree passes the census (a pop-up named by its label, not by the choice it
// shows), and Escape closes it with the focus back on a named object of the window, told in a focus event.
#include "screen_reader_test.h"

#include "app/export_view_controller.h"
#include "controls/progress_sheet.h"
#include "export/conversion_info_controller.h"
#include "export/export_dialogs.h"
#include "export/export_pdf_controller.h"
#include "inspectors/custom_size_controller.h"
#include "library/image_search_windows.h"
#include "library/missing_resources_sheet.h"
#include "library/template_window_controller.h"
#include "library/template_name_sheets.h"
#include "model/page_size_manager.h"
#include "sharing/mail_options_sheet.h"
#include "sharing/photo_album_sheet.h"
#include "sharing/wallpaper_sheet.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

using kxtest::Census;

class SheetsCensus : public kxtest::ScreenReaderTest {
protected:
    // The census of a shown sheet: its role and name and its tree.
    Census censusOf(QWidget* sheet, const QString& what) {
        Census census;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet)) << what.toStdString();
        const kxtest::Heard heard = reader->window(sheet);
        censusOfWindow(heard, what, census);
        censusOfWindowTree(heard, census);
        return census;
    }
    struct Sheet {
        const char* what;
        std::function<QWidget*()> show;
        // Whether Escape closes it (and the focus has to come back to the window, told).
        bool closesByEscape = true;
    };
    // Each sheet shown over the page with the focus, its census, then Escape where it closes the sheet.
    void censusOfSheets(KXMainWindow& window, const std::vector<Sheet>& sheets) {
        Census all;
        for (const Sheet& sheet : sheets) {
            SCOPED_TRACE(sheet.what);
            const QString what = QString::fromLatin1(sheet.what);
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.windowHandle()));
            window.preview()->setFocus(Qt::OtherFocusReason);
            QWidget* shown = sheet.show();
            Census census = censusOf(shown, what);
            if (sheet.closesByEscape) {
                QApplication::setActiveWindow(shown);
                kxtest::censusOfClosingKey(shown, QKeySequence(Qt::Key_Escape), what, census, reader);
            }
            shown->hide();
            EXPECT_TRUE(noFaults(what, census));
            all.add(census);
        }
        countComplaints(all);
        EXPECT_TRUE(noFaults(QStringLiteral("sheets"), all));
    }
};

// The option sheets of the exports and of sharing and the result and progress sheets, each shown on the
// window as the program shows it.
TEST_F(SheetsCensus, TheSheetsOfTheExportsAndOfSharing) {
    auto window = openActiveWindow();
    fillPage(*window);
    KXExportWallpaperCtl wallpaper;
    KXExportiPhoto album;
    KXExportEmailController mail;
    KXConversionInfoController result;
    KXProgressBarController progress;
    const auto onWindow = [&](QDialog* sheet) {
        presentSheet(sheet, window.get(), false);
        return static_cast<QWidget*>(sheet);
    };
    censusOfSheets(*window,
                   {
                       {"wallpaper sheet", [&] { return onWindow(wallpaper.window()); }},
                       {"photo album sheet", [&] { return onWindow(album.window()); }},
                       {"mail sheet", [&] { return onWindow(mail.window()); }},
                       {"result sheet",
                        [&] {
                            result.showSaveInfoForFile(dir.filePath(QStringLiteral("Beach.jpg")), window.get());
                            return static_cast<QWidget*>(result.window());
                        }},
                       // It asks before it stops a run: Escape is no way out of it.
                       {"progress sheet",
                        [&] {
                            presentRenderingProgress(progress, window.get(), 3);
                            return static_cast<QWidget*>(progress.window());
                        },
                        false},
                   });
}

// The sheets of the page sizes, the missing pictures, a new template and the image search.
TEST_F(SheetsCensus, TheOtherSheetsOfTheDocumentWindow) {
    auto window = openActiveWindow();
    KXPageSizeManager sizes(dir.filePath(QStringLiteral("sizes.plist")));
    KXCustomController customSize(&sizes, window.get());
    KXMissingResWindowController missing;
    KXSaveTemplateController saveTemplate(window.get());
    KXSearchImageWindowController search(window.get());
    const auto onWindow = [&](QDialog* sheet) {
        presentSheet(sheet, window.get(), false);
        return static_cast<QWidget*>(sheet);
    };
    censusOfSheets(*window,
                   {
                       // It ends only through OK.
                       {"page sizes sheet", [&] { return onWindow(&customSize); }, false},
                       {"missing pictures sheet",
                        [&] {
                            missing.showInWindow(window.get(), {dir.filePath(QStringLiteral("gone.jpg"))}, {}, {});
                            return static_cast<QWidget*>(missing.window());
                        }},
                       {"template sheet", [&] { return onWindow(&saveTemplate); }},
                       {"image search sheet", [&] { return onWindow(&search); }},
                   });
}

// The PDF sheet run as File > Export > PDF runs it, and the image export's panel with its choices.
TEST_F(SheetsCensus, ThePdfSheetAndTheImageExportPanel) {
    auto window = openActiveWindow();
    fillPage(*window);
    window->preview()->setFocus(Qt::OtherFocusReason);
    Census all;
    reader->events();
    // The sheet waits for its answer: the census runs while it is up, and Escape closes it.
    bool ran = false;
    QTimer::singleShot(0, window.get(), [&] {
        QDialog* sheet = window->exportViewController()->exportPdfCtl()->window();
        if (QTest::qWaitFor([sheet] { return sheet->isVisible(); })) {
            all.add(censusOf(sheet, QStringLiteral("PDF sheet")));
            // Its size pop-up is read by its label, and what it chooses is heard beside.
            const QComboBox* size = window->exportViewController()->exportPdfCtl()->pubPDFSize();
            const kxtest::Heard heard = reader->window(sheet);
            const kxtest::Heard* sizeHeard = heard.find(QStringLiteral("Size"), QStringLiteral("combo box"));
            EXPECT_TRUE(sizeHeard);
            EXPECT_FALSE(size->currentText().isEmpty());
            if (sizeHeard)
                EXPECT_EQ(sizeHeard->description, size->currentText());
            QApplication::setActiveWindow(sheet);
            kxtest::censusOfClosingKey(sheet, QKeySequence(Qt::Key_Escape), QStringLiteral("PDF sheet"), all);
            ran = true;
        }
        sheet->reject();
    });
    window->findChild<QAction*>(QStringLiteral("ExportPDF"))->trigger();
    ASSERT_TRUE(ran);
    kxtest::censusOfFocusLanding(*reader, {}, QStringLiteral("PDF sheet closed by Esc"), all);

    desktop.answerDialog = [&](QObject* dialog) {
        auto* panel = qobject_cast<QWidget*>(dialog);
        panel->show();
        all.add(censusOf(panel, QStringLiteral("image export panel")));
        panel->hide();
        return 0;
    };
    window->findChild<QAction*>(QStringLiteral("ExportImages"))->trigger();
    countComplaints(all);
    EXPECT_TRUE(noFaults(QStringLiteral("PDF sheet and image export panel"), all));
}

// The template chooser: its categories and its templates are lists that say what they hold.
TEST_F(SheetsCensus, TheTemplateChooser) {
    std::unique_ptr<KXTemplateWindowController> chooser = KXTemplateWindowController::templateWC();
    chooser->window()->resize(1000, 700);
    chooser->showWindow();
    QApplication::processEvents();
    Census census = censusOf(chooser->window(), QStringLiteral("template chooser"));
    countComplaints(census);
    EXPECT_TRUE(noFaults(QStringLiteral("template chooser"), census));
    chooser->window()->hide();
}

}  // namespace
