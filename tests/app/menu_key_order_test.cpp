// A window's menus from the keys while a screen reader's bridge holds the keys. A double of the bridge holds
// the key presses that come from the window system and hands them on later, as the bridge does once the
// screen reader has let them pass; the keys come by the window system's road (QTest on the window). The
// menu that Alt+F opens stays open after the held Alt press is handed on, and where nothing holds the keys
// Alt+F opens it at once, as before.
#include "app/menu_mnemonics.h"
#include "support/qt_message_check.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Holds each key press or release that reaches a window from the window system, and hands the held keys on
// (no longer spontaneous, to the window they reached) when asked, as the accessibility bridge does once the
// screen reader has let them pass.
class HeldKeys : public QObject {
public:
    HeldKeys() { qApp->installEventFilter(this); }
    ~HeldKeys() override { qApp->removeEventFilter(this); }

    // Whether keys from now on are held.
    bool holding = true;

    void handOn() {
        for (auto& [target, key] : std::exchange(m_held, {}))
            if (target)
                QCoreApplication::postEvent(target, key.release());
        QApplication::processEvents();
    }
    std::size_t count() const { return m_held.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (!holding || !key || !event->spontaneous() || !watched->isWindowType())
            return false;
        const auto* held = static_cast<QKeyEvent*>(event);
        m_held.emplace_back(watched, std::make_unique<QKeyEvent>(held->type(), held->key(), held->modifiers(),
                                                                 held->text(), held->isAutoRepeat()));
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QKeyEvent>>> m_held;
};

class MenuKeyOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* field = new QLineEdit(&m_window);
        m_window.setCentralWidget(field);
        m_file = m_window.menuBar()->addMenu(QStringLiteral("File"));
        m_file->addAction(QStringLiteral("New"));
        installMenuKeyboardAccess(m_window);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        field->setFocus();
    }
    void TearDown() override { closeMenus(); }
    static void closeMenus() {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QApplication::processEvents();
    }
    // Presses Alt and F as the window system hands them on: Alt down, F down and up, Alt up.
    void pressAltF() {
        QWindow* window = m_window.windowHandle();
        QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
        QTest::keyRelease(window, Qt::Key_Alt);
    }

    QMainWindow m_window;
    QMenu* m_file = nullptr;
    // An open menu grabs the keyboard, which the offscreen platform cannot do and says so.
    kxtest::ExpectedQtWarning m_noGrab{QStringLiteral("does not support grabbing the keyboard")};
};

// Where nothing holds the keys, Alt+F opens the File menu at once; while the bridge holds them, the letter
// waits its turn behind the held Alt press and the menu stays open once both are handed on; a letter put off
// that then reaches its window without being held (the bridge gone) still opens its menu.
TEST_F(MenuKeyOrderTest, AMenuOpenedWhileItsAltPressIsHeldStaysOpenWhenThePressIsHandedOn) {
    pressAltF();
    EXPECT_EQ(QApplication::activePopupWidget(), m_file);
    closeMenus();

    HeldKeys bridge;
    pressAltF();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    bridge.handOn();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activePopupWidget() == m_file; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), m_file);
    closeMenus();

    QWindow* window = m_window.windowHandle();
    QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
    bridge.holding = false;
    QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activePopupWidget() == m_file; }, 2000));
}

}  // namespace
