// The progress sheet: its window, the bar beside the Cancel button, the tip, the animation and the cancel
// confirmation with its two flags.
#include "controls/progress_sheet.h"

#include "platform/foundation/notification_center.h"
#include "support/desktop_double.h"
#include "widget_events.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Fixture for the sheet: each test gets a loaded sheet, a desktop double whose alert answer a test
// scripts through answer(), and a log of the senders of every cancel notification posted while it
// runs.
class ProgressSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        sheet.loadWindow();
        // The observer keeps each notification's sender, so a test can count the cancels posted
        // and check that the sheet itself posted them.
        token = kx::NotificationCenter::defaultCenter().addObserver(
            KXProgressCanceledNotification, nullptr, [this](const kx::Notification& n) { senders.push_back(n.sender); });
    }

    // The user answers the confirmation with the first button (OK) or the second (Cancel).
    void answer(bool confirm) {
        // Besides the answer, the alert records its four texts into asked, so an empty asked means
        // no question was put. It also samples the pausing and animating state while the alert
        // stands open. Index 0 is OK (confirm) and 1 is Cancel (decline).
        desktop.answerAlert = [this, confirm](const kx::Alert& alert) {
            asked << alert.message << alert.informative << alert.buttons.at(0).title << alert.buttons.at(1).title;
            pausingDuringAlert = sheet.isPausing();
            animatingDuringAlert = sheet.isAnimating();
            sheet.stopAnimation();  // as a modal alert does
            return kx::AlertAnswer{confirm ? 0 : 1, false};
        };
    }

    // One past the widget's last column: a widget at x 10 and 50 wide ends at 60.
    static int rightEdge(const QWidget* widget) { return widget->geometry().x() + widget->geometry().width(); }

    kxtest::DesktopDouble desktop;
    KXProgressBarController sheet;
    kx::NotificationToken token;
    std::vector<const void*> senders;
    QStringList asked;
    // Both stay false unless an alert is shown.
    bool pausingDuringAlert = false;
    bool animatingDuringAlert = false;
};

TEST_F(ProgressSheetTest, TheWindowIsTitledWithTheApplicationNameAndTheButtonIsLocalised) {
    EXPECT_EQ(sheet.window()->windowTitle(), QStringLiteral("Kollage"));
    EXPECT_EQ(sheet.btCancel()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(sheet.windowTitleForDocumentDisplayName(QStringLiteral("Doc")), QStringLiteral("Kollage"));
    EXPECT_FALSE(sheet.isCancelled());
    EXPECT_FALSE(sheet.isPausing());
    // The room the bar can take over is the distance from its right edge to the Cancel button's
    // right edge, and it must be positive.
    EXPECT_EQ(sheet.expandableWidth(), rightEdge(sheet.btCancel()) - rightEdge(sheet.pb()));
    EXPECT_GT(sheet.expandableWidth(), 0);
}

TEST_F(ProgressSheetTest, ANullTipKeepsThePreviousMessage) {
    sheet.setTip(QStringLiteral("Rendering"));
    // A null string leaves the tip as it was, while the empty but non-null string below clears it.
    sheet.setTip(QString());
    EXPECT_EQ(sheet.tfTip()->text(), QStringLiteral("Rendering"));
    sheet.setTip(QStringLiteral(""));
    EXPECT_EQ(sheet.tfTip()->text(), QString());
}

TEST_F(ProgressSheetTest, HidingCancelWidensTheBarIntoItsPlaceAndShowingItRestoresTheLaidOutWidth) {
    const QRect laidOut = sheet.pb()->geometry();
    sheet.setCanCancel(false);
    EXPECT_TRUE(sheet.btCancel()->isHidden());
    EXPECT_EQ(rightEdge(sheet.pb()), rightEdge(sheet.btCancel()));
    EXPECT_EQ(sheet.pb()->geometry().topLeft(), laidOut.topLeft());
    EXPECT_EQ(sheet.pb()->geometry().height(), laidOut.height());
    // A second hide keeps the bar where the first one put it, rather than widening it again.
    sheet.setCanCancel(false);
    EXPECT_EQ(rightEdge(sheet.pb()), rightEdge(sheet.btCancel()));
    sheet.setCanCancel(true);
    EXPECT_FALSE(sheet.btCancel()->isHidden());
    EXPECT_EQ(sheet.pb()->geometry(), laidOut);
}

TEST_F(ProgressSheetTest, AnIndeterminateBarAnimatesUntilItsOwnerHidesTheWindow) {
    sheet.setIndeterminate(true);
    EXPECT_TRUE(sheet.isAnimating());
    EXPECT_EQ(sheet.pb()->maximum(), 0);  // the busy bar
    sheet.window()->show();
    // Hiding the window stops the animation, and switching back to a determinate bar stops it too.
    sheet.window()->hide();
    EXPECT_FALSE(sheet.isAnimating());
    sheet.setIndeterminate(true);
    sheet.setIndeterminate(false);
    EXPECT_FALSE(sheet.isAnimating());
}

// While the sheet is up its work runs: Escape and the window's close button are its Cancel, question and all,
// where it offers one, and nothing where it does not or is cancelled already; the window stays either way.
TEST_F(ProgressSheetTest, EscapeAndTheCloseButtonAreTheCancelAndNeverTakeTheSheetAway) {
    struct Case {
        const char* name;
        bool escape;       // else the window's close button
        bool canCancel;
        bool cancelledAlready;
        bool confirm;
        bool asks;
    };
    const Case cases[] = {
        {"Escape, confirmed", true, true, false, true, true},
        {"Escape, declined", true, true, false, false, true},
        {"close, confirmed", false, true, false, true, true},
        {"close, declined", false, true, false, false, true},
        {"Escape without Cancel", true, false, false, true, false},
        {"close without Cancel", false, false, false, true, false},
        {"Escape when cancelled", true, true, true, true, false},
    };
    // Each case starts from a cleared log and an animating, shown window, so the state left by the
    // previous case does not carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        senders.clear();
        sheet.setCanCancel(c.canCancel);
        sheet.setIsCancelled(c.cancelledAlready);
        sheet.setIndeterminate(true);
        answer(c.confirm);
        sheet.window()->show();
        if (c.escape)
            kxtest::pressKey(sheet.window(), Qt::Key_Escape);
        else
            sheet.window()->close();
        EXPECT_EQ(!asked.isEmpty(), c.asks);
        // For example, "close, declined" asks but is not confirmed, so the flag stays false and no
        // notification is posted. "Escape when cancelled" asks nothing, and the flag stays true.
        EXPECT_EQ(sheet.isCancelled(), c.cancelledAlready || (c.asks && c.confirm));
        EXPECT_EQ(senders.size(), c.asks && c.confirm ? 1u : 0u);
        EXPECT_TRUE(sheet.window()->isVisible());
        // The alert double stops the animation. A declined question restarts it and a confirmed
        // one leaves it stopped. "Escape without Cancel" never opens the alert, so the bar keeps
        // animating.
        EXPECT_EQ(sheet.isAnimating(), !c.asks || !c.confirm);
        // Hidden between cases, so the next show starts from a hidden window.
        sheet.window()->hide();
    }
}

