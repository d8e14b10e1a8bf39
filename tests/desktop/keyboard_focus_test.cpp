// The keyboard after a dialog or a new window, under a window manager: the window a save panel closes onto,
// and a document window that comes from the template chooser (Choose clicked beside the welcome window, or
// taken with Return after Escape closed the welcome window), are the active window (to Qt and to the
// window manager) with a focused widget, and a person's next keys reach them (Tab moves the focus, Alt+F
// opens the File menu). Focus moves between windows at the window manager's pace, so each road runs ten
// times; every wait has a deadline, and a run that sticks fails with what it saw.
#include "desktop/desktop_session.h"
#include "desktop/program_launch.h"
#include "support/outside_tools.h"

#include "app/main_window.h"
#include "app/welcome_window.h"
#include "controls/save_panel.h"
#include "document/document.h"
#include "document/document_base.h"
#include "platform/foundation/bundle.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

namespace {

constexpr int kRuns = 10;
// The runs of a road from the template chooser go in two halves, each a process (and a CTest entry) of its
// own: a launch costs much on a busy machine, and ten in one process came near the entry's time limit.
constexpr int kHalves = 2;

std::string describe(const QWidget* widget) {
    if (!widget)
        return "none";
    const std::string name = widget->objectName().toStdString();
    return std::string(widget->metaObject()->className()) + (name.empty() ? "" : " \"" + name + "\"");
}

// Counts the presses of one key that reach a widget of a window.
class KeyArrivals : public QObject {
public:
    KeyArrivals(const QWidget& window, int key) : m_window(window), m_key(key) { qApp->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &m_window)
            ++m_count;
        return false;
    }

private:
    const QWidget& m_window;
    int m_key;
    int m_count = 0;
};

// What is wrong with the keyboard in `window` now; empty when Qt and the window manager call it active,
// a widget in it has the focus, and a person's Tab and Alt+F reach it.
std::string keyboardFault(QWidget* window) {
    const bool settled = kxtest::waitFor([&] {
        return QApplication::activeWindow() == window && QApplication::focusWidget() &&
               QApplication::focusWidget()->window() == window;
    }, 2000);
    if (!settled)
        return "active window " + describe(QApplication::activeWindow()) + ", focus " + describe(QApplication::focusWidget());
    const bool managerAgrees =
        kxtest::waitFor([&] { return kxtest::activeWindowOfWindowManager() == window->winId(); }, 2000);
    if (!managerAgrees)
        return "the window manager calls window " + std::to_string(kxtest::activeWindowOfWindowManager()) + " active";
    // Tab goes to the focused widget (the page view steps through its objects with it).
    KeyArrivals arrivals(*window, Qt::Key_Tab);
    if (!kxtest::playInput({QStringLiteral("key"), QStringLiteral("Tab")}))
        return "xdotool could not press Tab";
    if (!kxtest::waitFor([&] { return arrivals.count() > 0; }, 2000))
        return "Tab did not reach the window (focus " + describe(QApplication::focusWidget()) + ")";
    if (!kxtest::playInput({QStringLiteral("key"), QStringLiteral("alt+f")}))
        return "xdotool could not press Alt+F";
    const bool menuOpened = kxtest::waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 2000);
    if (QApplication::activePopupWidget()) {
        kxtest::playInput({QStringLiteral("key"), QStringLiteral("Escape")});
        if (!kxtest::waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000))
            QApplication::activePopupWidget()->close();
    }
    return menuOpened ? std::string() : "Alt+F did not open the File menu";
}

// Whether `window` becomes the active window, to Qt and to the window manager, and stays so for `holdMs`
// on end, within `limitMs`.
bool heldActive(QWidget& window, int holdMs, int limitMs) {
    QElapsedTimer held;
    return kxtest::waitFor([&] {
        const bool active = window.isActiveWindow() && kxtest::activeWindowOfWindowManager() == window.winId();
        if (!active)
            held.invalidate();
        else if (!held.isValid())
            held.start();
        return held.isValid() && held.elapsed() >= holdMs;
    }, limitMs);
}

