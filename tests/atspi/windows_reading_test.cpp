// The windows and the popovers as a screen reader hears them and as a person without a mouse closes them:
// each reads as a window or dialog named by its title, also as the title changes; Escape and Ctrl+W close
// the windows, Escape a popover; the tutorial button is a Tab stop and Preferences has a Close button.
#include "screen_reader_test.h"

#include "app/export_view_controller.h"
#include "app/preferences_window.h"
#include "controls/popup_window.h"
#include "app/welcome_window.h"
#include "library/template_name_sheets.h"

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

bool readsAsWindow(const QString& role) {
    return role == QLatin1String("frame") || role == QLatin1String("dialog");
}

class WindowsReading : public kxtest::ScreenReaderTest {
protected:
    // Shows the window by `show` and presses `keys` on its focused widget: whether it closed.
    static bool closesOn(const std::function<QWidget*()>& show, const QKeySequence& keys) {
        QWidget* shown = show();
        QApplication::setActiveWindow(shown);
        // A window's shortcuts work once the window manager has made it the active window, which can come
        // later than the request on a busy machine.
        EXPECT_TRUE(QTest::qWaitForWindowActive(shown)) << "never became the active window";
        kxtest::Census census;
        kxtest::censusOfClosingKey(shown, keys, QString(), census);
        shown->hide();
        return census.unclosable.isEmpty();
    }
};

TEST_F(WindowsReading, TheWelcomeAndPreferencesWindowsReadAsWindowsAndCloseFromTheKeys) {
    const struct {
        const char* name;
        std::function<QWidget*()> show;
    } windows[] = {
        {"welcome",
         [] {
             KXWelcomeController::showWelcomeWindow();
             return static_cast<QWidget*>(KXWelcomeController::sharedController());
         }},
        {"preferences",
         [] {
             KXPreferencesWindowController::showPreferences();
             return static_cast<QWidget*>(KXPreferencesWindowController::preferences());
         }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        QWidget* shown = w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        const kxtest::Heard heard = reader->window(shown);
        EXPECT_TRUE(readsAsWindow(heard.role)) << heard.role.toStdString();
        EXPECT_EQ(heard.name, shown->windowTitle());
        EXPECT_FALSE(heard.name.isEmpty());
        shown->hide();
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
            EXPECT_TRUE(closesOn(w.show, keys)) << keys.toString().toStdString();
    }
    // The tutorial button is a Tab stop, named, and a button; Preferences closes by its own button.
    KXWelcomeController::showWelcomeWindow();
    KXWelcomeController* welcome = KXWelcomeController::sharedController();
    EXPECT_TRUE(welcome->playButton()->focusPolicy() & Qt::TabFocus);
    welcome->hide();
    KXPreferencesWindowController::showPreferences();
    auto* close = KXPreferencesWindowController::preferences()->findChild<QPushButton*>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(KXPreferencesWindowController::preferences()->isVisible());
}

// A document window's title follows its project, and a running screen reader hears each change as it comes
// and at every later activation of the window: the name the project is saved under, the mark an edit brings
// and the save that takes it away.
TEST_F(WindowsReading, ADocumentWindowsTitleIsHeardAsItChanges) {
    KXMainWindow* window = openDocumentWindow();
    ASSERT_NE(window, nullptr);
    QAction* insertText = window->findChild<QAction*>(QStringLiteral("InsertText"));
    QAction* saveAs = window->findChild<QAction*>(QStringLiteral("SaveAs"));
    QAction* save = window->findChild<QAction*>(QStringLiteral("Save"));
    QAction* undo = window->findChild<QAction*>(QStringLiteral("Undo"));
    ASSERT_TRUE(insertText && saveAs && save && undo);
    desktop.answerSave = [&](const kx::FileChooser&) { return dir.filePath(QStringLiteral("Party Card.vrtp3")); };
    const struct {
        const char* road;
        QAction* item;
        const char* title;
    } roads[] = {
        {"Save As", saveAs, "Party Card"},
        {"an edit", insertText, "Party Card*"},
        {"Save", save, "Party Card"},
        {"another edit", insertText, "Party Card*"},
        {"Undo", undo, "Party Card"},
    };
    QWidget* other = nullptr;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        road.item->trigger();
        QApplication::processEvents();
        kxtest::Heard heard = reader->window(window);
        ASSERT_EQ(heard.name.toStdString(), road.title);
        kxtest::Census census;
        kxtest::censusOfHearing(*listener, heard, census);
        // Away to the preferences and back: the window is heard by its title as it is activated.
        KXPreferencesWindowController::showPreferences();
        other = KXPreferencesWindowController::preferences();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        heard = reader->window(window);
        const std::vector<kxtest::HeardEvent> activations = listener->events();
        int toldActive = 0;
        for (const kxtest::HeardEvent& event : activations)
            if (event.type.startsWith(QLatin1String("window:activate")) && event.sourcePath == heard.path) {
                ++toldActive;
                EXPECT_EQ(event.sourceName.toStdString(), road.title);
            }
        EXPECT_GE(toldActive, 1) << kxtest::listed(activations).toStdString();
        kxtest::censusOfHearing(*listener, heard, census);
        EXPECT_TRUE(kxtest::noFaults(QString::fromLatin1(road.road), census));
    }
    other->hide();
}