TEST_F(ProgressSheetTest, ShowWindowClearsTheCancelFlagAndPresentsNothing) {
    sheet.setIsCancelled(true);
    sheet.showWindow();
    EXPECT_FALSE(sheet.isCancelled());
    EXPECT_FALSE(sheet.window()->isVisible());
}

TEST_F(ProgressSheetTest, DecliningTheConfirmationRestartsTheAnimationAndLetsTheRunGoOn) {
    sheet.setIndeterminate(true);
    answer(false);
    sheet.btCancel()->click();
    EXPECT_EQ(asked, (QStringList{"Do you want to cancel?", "The work done so far will be discarded.", "OK", "Cancel"}));
    // The gate is closed only while the question is open: it is set during the alert and open
    // again once the question is declined.
    EXPECT_TRUE(pausingDuringAlert);
    EXPECT_FALSE(sheet.isPausing());
    EXPECT_FALSE(sheet.isCancelled());
    EXPECT_TRUE(sheet.isAnimating());
    EXPECT_TRUE(senders.empty());
}

TEST_F(ProgressSheetTest, ConfirmingSetsTheFlagAndPostsExactlyOneNotification) {
    answer(true);
    sheet.cancelClick();
    EXPECT_TRUE(sheet.isCancelled());
    EXPECT_FALSE(sheet.isPausing());
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], &sheet);
    sheet.setIsCancelled(false);  // the owner clears it before the next run
    EXPECT_FALSE(sheet.isCancelled());
}

TEST_F(ProgressSheetTest, AWorkerWaitsWhileTheConfirmationIsOpenAndOnlyThen) {
    sheet.waitWhilePausing();  // no confirmation open: returns at once
    std::atomic<bool> started{false}, passed{false};
    std::thread worker;
    // Starts true, so the check fails if the alert never runs.
    bool passedDuringAlert = true;
    // Runs with the gate closed. It starts the worker, waits until the worker is running, then
    // yields a thousand times so that a wait which does not block gets the chance to pass.
    // Answering 1 declines the question and reopens the gate.
    desktop.answerAlert = [&](const kx::Alert&) {
        worker = std::thread([&] {
            started = true;
            sheet.waitWhilePausing();
            passed = true;
        });
        while (!started)
            std::this_thread::yield();
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        passedDuringAlert = passed.load();
        return kx::AlertAnswer{1, false};
    };
    sheet.cancelClick();
    // The join comes only after cancelClick returns, when the declined question has reopened the
    // gate and the worker can pass.
    worker.join();
    EXPECT_FALSE(passedDuringAlert);
    EXPECT_TRUE(passed);
}

}  // namespace