// Answers the save panel the next keys open, as a person does once it has the keyboard: types the name and
// Return. Whatever sticks is ended, so that the panel's event loop (inside the keys that opened it) always
// returns: a panel that does not take the keyboard within a while, or is still there a while after the
// name was typed, is closed, and any other modal window left at the end is closed too.
class SavePanelAnswer : public QObject {
public:
    explicit SavePanelAnswer(const QString& name) : m_name(name) {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
        m_clock.start();
    }
    bool done() const { return !m_timer.isActive(); }
    // Empty when the panel took the keyboard and closed on the typed name.
    const std::string& fault() const { return m_fault; }

private:
    static constexpr int kPanelLimitMs = 4000;
    static constexpr int kCloseLimitMs = 8000;

    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_typedAt < 0) {
            auto* panel = qobject_cast<kx::SavePanel*>(modal);
            const bool ready = panel && panel->isActiveWindow() && QApplication::focusWidget() &&
                               QApplication::focusWidget()->window() == panel;
            if (ready) {
                m_typedAt = m_clock.elapsed();
                // The keys go from a process of their own while the panel's event loop runs.
                kxtest::startInput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), m_name});
            } else if (m_clock.elapsed() > kPanelLimitMs) {
                m_fault = panel ? "the save panel did not take the keyboard (active " + describe(QApplication::activeWindow()) +
                                      ", focus " + describe(QApplication::focusWidget()) + ")"
                                : "no save panel came (modal " + describe(modal) + ")";
                finish(modal);
            }
            return;
        }
        // Return once the whole name is in the field, as a person looks before pressing it.
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!m_returned && modal && field && field->window() == modal && field->text() == m_name) {
            m_returned = true;
            kxtest::startInput({QStringLiteral("key"), QStringLiteral("Return")});
        }
        if (!modal) {
            m_timer.stop();
        } else if (m_clock.elapsed() - m_typedAt > kCloseLimitMs) {
            m_fault = "the save panel did not close on the typed name (modal " + describe(modal) + ")";
            finish(modal);
        }
    }

    void finish(QWidget* modal) {
        m_timer.stop();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else if (modal)
            modal->close();
    }

    QString m_name;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_typedAt = -1;
    bool m_returned = false;
    std::string m_fault;
};

class KeyboardFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_DESKTOP_TOOLS();
        ASSERT_TRUE(kxtest::desktopRunning()) << "the X display with its window manager did not start";
    }

    // A new untitled document on a template, as File > New opens one when the chooser is not wanted.
    static std::shared_ptr<KXDocument> newDocumentOnTemplate(const QString& templatePath) {
        auto document = std::make_shared<KXDocument>();
        document->setTemplatePath(templatePath);
        kx::DocumentController::shared().addDocument(document);
        document->makeWindowControllers();
        return document;
    }

    kxtest::ProgramLaunch m_program;
};

TEST_F(KeyboardFocusTest, TheWindowASavePanelClosesOntoKeepsTheKeyboard) {
    const QString templatePath =
        kx::Bundle::main().resourcePath() + QStringLiteral("/Templates/Cards/Birthday Balloons");
    ASSERT_TRUE(QDir(templatePath).exists());
    struct Road {
        const char* name;
        const char* keys;
    };
    const Road roads[] = {{"Save of an untitled project", "ctrl+s"}, {"Save As", "ctrl+shift+s"}};
    int faults[2] = {0, 0};
    std::string seen;
    for (int run = 0; run < kRuns; ++run) {
        const std::shared_ptr<KXDocument> document = newDocumentOnTemplate(templatePath);
        KXMainWindow* window = nullptr;
        ASSERT_TRUE(kxtest::waitFor([&] { return (window = m_program.shownDocumentWindow()) && window->isActiveWindow(); }, 20000))
            << "run " << run << ": the document window did not come up active";
        for (int r = 0; r < 2; ++r) {
            SavePanelAnswer answer(QStringLiteral("run%1-%2").arg(run).arg(r));
            ASSERT_TRUE(kxtest::playInput({QStringLiteral("key"), QString::fromLatin1(roads[r].keys)}));
            ASSERT_TRUE(kxtest::waitFor([&] { return answer.done() && !QApplication::activeModalWidget(); }, 20000))
                << roads[r].name << ", run " << run << ": a modal window stayed";
            std::string fault = answer.fault();
            if (fault.empty() && document->fileURL().isEmpty())
                fault = "nothing was saved";
            if (fault.empty())
                fault = keyboardFault(window);
            if (!fault.empty()) {
                ++faults[r];
                seen += "\n  " + std::string(roads[r].name) + ", run " + std::to_string(run) + ": " + fault;
                // The keys of the next road would go nowhere either.
                break;
            }
        }
        document->close();
        ASSERT_TRUE(kxtest::waitFor([&] { return m_program.shownDocumentWindow() == nullptr; }));
    }
    EXPECT_EQ(faults[0], 0) << roads[0].name << ": " << faults[0] << " of " << kRuns << " runs lost the keyboard" << seen;
    EXPECT_EQ(faults[1], 0) << roads[1].name << ": " << faults[1] << " of " << kRuns << " runs lost the keyboard" << seen;
}