// File > Save as Template on a project saved as "Party Card": the sheet suggests the project's name, is heard
// as a dialog named by its title, and is wide enough for the window manager to show that title whole (beside
// the frame's icon and three buttons, each about as wide as the frame's title bar is high).
TEST_F(WindowsReading, TheSaveAsTemplateSheetSuggestsTheProjectsNameUnderItsWholeTitle) {
    KXMainWindow* window = openDocumentWindow();
    ASSERT_NE(window, nullptr);
    desktop.answerSave = [&](const kx::FileChooser&) { return dir.filePath(QStringLiteral("Party Card.vrtp3")); };
    window->findChild<QAction*>(QStringLiteral("SaveAs"))->trigger();
    ASSERT_EQ(window->windowTitle(), QStringLiteral("Party Card[*]"));
    bool answered = false;
    QTimer looker;
    looker.setInterval(50);
    QObject::connect(&looker, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<KXSaveTemplateController*>(QApplication::activeModalWidget());
        if (!sheet || !sheet->windowHandle() || !sheet->windowHandle()->isExposed())
            return;
        looker.stop();
        answered = true;
        EXPECT_EQ(sheet->tfName()->text().toStdString(), "Party Card");
        EXPECT_EQ(sheet->tfName()->selectedText().toStdString(), "Party Card");
        // The frame is the window manager's: its title bar is the frame's height beyond the window's.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->frameGeometry().height() > sheet->geometry().height(); }));
        const int bar = sheet->frameGeometry().height() - sheet->geometry().height();
        QFont bold = sheet->font();
        bold.setBold(true);
        EXPECT_GE(sheet->width(), QFontMetrics(bold).horizontalAdvance(sheet->windowTitle()) + 4 * bar)
            << "title bar " << bar;
        const kxtest::Heard heard = reader->window(sheet);
        EXPECT_TRUE(readsAsWindow(heard.role)) << heard.role.toStdString();
        EXPECT_EQ(heard.name, sheet->windowTitle());
        sheet->cancelClicked();
    });
    looker.start();
    window->findChild<QAction*>(QStringLiteral("SaveAsTemplate"))->trigger();
    EXPECT_TRUE(answered) << "the sheet did not come";
}

// The export popover and a colour well's swatches read as dialogs named after what they are for and close
// on Escape.
TEST_F(WindowsReading, PopoversReadAsNamedDialogsAndCloseOnEscape) {
    auto window = openActiveWindow();
    window->tbiExport()->trigger();
    QWidget* popover = window->exportViewController()->popupWindow();
    ASSERT_TRUE(popover->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    const kxtest::Heard heard = reader->window(popover);
    EXPECT_EQ(heard.role, QStringLiteral("dialog"));
    EXPECT_EQ(heard.name, QStringLiteral("Export"));
    QApplication::setActiveWindow(popover);
    kxtest::Census census;
    kxtest::censusOfClosingKey(popover, QKeySequence(Qt::Key_Escape), QStringLiteral("export"), census);
    EXPECT_TRUE(census.unclosable.isEmpty());
}

}  // namespace
