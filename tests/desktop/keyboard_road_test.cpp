// A card made with the keys alone, the pointer never moved, as a person without a mouse makes one: the
// program starts (the welcome window, then the template chooser), Escape and Return take a template, the
// page gets another size from the page setup tab and the background another colour from the Background
// popover, Ctrl+Shift+T puts a text box on it, the Page menu adds a page from the chooser, Ctrl+S saves the
// project under a typed name, the Export popover (F6 to the toolbar, Tab to Export, Space, Down to "Save as
// PDF", Return) writes a PDF through its sheet and save panel, and Ctrl+W closes the window. The keys come
// from the X server (xdotool) under a window manager; each step waits for its window to have the keyboard,
// as a person looks before pressing on.
#include "desktop/desktop_keys.h"
#include "desktop/desktop_session.h"
#include "desktop/program_launch.h"
#include "support/outside_tools.h"

#include "app/export_view_controller.h"
#include "app/main_window.h"
#include "app/menu_mnemonics.h"
#include "app/welcome_window.h"
#include "controls/popup_window.h"
#include "document/document.h"
#include "document/document_base.h"
#include "document/project.h"
#include "export/conversion_info_controller.h"
#include "export/export_pdf_controller.h"
#include "model/background.h"
#include "model/canvas.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>

namespace {

using kxtest::answerFileDialog;
using kxtest::focus;
using kxtest::ModalKeys;
using kxtest::named;
using kxtest::press;

class KeyboardRoad : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_DESKTOP_TOOLS();
        ASSERT_TRUE(kxtest::desktopRunning()) << "the X display with its window manager did not start";
    }

    // Waits for `condition`; on a timeout the road stops there, naming the step and where the keys are.
    ::testing::AssertionResult reached(const char* step, const std::function<bool()>& condition, int limitMs = 10000) {
        if (kxtest::waitFor(condition, limitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << step << ": not reached (active window " << named(QApplication::activeWindow())
                                             << ", focus " << named(focus()) << ")";
    }

    // Presses Tab until `wanted` has the keyboard, at most `limit` times.
    ::testing::AssertionResult tabTo(const char* step, const std::function<bool(QWidget*)>& wanted, int limit = 40) {
        for (int i = 0; i < limit && !wanted(focus()); ++i) {
            QWidget* from = focus();
            press({QStringLiteral("Tab")});
            if (!kxtest::waitFor([&] { return focus() != from; }, 2000))
                break;
        }
        return reached(step, [&] { return wanted(focus()); }, 500);
    }

    kxtest::ProgramLaunch m_program;
};

TEST_F(KeyboardRoad, FromATemplateToItsPdfByTheKeysAlone) {
    const QPoint pointer = QCursor::pos();
    std::shared_ptr<KXDocument> document = m_program.launch();

    // The template: Escape on the welcome window, Return in the chooser. The chooser takes the keyboard as it
    // comes up and the welcome window is put back in front of it: the person presses Escape once the welcome
    // window has stayed in front a moment.
    KXWelcomeController* welcome = KXWelcomeController::sharedController();
    QElapsedTimer inFront;
    ASSERT_TRUE(reached("the welcome window in front", [&] {
        if (!welcome || !welcome->isActiveWindow())
            inFront.invalidate();
        else if (!inFront.isValid())
            inFront.start();
        return inFront.isValid() && inFront.elapsed() >= 500;
    }, 20000));
    ASSERT_TRUE(press({QStringLiteral("Escape")}));
    QPushButton* choose = kxtest::ProgramLaunch::shownChooseButton();
    ASSERT_NE(choose, nullptr);
    ASSERT_TRUE(reached("the template chooser", [&] { return choose->window()->isActiveWindow(); }));
    ASSERT_TRUE(press({QStringLiteral("Return")}));
    KXMainWindow* window = nullptr;
    ASSERT_TRUE(reached("the document window", [&] {
        return (window = kxtest::ProgramLaunch::shownDocumentWindow()) && window->isActiveWindow() && focus() &&
               focus()->window() == window;
    }, 20000));
    KXProject* project = window->project();
    const kx::Size firstSize = project->currentCanvas()->pixelSize();

    // The size: F6 to the settings panel's tabs, Right to the page setup tab, Tab to its size menu.
    auto* sizes = window->findChild<QComboBox*>(QStringLiteral("pubPredefine"));
    ASSERT_NE(sizes, nullptr);
    for (int i = 0; i < 8 && !(focus() && focus()->objectName() == QLatin1String("TabPage")); ++i) {
        QWidget* from = focus();
        press({focus() && focus()->objectName() == QLatin1String("TabProperty") ? QStringLiteral("Right") : QStringLiteral("F6")});
        kxtest::waitFor([&] { return focus() != from; }, 2000);
    }
    ASSERT_TRUE(reached("the page setup tab", [&] { return focus() && focus()->objectName() == QLatin1String("TabPage"); }));
    ASSERT_TRUE(tabTo("the size menu", [&](QWidget* w) { return w == sizes; }));
    // The first size of the list, or the next one when the page has that already.
    ASSERT_TRUE(press({sizes->currentIndex() == 0 ? QStringLiteral("Down") : QStringLiteral("Home")}));
    ASSERT_TRUE(reached("another page size", [&] { return project->currentCanvas()->pixelSize() != firstSize; }));

    // The colour: F6 to the toolbar, Tab to Background, Space; Tab to the first colour well, Space opens its
    // swatches, End and Return take the last one; Escape closes the popover.
    QToolBar* toolbar = window->findChild<QToolBar*>();
    const auto toToolbarItem = [&](const char* step, QAction* item) {
        QWidget* button = toolbar->widgetForAction(item);
        for (int i = 0; i < 8 && !(focus() && focus()->parentWidget() == toolbar); ++i) {
            QWidget* from = focus();
            press({QStringLiteral("F6")});
            kxtest::waitFor([&] { return focus() != from; }, 2000);
        }
        return tabTo(step, [&](QWidget* w) { return w == button; });
    };
    const kx::Color firstColor = project->currentCanvas()->background()->color1();
    ASSERT_TRUE(toToolbarItem("the Background item", window->tbiBackground()));
    ASSERT_TRUE(press({QStringLiteral("space")}));
    ASSERT_TRUE(reached("the background popover", [&] { return focus() && focus()->window() != window; }));
    QWidget* popover = focus()->window();
    ASSERT_TRUE(tabTo("the background colour well", [](QWidget* w) { return w && w->objectName() == QLatin1String("cwColor1"); }));
    QWidget* well = focus();
    ASSERT_TRUE(press({QStringLiteral("space")}));
    ASSERT_TRUE(reached("the swatches", [&] { return focus() && focus()->window() != popover && focus()->window() != window; }));
    ASSERT_TRUE(press({QStringLiteral("End"), QStringLiteral("Return")}));
    ASSERT_TRUE(reached("a new background colour", [&] {
        return focus() == well && project->currentCanvas()->background()->color1() != firstColor;
    }));
    ASSERT_TRUE(press({QStringLiteral("Escape")}));
    ASSERT_TRUE(reached("the popover closed", [&] { return !popover->isVisible() && window->isActiveWindow(); }));

    // The text box.
    const std::size_t objects = project->currentCanvas()->graphs().size();
    ASSERT_TRUE(press({QStringLiteral("ctrl+shift+t")}));
    ASSERT_TRUE(reached("a text box", [&] { return project->currentCanvas()->graphs().size() == objects + 1; }));

    // The page: Alt and the Page menu's letter, the letter of Add Page, Return in the chooser.
    QMenu* pageMenu = window->findChild<QMenu*>(QStringLiteral("PageMenu"));
    ASSERT_NE(pageMenu, nullptr);
    const QChar menuLetter = mnemonicOf(pageMenu->title());
    QChar itemLetter;
    for (QAction* item : pageMenu->actions())
        if (item->objectName() == QLatin1String("AddPage"))
            itemLetter = mnemonicOf(item->text());
    ASSERT_FALSE(menuLetter.isNull() || itemLetter.isNull());
    ASSERT_TRUE(press({QStringLiteral("alt+") + menuLetter}));
    ASSERT_TRUE(reached("the Page menu", [&] { return QApplication::activePopupWidget() == pageMenu; }));
    ASSERT_TRUE(press({QString(itemLetter)}));
    ASSERT_TRUE(reached("the template chooser for the page", [&] {
        return focus() && focus()->window()->objectName() == QLatin1String("TemplateWindow") && focus()->window()->isActiveWindow();
    }));
    ASSERT_TRUE(press({QStringLiteral("Return")}));
    ASSERT_TRUE(reached("the second page", [&] { return project->canvasCount() == 2 && window->isActiveWindow(); }, 20000));

    // The save: Ctrl+S, a name typed in the save panel, Return.
    {
        ModalKeys keys(answerFileDialog("the save panel", QStringLiteral("Road Card")));
        ASSERT_TRUE(press({QStringLiteral("ctrl+s")}));
        ASSERT_TRUE(reached("the save's end", [&] { return keys.done() && !QApplication::activeModalWidget(); }, 30000));
        ASSERT_EQ(keys.fault(), "");
    }
    ASSERT_TRUE(reached("the saved project", [&] { return !document->fileURL().isEmpty(); }));
    EXPECT_TRUE(QFileInfo(document->fileURL()).fileName().startsWith(QLatin1String("Road Card")));

    // The PDF: the Export popover from the toolbar, Down to "Save as PDF", Return; Return on the PDF sheet,
    // a name typed in its save panel, Return.
    ASSERT_TRUE(toToolbarItem("the Export item", window->tbiExport()));
    // The PDF's save panel opens beside the project.
    const QString pdfPath = QFileInfo(document->fileURL()).dir().filePath(QStringLiteral("Road Card PDF.pdf"));
    {
        std::vector<ModalKeys::Step> steps{{"the PDF sheet",
                                            [&] {
                                                QWidget* sheet = window->exportViewController()->exportPdfCtl()->window();
                                                return sheet->isVisible() && sheet->isActiveWindow();
                                            },
                                            {QStringLiteral("key"), QStringLiteral("Return")}}};
        for (ModalKeys::Step& step : answerFileDialog("the PDF's save panel", QStringLiteral("Road Card PDF")))
            steps.push_back(std::move(step));
        ModalKeys keys(std::move(steps));
        ASSERT_TRUE(press({QStringLiteral("space")}));
        ASSERT_TRUE(reached("the export popover", [&] {
            return window->exportViewController()->popupWindow()->isActiveWindow() && focus() &&
                   focus()->window() == window->exportViewController()->popupWindow();
        }));
        ASSERT_TRUE(press({QStringLiteral("Down"), QStringLiteral("Return")}));
        ASSERT_TRUE(reached("the PDF sheet's end", [&] { return keys.done(); }, 30000));
        ASSERT_EQ(keys.fault(), "");
    }
    ASSERT_TRUE(reached("the PDF written", [&] { return QFileInfo(pdfPath).size() > 0; }, 30000));
    // The sheet that tells how the export went takes the keyboard once the run is over; Escape closes it
    // (its OK would show the file in the desktop's file manager).
    QWidget* result = window->exportViewController()->exportInfoCtl()->window();
    ASSERT_TRUE(reached("the export's result", [&] { return result->isVisible() && result->isActiveWindow(); }, 30000));
    ASSERT_TRUE(press({QStringLiteral("Escape")}));
    ASSERT_TRUE(reached("the window after the export", [&] { return !result->isVisible() && window->isActiveWindow(); }));

    // The close.
    ASSERT_TRUE(press({QStringLiteral("ctrl+w")}));
    ASSERT_TRUE(reached("the window closed", [&] { return kxtest::ProgramLaunch::shownDocumentWindow() == nullptr; }));
    EXPECT_TRUE(kx::DocumentController::shared().documents().empty());
    EXPECT_EQ(QCursor::pos(), pointer);
}

}  // namespace