// The new document window takes the keyboard whether the person clicks Choose (the welcome window stays
// open beside it) or goes by keys alone: Escape closes the welcome window, Return takes the chooser's Choose.
class NewWindowKeyboardTest : public KeyboardFocusTest,
                              public ::testing::WithParamInterface<std::tuple<kxtest::ProgramLaunch::ChooseBy, int>> {};

TEST_P(NewWindowKeyboardTest, ADocumentWindowFromTheTemplateChooserTakesTheKeyboard) {
    using ChooseBy = kxtest::ProgramLaunch::ChooseBy;
    const auto [by, half] = GetParam();
    // At launch (the welcome window, then the chooser of the new document) and by File > New from the
    // first document window.
    const char* const roads[] = {"launch", "File > New"};
    int faults[2] = {0, 0};
    std::string seen;
    const int runs = kRuns / kHalves;
    for (int run = half * runs; run < (half + 1) * runs; ++run) {
        const std::shared_ptr<KXDocument> document = m_program.launch();
        QPushButton* choose = m_program.shownChooseButton();
        KXWelcomeController* welcome = KXWelcomeController::sharedController();
        ASSERT_TRUE(choose && welcome && welcome->isVisible())
            << "run " << run << ": the template chooser did not come up beside the welcome window";
        if (by == ChooseBy::Keys) {
            // The chooser takes the keyboard as it comes up and the welcome window is put back in front of
            // it: the person presses Escape once the welcome window has stayed in front a moment.
            ASSERT_TRUE(heldActive(*welcome, 500, 5000))
                << "run " << run << ": the welcome window did not stay in front at launch (active "
                << describe(QApplication::activeWindow()) << ")";
            ASSERT_TRUE(kxtest::playInput({QStringLiteral("key"), QStringLiteral("Escape")}));
            ASSERT_TRUE(kxtest::waitFor([&] { return !welcome->isVisible(); }))
                << "run " << run << ": Escape left the welcome window open (active " << describe(QApplication::activeWindow())
                << ", chooser " << (choose->window()->isVisible() ? "shown" : "gone") << ")";
        }
        for (int r = 0; r < 2; ++r) {
            std::string fault;
            if (r == 1) {
                ASSERT_TRUE(kxtest::playInput({QStringLiteral("key"), QStringLiteral("ctrl+n")}));
                choose = m_program.shownChooseButton();
                ASSERT_TRUE(choose) << "run " << run << ": Ctrl+N brought no template chooser";
            }
            KXMainWindow* window = m_program.chooseAndWaitForDocumentWindow(
                *choose, by, &fault, r == 0 ? nullptr : m_program.shownDocumentWindow());
            ASSERT_TRUE(window) << roads[r] << ", run " << run << ": " << fault;
            if (fault = keyboardFault(window); !fault.empty()) {
                ++faults[r];
                seen += "\n  " + std::string(roads[r]) + ", run " + std::to_string(run) + ": " + fault;
                break;
            }
        }
        for (const auto& open : std::vector(kx::DocumentController::shared().documents()))
            open->close();
        welcome->hide();
        ASSERT_TRUE(kxtest::waitFor([&] { return m_program.shownDocumentWindow() == nullptr; }));
    }
    EXPECT_EQ(faults[0], 0) << roads[0] << ": " << faults[0] << " of " << runs << " runs lost the keyboard" << seen;
    EXPECT_EQ(faults[1], 0) << roads[1] << ": " << faults[1] << " of " << runs << " runs lost the keyboard" << seen;
}

INSTANTIATE_TEST_SUITE_P(Chosen, NewWindowKeyboardTest,
                         ::testing::Combine(::testing::Values(kxtest::ProgramLaunch::ChooseBy::Pointer,
                                                              kxtest::ProgramLaunch::ChooseBy::Keys),
                                            ::testing::Range(0, kHalves)),
                         [](const ::testing::TestParamInfo<NewWindowKeyboardTest::ParamType>& info) {
                             const bool byKeys = std::get<0>(info.param) == kxtest::ProgramLaunch::ChooseBy::Keys;
                             return std::string(byKeys ? "ByKeys" : "ByPointer") + "Half" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
