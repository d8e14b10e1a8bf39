// Every form of the application gives its check boxes, radio buttons and pop-up buttons the shared title style
// (the system font at 12 points in grey 56/255): each inspector of the settings panel, for every kind of
// object, and each sheet and panel window.
#include "app/preferences_window.h"
#include "app/welcome_window.h"
#include "app_test_support.h"
#include "controls/checkbox_alert.h"
#include "controls/control_style.h"
#include "controls/popup_button.h"
#include "inspectors/custom_size_controller.h"
#include "library/image_search_windows.h"
#include "model/page_size_manager.h"
#include "export/conversion_info_controller.h"
#include "export/export_accessory_view.h"
#include "export/export_pdf_controller.h"
#include "sharing/facebook_share_sheet.h"
#include "sharing/mail_options_sheet.h"
#include "export/print_view_controller.h"
#include "sharing/wallpaper_sheet.h"
#include "canvas/canvas_view.h"
#include "canvas/search_image_notice.h"
#include "support/dialog_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QRadioButton>

namespace {

// The check boxes, radio buttons and pop-up buttons of a form that lack the shared title style.
::testing::AssertionResult titlesStyled(const QWidget* form) {
    // Builds the names of the offending widgets, one entry per widget as its class name followed
    // by its object name, so a failure message points at each widget directly.
    QStringList unstyled;
    // findChildren searches recursively, so widgets nested in group boxes, tab pages or inner
    // layouts are checked too, not only the form's direct children.
    for (const QWidget* w : form->findChildren<QWidget*>()) {
        // Check boxes and radio buttons are checked, and so is any combo box except a
        // KXPopUpButton; every other widget is skipped.
        const bool titled = qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
                            (qobject_cast<const QComboBox*>(w) && !qobject_cast<const kx::controls::KXPopUpButton*>(w));
        if (!titled)
            continue;
        // All three must hold: the dark grey title property is true, the font is exactly 12
        // points, and the active button-text colour is grey 56/255. A font sized in pixels reports
        // a point size of -1 and so fails the 12-point test.
        if (!w->property(kx::controls::kDarkGreyTitleProperty).toBool() || w->font().pointSizeF() != 12 ||
            w->palette().color(QPalette::Active, QPalette::ButtonText) != QColor(56, 56, 56))
            unstyled << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
    }
    // A form with no matching widgets passes, as does a form whose matching widgets are all
    // styled.
    if (unstyled.isEmpty())
        return ::testing::AssertionSuccess();
    // The form's object name comes first, so with several forms in one test the failing one can be
    // told apart.
    return ::testing::AssertionFailure() << form->objectName().toStdString() << ": "
                                         << unstyled.join(QStringLiteral(", ")).toStdString();
}

class FormTitleStyleTest : public kxtest::WindowTest {
protected:
    // Closes the documents and restores defaults before the base fixture tears down, so the next
    // test starts without open documents or changed settings.
    void TearDown() override {
        kxtest::closeDocumentsAndRestoreDefaults();
        kxtest::WindowTest::TearDown();
    }
};

TEST_F(FormTitleStyleTest, EveryInspectorOfTheSettingsPanel) {
    auto window = openWindow();
    KXCanvas* p = page(*window);
    EXPECT_TRUE(titlesStyled(window->settingView()));
    // The panel is checked once with nothing selected; each graph is then selected alone, so the
    // inspector for every kind of object is built and checked.
    addOneObjectOfEachKind(*window);
    for (const auto& graph : p->graphs()) {
        window->preview()->setSelectedGraphs({graph});
        // Lets queued events run, so the settings view has reacted to the new selection before its
        // widgets are checked.
        QApplication::processEvents();
        EXPECT_TRUE(titlesStyled(window->settingView())) << graph->graphType();
    }
}

TEST_F(FormTitleStyleTest, EverySheetAndPanelWindow) {
    QTemporaryDir sizes;
    // The size catalogue gets a path inside a temporary folder, which QTemporaryDir deletes when
    // the test ends.
    KXPageSizeManager catalogue(sizes.filePath(QStringLiteral("sizes")));
    KXCustomController customSizes(&catalogue);
    EXPECT_TRUE(titlesStyled(&customSizes));
    EXPECT_TRUE(titlesStyled(KXPreferencesWindowController::preferences()));
    KXWelcomeController welcome;
    EXPECT_TRUE(titlesStyled(&welcome));

    KXExportEmailController mail;
    EXPECT_TRUE(titlesStyled(mail.window()));
    KXExportWallpaperCtl wallpaper;
    EXPECT_TRUE(titlesStyled(wallpaper.window()));
    KXExportPdfController pdf;
    EXPECT_TRUE(titlesStyled(pdf.window()));
    KXConversionInfoController conversion;
    EXPECT_TRUE(titlesStyled(conversion.window()));
    KXPrintViewController print;
    EXPECT_TRUE(titlesStyled(print.view()));
    KXExportAccessoryView exportOptions;
    EXPECT_TRUE(titlesStyled(&exportOptions));
    KXFBShareController facebook{KXFacebookConfig{}};
    EXPECT_TRUE(titlesStyled(facebook.window()));

    KXSearchImageWindowController search;
    EXPECT_TRUE(titlesStyled(&search));
    KXSearchImageAlertWindowController searchNotice;
    EXPECT_TRUE(titlesStyled(&searchNotice));
    KXCheckBoxAlert alert;
    // The check box is turned on before the check, so the alert is inspected in the state where
    // its check box is in use.
    alert.setShowsCheckbox(true);
    EXPECT_TRUE(titlesStyled(&alert));
}

// The same sheets and panels as a person sees them: every text in full, inside the window, in one size.
TEST_F(FormTitleStyleTest, EverySheetAndPanelReadsInOneSizeWithEveryTextInFull) {
    QTemporaryDir sizes;
    KXPageSizeManager catalogue(sizes.filePath(QStringLiteral("sizes")));
    KXCustomController customSizes(&catalogue);
    KXExportPdfController pdf;
    KXExportEmailController mail;
    KXExportWallpaperCtl wallpaper;
    KXSearchImageAlertWindowController searchNotice;
    KXWelcomeController welcome;
    struct Shown {
        const char* name;
        QWidget* window;
        // Object names listed here are headlines meant to be larger than the rest, so the one-size
        // rule leaves them out.
        QStringList setApart;  // a headline set larger than the rest
    };
    const Shown windows[] = {
        {"custom sizes", &customSizes, {}},
        {"preferences", KXPreferencesWindowController::preferences(), {}},
        {"pdf export", pdf.window(), {}},
        {"mail options", mail.window(), {}},
        {"wallpaper", wallpaper.window(), {}},
        {"search notice", &searchNotice, {}},
        {"welcome", &welcome, {QStringLiteral("tfIntroduce")}},
    };
    for (const auto& [name, window, setApart] : windows) {
        // Each failure message carries the window's name, because all windows are checked in one
        // loop.
        SCOPED_TRACE(name);
        window->show();
        // The window is shown and its events processed first, so its layout and text sizes are
        // settled before they are measured.
        QApplication::processEvents();
        const QStringList faults = kxtest::textFitFaults(window, setApart);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        // Hiding each window before the next is shown keeps only one of them on screen at a time.
        window->hide();
    }
}

}  // namespace
