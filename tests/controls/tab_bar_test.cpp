/*
 * Tests for the tab bar, built by a fixture that lays out three tab buttons with a label between
 * the first and second. awakeFromNib is called first in every test: it collects the buttons in
 * layout order, gives each the bar as owner, selects the first and posts one selection-changed
 * notification. After that, selection by index and by left click tells both the delegate and a
 * notification recorder, and the bar's select type decides what a click on the selected button
 * does. The last test compares grabbed pixels of a selected and a plain button.
 */
#include "controls/tab_bar.h"
#include "mouse_events.h"
#include "notification_recorder.h"

#include <QHBoxLayout>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

class RecordingDelegate : public KXTabbarDelegate {
public:
    // Reads the selection from the bar at the moment of the callback, so each entry is the index
    // after the change, not the one before.
    void tabbarSelectionChanged(KXTabbar* tabbar) override { told.push_back(tabbar->indexOfSelectedTabButton()); }
    std::vector<std::int64_t> told;
};

// A bar of three buttons with a label among them (not a button, so not collected), loaded as from its
// interface file.
class TabBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        bar = std::make_unique<KXTabbar>();
        auto* row = new QHBoxLayout(bar.get());
        for (const char* title : {"A", "B", "C"}) {
            row->addWidget(new KXTabButton(QString::fromLatin1(title), QIcon(), bar.get()));
            // The label goes in right after "A", so the layout order is A, label, B, C; indices 0
            // to 2 line up with A, B, C only if tabButtons leaves the label out.
            if (title[0] == 'A')
                row->addWidget(new QLabel(QStringLiteral("not a tab"), bar.get()));
        }
        // Gives the layout room to size the buttons that the click and grab tests use.
        bar->resize(300, 40);
    }
    // Indexes the bar's collected buttons, so it only finds a button once awakeFromNib has run.
    KXTabButton* button(std::size_t i) { return bar->tabButtons().at(i); }
    // One flag per collected button, in bar order, so a whole selection state compares against a
    // literal such as {false, false, true}.
    std::vector<bool> selectedFlags() {
        std::vector<bool> flags;
        for (KXTabButton* b : bar->tabButtons())
            flags.push_back(b->isSelected());
        return flags;
    }

    std::unique_ptr<KXTabbar> bar;
    RecordingDelegate delegate;
    // Records only selection-changed notifications; tests clear posted before acting so that
    // earlier posts are not counted.
    kxtest::NotificationRecorder recorder{{KXTabbarSelectionChangedNotification}};
};

TEST_F(TabBarTest, LoadingCollectsTheButtonsInOrderAndSelectsTheFirst) {
    // Before loading, nothing is selected and the select type is 1; the clicks in later tests
    // without setSelectType rely on that default.
    EXPECT_EQ(bar->indexOfSelectedTabButton(), KXTabNotFound);
    EXPECT_EQ(bar->selectType(), 1);
    bar->awakeFromNib();
    ASSERT_EQ(bar->tabButtons().size(), 3u);
    EXPECT_EQ(button(0)->title(), QStringLiteral("A"));
    EXPECT_EQ(button(2)->title(), QStringLiteral("C"));
    for (KXTabButton* b : bar->tabButtons())
        EXPECT_EQ(b->owner(), bar.get());
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{true, false, false}));
    ASSERT_EQ(recorder.posted.size(), 1u);
    // The one post comes from the bar itself.
    EXPECT_EQ(recorder.posted[0].sender, static_cast<const void*>(bar.get()));
    EXPECT_EQ(bar->strokeColor(), QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.8f));
    EXPECT_EQ(bar->gradientColor1(), QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.2f));
    EXPECT_EQ(bar->gradientColor2(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.2f));
}

TEST_F(TabBarTest, SelectionByIndexPostsOnlyForANewSelection) {
    bar->awakeFromNib();
    bar->setDelegate(&delegate);
    // Drops the post from loading, so only the calls below are counted.
    recorder.posted.clear();

    // None of these four calls posts or tells the delegate: 0 is already selected, 3 equals the
    // button count and so is out of range, and -1 and KXTabNotFound name no button.
    bar->selectTabButtonAtIndex(0);  // already selected
    bar->selectTabButtonAtIndex(3);  // the number of buttons
    bar->selectTabButtonAtIndex(-1);
    bar->selectTabButtonAtIndex(KXTabNotFound);
    EXPECT_TRUE(recorder.posted.empty());
    EXPECT_TRUE(delegate.told.empty());
    EXPECT_EQ(bar->indexOfSelectedTabButton(), 0);

    bar->selectTabButtonAtIndex(2);
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(recorder.posted.size(), 1u);
    EXPECT_EQ(delegate.told, (std::vector<std::int64_t>{2}));
}

// One click case: the select type set before the click, the button clicked, the selection expected
// after it, and the number of posts expected, also used for the delegate call count.
struct TabClickCase {
    int selectType;
    std::size_t clicked;
    std::int64_t selectedAfter;
    std::size_t posts;
};

TEST_F(TabBarTest, ClicksFollowTheSelectType) {
    // Button 0 is selected before each click.
    const TabClickCase cases[] = {
        {1, 0, KXTabNotFound, 0},  // type 1: the selected button is deselected, silently
        {0, 0, 0, 1},              // type 0: it is selected again, and that is announced
        {1, 1, 1, 1},
        {0, 2, 2, 1},
    };
    bar->awakeFromNib();
    bar->setDelegate(&delegate);
    for (const TabClickCase& c : cases) {
        bar->selectTabButtonAtIndex(0);
        bar->setSelectType(c.selectType);
        // Cleared after reselecting button 0, because after a type-1 case that left nothing
        // selected, that reselect posts itself.
        recorder.posted.clear();
        delegate.told.clear();
        kxtest::click(button(c.clicked));
        EXPECT_EQ(bar->indexOfSelectedTabButton(), c.selectedAfter) << c.selectType << " " << c.clicked;
        EXPECT_EQ(recorder.posted.size(), c.posts) << c.selectType << " " << c.clicked;
        EXPECT_EQ(delegate.told.size(), c.posts) << c.selectType << " " << c.clicked;
    }
}

// With the default type 1, clicking the selected button deselects it; the next click on it counts
// as a new selection, so it selects it again and posts once.
TEST_F(TabBarTest, AType1BarLeftWithoutSelectionSelectsAgainOnTheNextClick) {
    bar->awakeFromNib();
    kxtest::click(button(0));
    EXPECT_EQ(bar->indexOfSelectedTabButton(), KXTabNotFound);
    recorder.posted.clear();
    kxtest::click(button(0));
    EXPECT_EQ(bar->indexOfSelectedTabButton(), 0);
    EXPECT_EQ(recorder.posted.size(), 1u);
    // Only the left button counts; another button's press does nothing.
    kxtest::sendMouse(button(1), QEvent::MouseButtonPress, {2, 2}, Qt::RightButton);
    EXPECT_EQ(bar->indexOfSelectedTabButton(), 0);
}

TEST_F(TabBarTest, ASelectedButtonDrawsItsLook) {
    bar->awakeFromNib();
    bar->show();
    const QImage selected = button(0)->grab().toImage();
    const QImage plain = button(1)->grab().toImage();
    // The selected button is shaded at its sides; a plain one leaves its edges to the bar.
    EXPECT_LT(qGray(selected.pixel(0, selected.height() / 2)), qGray(plain.pixel(0, plain.height() / 2)));
    bar->hide();
}

}  // namespace
