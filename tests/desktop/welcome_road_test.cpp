// A project opened from the welcome window at launch takes the launch's place on the screen: the welcome window
// closes, and so does the template chooser of the new project the launch made, which the person never began
// (that project goes with it); File > New then brings one chooser, however often it is asked for while that
// chooser waits. The pointer clicks Open Project… and the keys press Ctrl+N, through the X server under the
// window manager, as a person does.
#include "desktop/desktop_keys.h"
#include "desktop/desktop_session.h"
#include "desktop/program_launch.h"
#include "support/outside_tools.h"

#include "app/main_window.h"
#include "app/welcome_window.h"
#include "document/document.h"
#include "document/document_base.h"
#include "document/project.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The template choosers on the screen.
int choosersShown() {
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        shown += widget->objectName() == QLatin1String("TemplateWindow") && widget->isVisible();
    return shown;
}

class WelcomeRoad : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_DESKTOP_TOOLS();
        ASSERT_TRUE(kxtest::desktopRunning()) << "the X display with its window manager did not start";
        ASSERT_TRUE(m_dir.isValid());
    }

    QTemporaryDir m_dir;
    kxtest::ProgramLaunch m_program;
};

TEST_F(WelcomeRoad, AProjectOpenedFromTheWelcomeWindowTakesTheLaunchsPlace) {
    const QString path = m_dir.filePath(QStringLiteral("Party Card.vrtp3"));
    {
        KXProject project;
        QString error;
        ASSERT_TRUE(project.saveAsProjectToPath(path, KXSaveOperationSave, &error)) << error.toStdString();
    }
    const std::weak_ptr<KXDocument> launched = m_program.launch();
    ASSERT_NE(kxtest::ProgramLaunch::shownChooseButton(), nullptr) << "the launch's template chooser did not come";
    KXWelcomeController* welcome = KXWelcomeController::sharedController();
    ASSERT_TRUE(welcome && welcome->isVisible());
    QPushButton* open = welcome->openProjectButton();
    ASSERT_TRUE(open->isVisible());
    ASSERT_TRUE(kxtest::waitFor([&] { return welcome->windowHandle() && welcome->windowHandle()->isExposed(); }));

    {
        // The open panel runs its own event loop inside the click: the project is chosen in it once it is on
        // the screen.
        bool chosen = false;
        QTimer answer;
        answer.setInterval(50);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel || !panel->windowHandle() || !panel->windowHandle()->isExposed())
                return;
            answer.stop();
            chosen = true;
            // As the path typed into its name field and Open pressed.
            auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            static_cast<QDialog*>(panel)->accept();
        });
        answer.start();
        QTest::qWait(300);
        const QStringList at = kxtest::screenPoint(*open, open->rect().center());
        ASSERT_TRUE(kxtest::playInput({QStringLiteral("mousemove"), at[0], at[1], QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(kxtest::waitFor([&] { return chosen; }, 30000)) << "the open panel did not come";
    }
    KXMainWindow* window = nullptr;
    ASSERT_TRUE(kxtest::waitFor([&] {
        window = kxtest::ProgramLaunch::shownDocumentWindow();
        return window && window->isActiveWindow();
    }, 20000)) << "the project's window did not come";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Party Card[*]"));
    EXPECT_TRUE(kxtest::waitFor([&] { return !welcome->isVisible() && choosersShown() == 0; }))
        << "welcome window shown " << welcome->isVisible() << ", choosers shown " << choosersShown();
    EXPECT_TRUE(launched.expired() || launched.lock()->isClosed());
    EXPECT_EQ(kx::DocumentController::shared().documents().size(), 1u);

    // File > New, asked for twice from the project's window: one chooser, in front.
    for (int ask = 0; ask < 2; ++ask) {
        SCOPED_TRACE(ask);
        window->activateWindow();
        ASSERT_TRUE(kxtest::waitFor([&] { return window->isActiveWindow(); }));
        ASSERT_TRUE(kxtest::press({QStringLiteral("ctrl+n")}));
        ASSERT_TRUE(kxtest::waitFor([&] {
            QWidget* active = QApplication::activeWindow();
            return active && active->objectName() == QLatin1String("TemplateWindow");
        }, 20000)) << "no chooser came to the front";
        EXPECT_EQ(choosersShown(), 1);
    }
}

}  // namespace
