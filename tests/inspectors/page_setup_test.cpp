/*
 * Tests of the page setup tab (KXPageViewController) and the custom size sheet
 * (KXCustomController), both working on one KXPageSizeManager catalogue whose file sits in a
 * temporary directory. The fixture fills the catalogue with three predefined sizes, wires the tab
 * to a delegate that records every report, and has the desktop double record each alert's message
 * and answer it with its escape button. Tests drive the tab by calling its handlers or emitting
 * its widgets' signals, then check menu titles, field texts, stepper values and what reached the
 * delegate. CustomSizeTest adds a sheet on the same catalogue. The locale tests set a
 * LocaleOverride for each case and build their tab or size inside it.
 */
#include "controls/stepper.h"
#include "images/failure_alert.h"
#include "inspectors/custom_size_controller.h"
#include "inspectors/page_view_controller.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/page_size_manager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/widget_events.h"
#include "support/widget_fit.h"
#include "support/desktop_double.h"
#include "support/locale_override.h"

#include <array>
#include <memory>

namespace {

// Holds the delegate's reports in the order they arrived, one vector per kind of report, so a test
// can count the reports and read the latest with back().
struct Report {
    std::vector<std::shared_ptr<KXSize>> sizes;
    std::vector<bool> clips;
    std::vector<std::array<double, 4>> margins;
};

class RecordingDelegate : public KXPageViewControllerDelegate {
public:
    // Keeps what size.copy() returns rather than the reference it is handed, so each entry stays
    // readable after the call.
    void pageViewControllerDidChangeSize(const KXSize& size) override { report.sizes.push_back(size.copy()); }
    void pageViewControllerDidChangeClipMargin(bool clip) override { report.clips.push_back(clip); }
    // Stored as {top, bottom, left, right}, the order of the parameters; the tests index these
    // arrays with KXMarginTop, KXMarginBottom and KXMarginRight, so those values must follow the
    // same order.
    void pageViewControllerDidChangeMarginTop(double top, double bottom, double left, double right) override {
        report.margins.push_back({top, bottom, left, right});
    }
    Report report;
};

class PageSetupTest : public ::testing::Test {
protected:
    // registerModelClasses runs before the catalogue is made. The catalogue holds three sizes in
    // three units: 1000 x 800 px at 100 dpi, 210 x 297 mm at 300 dpi and 4 x 6 in at 300 dpi.
    // Tests below find them in the size menu at indices 0, 1 and 2.
    void SetUp() override {
        registerModelClasses();
        ASSERT_TRUE(dir.isValid());
        catalogue = std::make_unique<KXPageSizeManager>(dir.filePath(QStringLiteral("sizes")));
        catalogue->addPredefineSizeWithWidth(1000, 800, 100, KXSizeUnitPixel, true, QStringLiteral("Screen"));
        catalogue->addPredefineSizeWithWidth(210, 297, 300, KXSizeUnitMillimeter, false, QStringLiteral("A4"));
        catalogue->addPredefineSizeWithWidth(4, 6, 300, KXSizeUnitInch, false, QStringLiteral("Photo"));
        tab = std::make_unique<KXPageViewController>(catalogue.get());
        tab->setDelegate(&delegate);
        // Every alert's message is added to alerts, and the answer picks the escape button, so
        // each alert ends as if dismissed.
        desktop.answerAlert = [this](const kx::Alert& alert) {
            alerts << alert.message;
            return kx::AlertAnswer{kx::escapeButtonIndex(alert), false};
        };
    }
    // Members are destroyed in reverse order, so delegate would go before tab. Resetting tab here
    // ends it while its delegate, the catalogue and the desktop double still exist.
    void TearDown() override {
        tab.reset();
    }
    // Reads every entry's text, separators included; they read as empty strings, which is how the
    // expected lists below show them.
    QStringList menuTitles() const {
        QStringList titles;
        for (int i = 0; i < tab->pubPredefine()->count(); ++i)
            titles << tab->pubPredefine()->itemText(i);
        return titles;
    }
    // The tab is handed the address of a size on this function's stack.
    void showPage(double width, double height, std::int64_t unit, std::int64_t dpi) {
        const KXSize size(width, height, unit, dpi);
        tab->setPageSize(&size);
    }

    // Declared first, so the temporary directory is removed last, after the catalogue whose file
    // is in it.
    QTemporaryDir dir;
    kxtest::DesktopDouble desktop;
    std::unique_ptr<KXPageSizeManager> catalogue;
    std::unique_ptr<KXPageViewController> tab;
    RecordingDelegate delegate;
    QStringList alerts;
};

TEST_F(PageSetupTest, UnitsGiveTheirTextsAndStepperIncrements) {
    struct Case {
        double width, height;
        std::int64_t unit;
        std::int64_t dpi;
        double marginPixels;
        const char* tip;
        const char* margin;
        double increment;
    };
    const Case cases[] = {
        {1000, 800, KXSizeUnitPixel, 100, 50, "1000 x 800 px", "50 px", 1},
        {210, 297, KXSizeUnitMillimeter, 300, 300, "210.0 x 297.0 mm", "25.40 mm", 0.3},
        {4, 6, KXSizeUnitInch, 300, 75, "4.00 x 6.00 in", "0.25 in", 0.01},
        {21, 29.7, KXSizeUnitCentimeter, 300, 300, "21.00 x 29.70 cm", "2.54 cm", 0.3},
    };
    for (const Case& c : cases) {
        showPage(c.width, c.height, c.unit, c.dpi);
        // setMarginTop takes all four margins in pixels, top first; only the top one is read back
        // here.
        tab->setMarginTop(c.marginPixels, 0, 0, 0);
        EXPECT_EQ(tab->tfSizeTip()->text(), QLatin1String(c.tip)) << c.unit;
        EXPECT_EQ(tab->marginField(KXMarginTop)->text(), QLatin1String(c.margin)) << c.unit;
        // Each of the four sides' steppers takes the same increment for a unit.
        for (int side = 0; side < 4; ++side)
            EXPECT_DOUBLE_EQ(tab->marginStepper(KXMarginSide(side))->increment(), c.increment) << c.unit;
    }
}

TEST_F(PageSetupTest, ASizeOutsideTheCatalogueShowsOneOtherEntry) {
    const QStringList plain = {"Screen", "A4", "Photo", "", "Manage Sizes…"};
    // The view is asked for before any page is shown, so the menu is read with no page set.
    tab->view();
    EXPECT_EQ(menuTitles(), plain);
    // Sizes 640, 641 and 642 px wide are all outside the catalogue, yet the menu keeps one
    // separator and one "Other", never one per size. Index 6 is "Other": 0 to 2 are sizes, 3 a
    // separator, 4 "Manage Sizes…", 5 the added separator.
    for (int shown = 0; shown < 3; ++shown) {
        showPage(640 + shown, 480, KXSizeUnitPixel, 72);
        EXPECT_EQ(menuTitles(), (plain + QStringList{"", "Other"})) << shown;
        EXPECT_EQ(tab->pubPredefine()->currentIndex(), 6);
    }
    // A catalogue size (turned counts too) takes the entry and its separator away.
    showPage(800, 1000, KXSizeUnitPixel, 100);
    // 800 x 1000 is the Screen size turned. It selects Screen at index 0, and orientation id 1 is
    // checked; in these tests id 1 goes with the taller-than-wide page.
    EXPECT_EQ(menuTitles(), plain);
    EXPECT_EQ(tab->pubPredefine()->currentIndex(), 0);
    EXPECT_EQ(tab->mOrientation()->checkedId(), 1);
}

TEST_F(PageSetupTest, ChoosingSizesAndOrientationReportsThem) {
    showPage(1000, 800, KXSizeUnitPixel, 100);
    // Index 1 is A4, which reaches the delegate under its description. Index 3, the separator,
    // sends nothing.
    tab->pageSizePredefinesChange(1);
    ASSERT_EQ(delegate.report.sizes.size(), 1u);
    EXPECT_EQ(delegate.report.sizes[0]->desc(), QStringLiteral("A4"));
    EXPECT_EQ(tab->mOrientation()->checkedId(), 1);
    // The separator reports nothing.
    tab->pageSizePredefinesChange(3);
    EXPECT_EQ(delegate.report.sizes.size(), 1u);

    // Orientation 0 reports the page turned, and the tip swaps its sides to 297.0 x 210.0 mm.
    tab->orientationChanged(0);
    ASSERT_EQ(delegate.report.sizes.size(), 2u);
    EXPECT_TRUE(delegate.report.sizes[1]->isLandscape());
    EXPECT_EQ(tab->tfSizeTip()->text(), QStringLiteral("297.0 x 210.0 mm"));

    tab->btClipPage()->click();
    EXPECT_EQ(delegate.report.clips, (std::vector<bool>{true}));
}

TEST_F(PageSetupTest, MarginsAreClampedAndReportedInPixels) {
    showPage(1000, 800, KXSizeUnitPixel, 100);
    // Setting margins from outside sends nothing to the delegate; only the change below is counted
    // as report 1.
    tab->setMarginTop(0, 200, 0, 0);
    // The top margin leaves the bottom one and an inch of page.
    tab->pageMarginChange(KXMarginTop, 700);
    EXPECT_EQ(tab->marginStepper(KXMarginTop)->value(), 500);
    EXPECT_EQ(tab->marginField(KXMarginTop)->text(), QStringLiteral("500 px"));
    ASSERT_EQ(delegate.report.margins.size(), 1u);
    EXPECT_EQ(delegate.report.margins[0], (std::array<double, 4>{500, 200, 0, 0}));
    // A negative margin typed into a field becomes 0.
    tab->marginField(KXMarginLeft)->setText(QStringLiteral("-12"));
    // editingFinished is emitted by hand, as Return or leaving the field would, so the field's
    // text is read and clamped.
    emit tab->marginField(KXMarginLeft)->editingFinished();
    EXPECT_EQ(tab->marginStepper(KXMarginLeft)->value(), 0);
    EXPECT_EQ(tab->marginField(KXMarginLeft)->text(), QStringLiteral("0 px"));

    // A page smaller than an inch: the bound is zero, never below it.
    showPage(80, 60, KXSizeUnitPixel, 100);
    tab->setMarginTop(0, 0, 0, 0);
    tab->pageMarginChange(KXMarginRight, 30);
    EXPECT_EQ(tab->marginStepper(KXMarginRight)->value(), 0);
    EXPECT_EQ(delegate.report.margins.back()[KXMarginRight], 0);

    // Millimetres go to the delegate as pixels: 25.4 mm at 300 dpi are 300 pixels.
    showPage(210, 297, KXSizeUnitMillimeter, 300);
    tab->setMarginTop(0, 0, 0, 0);
    // The value given is in the page's unit. 25.4 mm at 300 dpi is one inch, so 300 px reaches the
    // delegate while the field keeps 25.40 mm.
    tab->pageMarginChange(KXMarginBottom, 25.4);
    EXPECT_NEAR(delegate.report.margins.back()[KXMarginBottom], 300, 1e-9);
    EXPECT_EQ(tab->marginField(KXMarginBottom)->text(), QStringLiteral("25.40 mm"));

    // Centimetres keep an inch of page too, and reach the delegate as pixels.
    showPage(21, 29.7, KXSizeUnitCentimeter, 300);
    tab->setMarginTop(0, 0, 0, 0);
    // With a 5 cm bottom margin, the top is bound by 29.7 - 5 - 2.54 = 22.16 cm. The bottom
    // reaches the delegate as 5 / 2.54 * 300, about 590.55 px.
    tab->pageMarginChange(KXMarginBottom, 5);
    tab->pageMarginChange(KXMarginTop, 40);
    EXPECT_NEAR(tab->marginStepper(KXMarginTop)->value(), 29.7 - 5 - 2.54, 1e-6);
    EXPECT_EQ(tab->marginField(KXMarginTop)->text(), QStringLiteral("22.16 cm"));
    EXPECT_NEAR(delegate.report.margins.back()[KXMarginBottom], 5 / 2.54 * 300, 1e-6);
}

// Every predefined size, chosen in the size menu as a person chooses it, fits the menu's button and the size
// tip at the settings panel's width.
TEST(PageSetupTexts, EveryPredefinedSizeFitsTheSizeMenu) {
    // Puts the full set of predefined sizes into a fresh catalogue and shows the tab 220 wide in a
    // real panel. Each size is chosen through setCurrentIndex and activated, as a click does;
    // processEvents lets the layout settle before clippedTexts lists any text that does not fit.
    registerModelClasses();
    QTemporaryDir dir;
    KXPageSizeManager catalogue(dir.filePath(QStringLiteral("sizes")));
    registerPredefinedPageSizes(catalogue);
    KXPageViewController tab(&catalogue);
    QWidget panel;
    tab.view()->setParent(&panel);
    tab.view()->resize(220, 600);
    panel.resize(220, 600);
    panel.show();
    QComboBox* menu = tab.pubPredefine();
    // Asserting the count first keeps the loop to these 23 sizes, which fill the first menu
    // entries.
    ASSERT_EQ(catalogue.predefineSizeCount(), 23);
    for (int index = 0; index < int(catalogue.predefineSizeCount()); ++index) {
        SCOPED_TRACE(menu->itemText(index).toStdString());
        menu->setCurrentIndex(index);
        emit menu->activated(index);
        QCoreApplication::processEvents();
        const QStringList clipped = kxtest::clippedTexts(tab.view());
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join(u'\n').toStdString();
    }
    // A description too long for the button shows the size's name; the tip under it gives the dimensions.
    const int longest = menu->findText(QStringLiteral("Facebook & iPhone: 640 x 960 pixel"));
    ASSERT_GE(longest, 0);
    menu->setCurrentIndex(longest);
    emit menu->activated(longest);
    EXPECT_EQ(menu->property("shownTitle").toString(), QStringLiteral("Facebook & iPhone"));
    EXPECT_EQ(tab.tfSizeTip()->text(), QStringLiteral("640 x 960 px"));
}

// The size menu writes the numbers of the predefined sizes as the tip under it does: with the locale's decimal
// separator, the sides joined by " x ". A size chosen from it is the catalogue's own, whose name (which pages
// store) keeps its dot.
TEST(PageSetupTexts, TheSizeMenuWritesNumbersInThePersonsLocale) {
    // Each case builds its own catalogue and tab while its LocaleOverride is alive, so the menu
    // titles are written in that case's locale.
    registerModelClasses();
    struct Case {
        QLocale locale;
        const char* tabloid;
        const char* envelope;
        const char* letter;
        const char* tip;
    };
    const Case cases[] = {
        {kxtest::germanLocale(), "Tabloid: 279,4 x 431,8 mm", "Envelope 3,87\" x 6,50\"", "Letter: 8,5\" x 11\"",
         "279,4 x 431,8 mm"},
        {QLocale::c(), "Tabloid: 279.4 x 431.8 mm", "Envelope 3.87\" x 6.50\"", "Letter: 8.5\" x 11\"",
         "279.4 x 431.8 mm"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "Tabloid: 279.4 x 431.8 mm", "Envelope 3.87\" x 6.50\"",
         "Letter: 8.5\" x 11\"", "279.4 x 431.8 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const kxtest::LocaleOverride locale(c.locale);
        QTemporaryDir dir;
        KXPageSizeManager catalogue(dir.filePath(QStringLiteral("sizes")));
        registerPredefinedPageSizes(catalogue);
        KXPageViewController tab(&catalogue);
        RecordingDelegate delegate;
        tab.setDelegate(&delegate);
        const KXSize a4(210, 297, KXSizeUnitMillimeter, 300);
        // An A4 page is one of the catalogue's sizes, so the menu shows no "Other" entry while its
        // titles are checked.
        tab.setPageSize(&a4);
        QComboBox* menu = tab.pubPredefine();
        QStringList titles;
        for (int i = 0; i < menu->count(); ++i)
            titles << menu->itemText(i);
        for (const char* title : {c.tabloid, c.envelope, c.letter})
            EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title << " in " << titles.join(u'|').toStdString();
        // Sides are joined by a lower-case " x "; no title may use a capital X.
        EXPECT_TRUE(titles.filter(QStringLiteral(" X ")).isEmpty()) << titles.join(u'|').toStdString();

        const int tabloid = menu->findText(QString::fromUtf8(c.tabloid));
        ASSERT_GE(tabloid, 0);
        menu->setCurrentIndex(tabloid);
        emit menu->activated(tabloid);
        ASSERT_EQ(delegate.report.sizes.size(), 1u);
        // The reported description keeps the dot in every locale, while the tip on the next line
        // uses the locale's separator.
        EXPECT_EQ(delegate.report.sizes[0]->desc(), QStringLiteral("Tabloid: 279.4 x 431.8 mm"));
        EXPECT_EQ(tab.tfSizeTip()->text(), QString::fromUtf8(c.tip));
    }
}

// What a person types into a margin field, under a German and the C locale: the locale's decimal separator
// and the dot are read alike, the field shows the locale's separator, and a margin a hair below zero (as
// turning the page can leave) shows as zero.
TEST_F(PageSetupTest, MarginFieldsReadTheLocalesDecimalSeparatorAndShowNoNegativeZero) {
    struct Case {
        QLocale locale;
        const char* typed;
        double millimetres;
        const char* shown;
        const char* zero;
    };
    const Case cases[] = {
        {kxtest::germanLocale(), "10,5", 10.5, "10,50 mm", "0,00 mm"},
        {kxtest::germanLocale(), "10.5", 10.5, "10,50 mm", "0,00 mm"},
        {QLocale::c(), "10.5", 10.5, "10.50 mm", "0.00 mm"},
        {QLocale::c(), "10,5", 10, "10.00 mm", "0.00 mm"},
    };
    for (const Case& c : cases) {
        // Each case's locale is set before its tab is rebuilt; the fixture's delegate is reused,
        // so margins pile up across cases and only back() is checked.
        SCOPED_TRACE(c.typed + (" in " + c.locale.name().toStdString()));
        const kxtest::LocaleOverride locale(c.locale);
        tab = std::make_unique<KXPageViewController>(catalogue.get());
        tab->setDelegate(&delegate);
        showPage(210, 297, KXSizeUnitMillimeter, 300);
        // A right margin of -1e-9 px must show as zero with no minus sign.
        tab->setMarginTop(0, 0, 0, -1e-9);
        EXPECT_EQ(tab->marginField(KXMarginRight)->text(), QLatin1String(c.zero));
        QLineEdit* field = tab->marginField(KXMarginTop);
        field->selectAll();
        // Typed as a person types: select all, enter the text, press Return. Under the C locale
        // "10,5" is read as 10, so that case expects 10 mm.
        kxtest::typeText(field, QString::fromUtf8(c.typed));
        kxtest::pressKey(field, Qt::Key_Return);
        ASSERT_FALSE(delegate.report.margins.empty());
        // 10.5 mm at 300 dpi is 10.5 / 25.4 * 300, about 124.02 px.
        EXPECT_NEAR(delegate.report.margins.back()[KXMarginTop], c.millimetres / 25.4 * 300, 1e-9);
        EXPECT_EQ(field->text(), QLatin1String(c.shown));
        EXPECT_EQ(tab->tfSizeTip()->text(), c.locale == QLocale::c() ? QStringLiteral("210.0 x 297.0 mm")
                                                                     : QStringLiteral("210,0 x 297,0 mm"));
    }
}

TEST_F(PageSetupTest, ManageSizesAndOtherOpenTheSheetAndTakeItsChoice) {
    showPage(640, 480, KXSizeUnitPixel, 72);
    int opened = 0;
    // The desktop double answers the sheet's modal run. Only on the first opening does it add a
    // size and press OK; qobject_cast yields null for any other dialog, which is then left
    // untouched.
    desktop.answerDialog = [&](QObject* dialog) {
        auto* sheet = qobject_cast<KXCustomController*>(dialog);
        ++opened;
        if (opened == 1 && sheet) {
            sheet->addRemoveCustomsizeAction(0);
            sheet->OKClick();
        }
        return 0;
    };
    const int manage = tab->pubPredefine()->findText(QStringLiteral("Manage Sizes…"));
    tab->pageSizePredefinesChange(manage);
    EXPECT_EQ(opened, 1);
    // The size added by the sheet is reported and selected. The menu gains its own section:
    // separator, "Untitled", separator, then "Manage Sizes…". "Other" goes, because the chosen
    // size is now in the catalogue.
    ASSERT_EQ(delegate.report.sizes.size(), 1u);
    EXPECT_EQ(delegate.report.sizes[0]->desc(), QStringLiteral("Untitled"));
    EXPECT_EQ(tab->pubPredefine()->currentText(), QStringLiteral("Untitled"));
    EXPECT_EQ(menuTitles(), (QStringList{"Screen", "A4", "Photo", "", "Untitled", "", "Manage Sizes…"}));

    // "Other" opens the sheet too.
    showPage(641, 480, KXSizeUnitPixel, 72);
    // 641 px wide is outside the catalogue again, so "Other" is the last entry, and choosing it
    // opens the sheet a second time.
    tab->pageSizePredefinesChange(tab->pubPredefine()->count() - 1);
    EXPECT_EQ(opened, 2);
}

TEST_F(PageSetupTest, ClosingTheSheetInOneWindowRebuildsTheOthersMenus) {
    // A second tab on the same catalogue, showing A4, stands for another window.
    KXPageViewController other(catalogue.get());
    const KXSize a4(210, 297, KXSizeUnitMillimeter, 300);
    other.setPageSize(&a4);
    showPage(1000, 800, KXSizeUnitPixel, 100);
    desktop.answerDialog = [](QObject* dialog) {
        auto* sheet = qobject_cast<KXCustomController*>(dialog);
        sheet->addRemoveCustomsizeAction(0);
        sheet->OKClick();
        return 0;
    };
    tab->pageSizePredefinesChange(tab->pubPredefine()->findText(QStringLiteral("Manage Sizes…")));
    // After OK in the first tab, the other tab's menu holds the new size at index 4, keeps A4
    // chosen and has 7 entries: 3 sizes, separator, "Untitled", separator, "Manage Sizes…".
    EXPECT_EQ(other.pubPredefine()->findText(QStringLiteral("Untitled")), 4);
    EXPECT_EQ(other.pubPredefine()->currentText(), QStringLiteral("A4"));
    EXPECT_EQ(other.pubPredefine()->count(), 7);
}

// ---- the custom size sheet ----

class CustomSizeTest : public PageSetupTest {
protected:
    // The base SetUp runs first, so the catalogue exists before the sheet is built on it.
    void SetUp() override {
        PageSetupTest::SetUp();
        sheet = std::make_unique<KXCustomController>(catalogue.get());
    }
    // The sheet is released before the base TearDown releases the tab and before the catalogue is
    // destroyed.
    void TearDown() override {
        sheet.reset();
        PageSetupTest::TearDown();
    }
    std::unique_ptr<KXCustomController> sheet;
};

TEST_F(CustomSizeTest, NewSizesTakeTheFirstFreeName) {
    // Action 0 adds a size and action 1 removes the selected one.
    for (int i = 0; i < 3; ++i)
        sheet->addRemoveCustomsizeAction(0);
    EXPECT_EQ(catalogue->customSizeDescriptions(), (QStringList{"Untitled", "Untitled_1", "Untitled_2"}));
    sheet->selectRow(1);
    // Removing row 1 frees "Untitled_1". The next size takes that first free name and is added at
    // the end, after "Untitled_2".
    sheet->addRemoveCustomsizeAction(1);
    sheet->addRemoveCustomsizeAction(0);
    EXPECT_EQ(catalogue->customSizeDescriptions(), (QStringList{"Untitled", "Untitled_2", "Untitled_1"}));
    const std::shared_ptr<KXSize> added = sheet->selectedItem();
    ASSERT_TRUE(added);
    // A new size starts at 800 x 600 px and 300 dpi, the same values the fields fall back to when
    // the last size is removed.
    EXPECT_EQ(added->pixelSize(), (kx::Size{800, 600}));
    EXPECT_EQ(added->dpi(), 300);
}

TEST_F(CustomSizeTest, NamesMustBeNewAndNotEmpty) {
    sheet->addRemoveCustomsizeAction(0);
    // Renaming to a name already in use raises the "Warning" alert and leaves the name as it was;
    // an empty name raises an alert as well.
    sheet->renameSelected(QStringLiteral("Untitled"));
    EXPECT_EQ(alerts, (QStringList{"Warning"}));
    sheet->renameSelected(QString());
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(sheet->selectedItem()->desc(), QStringLiteral("Untitled"));
    sheet->renameSelected(QStringLiteral("Poster"));
    EXPECT_EQ(sheet->selectedItem()->desc(), QStringLiteral("Poster"));
    EXPECT_EQ(sheet->tableview()->item(0)->text(), QStringLiteral("Poster"));
}

TEST_F(CustomSizeTest, SidesAndResolutionStayWithinTheirLimits) {
    sheet->addRemoveCustomsizeAction(0);
    // With the unit in millimetres, a width of 2 is raised to the sheet's lower limit, 2.7, with
    // an "Invalid Setting" alert.
    sheet->unitIsChanged(KXSizeUnitMillimeter);
    sheet->cusWidth()->setText(QStringLiteral("2"));
    sheet->sizeFieldEdited(sheet->cusWidth());
    EXPECT_EQ(sheet->cusWidth()->text(), QStringLiteral("2.7"));
    EXPECT_EQ(alerts, (QStringList{"Invalid Setting"}));

    sheet->tfDPI()->setText(QStringLiteral("50"));
    // A resolution of 50 is raised to 72 in both the field and the stepper.
    sheet->dpiEdited();
    EXPECT_EQ(sheet->tfDPI()->text(), QStringLiteral("72"));
    EXPECT_EQ(sheet->stDPI()->intValue(), 72);

    // At OK a resolution above the limit is brought down and the sheet stays open.
    sheet->stDPI()->setValue(700);
    // Earlier alerts are cleared so only the one raised by OK is counted.
    alerts.clear();
    sheet->OKClick();
    EXPECT_EQ(sheet->stDPI()->intValue(), 600);
    EXPECT_EQ(sheet->tfDPI()->text(), QStringLiteral("600"));
    EXPECT_EQ(alerts, (QStringList{"Invalid Setting"}));
    EXPECT_NE(sheet->result(), QDialog::Accepted);
}

TEST_F(CustomSizeTest, RemovingTheLastSizeResetsAndDisablesTheFields) {
    sheet->addRemoveCustomsizeAction(0);
    sheet->cusWidth()->setText(QStringLiteral("1234"));
    EXPECT_TRUE(sheet->cusWidth()->isEnabled());
    // Removing the only size empties the catalogue and sets the fields back to 800, 600 and 300
    // px. The fields are disabled, and so is segment 1, the remove button.
    sheet->addRemoveCustomsizeAction(1);
    EXPECT_EQ(catalogue->customSizeCount(), 0);
    EXPECT_EQ(sheet->cusWidth()->text(), QStringLiteral("800"));
    EXPECT_EQ(sheet->cusHeight()->text(), QStringLiteral("600"));
    EXPECT_EQ(sheet->tfDPI()->text(), QStringLiteral("300"));
    EXPECT_EQ(sheet->pubUnit()->currentIndex(), KXSizeUnitPixel);
    EXPECT_FALSE(sheet->cusWidth()->isEnabled());
    EXPECT_FALSE(sheet->segment()->isSegmentEnabled(1));
}

// Switching the unit back and forth keeps the size for every pair of units, centimetres included.
TEST_F(CustomSizeTest, UnitChangesKeepTheSizeForEveryPair) {
    // 600 x 900 px at 300 dpi are 2.00 x 3.00 in.
    sheet->addRemoveCustomsizeAction(0);
    sheet->cusWidth()->setText(QStringLiteral("600"));
    sheet->cusHeight()->setText(QStringLiteral("900"));
    sheet->unitIsChanged(KXSizeUnitInch);
    EXPECT_EQ(sheet->cusWidth()->text(), QStringLiteral("2.00"));
    EXPECT_EQ(sheet->cusHeight()->text(), QStringLiteral("3.00"));
    const std::int64_t units[] = {KXSizeUnitPixel, KXSizeUnitMillimeter, KXSizeUnitInch, KXSizeUnitCentimeter};
    // Every ordered pair of different units is tried. The width is turned to pixels before and
    // after the switch, and the two must agree to within 3 px, the rounding that the shown
    // decimals allow.
    for (std::int64_t from : units) {
        for (std::int64_t to : units) {
            if (from == to)
                continue;
            sheet->unitIsChanged(int(from));
            const double pixels = KXCustomController::toPixels(sheet->cusWidth()->text().toDouble(), from, 300);
            sheet->unitIsChanged(int(to));
            const double converted = KXCustomController::toPixels(sheet->cusWidth()->text().toDouble(), to, 300);
            EXPECT_NE(sheet->cusWidth()->text().toDouble(), 0) << from << "->" << to;
            // Within what the shown decimals can hold (a hundredth of an inch is 3 pixels at 300 dpi).
            EXPECT_NEAR(converted, pixels, 3.0) << from << "->" << to;
            // The sheet remembers the unit just chosen, and the selected size takes it as its own
            // unit.
            EXPECT_EQ(sheet->typeChangedBefore(), to);
            EXPECT_EQ(sheet->selectedItem()->unit(), to);
        }
    }
}

// A width typed into the sheet, under a German and the C locale: the locale's decimal separator and the dot
// are read alike, no limit is crossed, and the field shows the value taken with the locale's separator.
TEST_F(CustomSizeTest, SizeFieldsReadTheLocalesDecimalSeparator) {
    struct Case {
        QLocale locale;
        const char* typed;
        double centimetres;
        const char* shown;
    };
    const Case cases[] = {
        {kxtest::germanLocale(), "10,5", 10.5, "10,50"},
        {kxtest::germanLocale(), "10.5", 10.5, "10,50"},
        {QLocale::c(), "10.5", 10.5, "10.50"},
        {QLocale::c(), "10,5", 10, "10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + (" in " + c.locale.name().toStdString()));
        const kxtest::LocaleOverride locale(c.locale);
        // Each case adds a size, picks centimetres through the unit menu's activated signal and
        // removes the size again at the end. Because alerts carry over between cases, isEmpty
        // shows that no case raised one.
        sheet->addRemoveCustomsizeAction(0);
        sheet->pubUnit()->setCurrentIndex(KXSizeUnitCentimeter);
        emit sheet->pubUnit()->activated(KXSizeUnitCentimeter);
        QLineEdit* width = sheet->cusWidth();
        width->selectAll();
        kxtest::typeText(width, QString::fromUtf8(c.typed));
        kxtest::pressKey(width, Qt::Key_Return);
        EXPECT_TRUE(alerts.isEmpty());
        EXPECT_EQ(width->text(), QLatin1String(c.shown));
        // The size holds the value read from the field; under the C locale "10,5" becomes 10 cm.
        EXPECT_NEAR(sheet->selectedItem()->sizeWithUnit(KXSizeUnitCentimeter).width, c.centimetres, 1e-6);
        sheet->addRemoveCustomsizeAction(1);
    }
}

TEST_F(CustomSizeTest, TheCatalogueIsWrittenAtOkAndReadBackIdentically) {
    sheet->addRemoveCustomsizeAction(0);
    sheet->renameSelected(QStringLiteral("Card"));
    sheet->unitIsChanged(KXSizeUnitMillimeter);
    sheet->cusWidth()->setText(QStringLiteral("148.0"));
    sheet->cusHeight()->setText(QStringLiteral("105.0"));
    // Both texts are set first, and only the height is then reported as edited.
    sheet->sizeFieldEdited(sheet->cusHeight());
    sheet->addRemoveCustomsizeAction(0);
    // Adding and editing sizes writes nothing to disk; the file first appears at OK.
    EXPECT_FALSE(QFile::exists(catalogue->customSizesPath()));
    sheet->OKClick();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    ASSERT_TRUE(QFile::exists(catalogue->customSizesPath()));

    // A second manager reading the written file must find it whole and hold the same sizes in the
    // same order; sides are compared at float precision.
    KXPageSizeManager reread(catalogue->customSizesPath());
    EXPECT_FALSE(reread.customSizesFileDamaged());
    ASSERT_EQ(reread.customSizeCount(), catalogue->customSizeCount());
    for (std::int64_t i = 0; i < reread.customSizeCount(); ++i) {
        const auto a = catalogue->customSizeAtIndex(i);
        const auto b = reread.customSizeAtIndex(i);
        EXPECT_EQ(a->desc(), b->desc());
        EXPECT_EQ(a->unit(), b->unit());
        EXPECT_EQ(a->dpi(), b->dpi());
        EXPECT_EQ(a->isLandscape(), b->isLandscape());
        EXPECT_FLOAT_EQ(float(a->width()), float(b->width()));
        EXPECT_FLOAT_EQ(float(a->height()), float(b->height()));
    }
    EXPECT_EQ(reread.customSizeAtIndex(0)->desc(), QStringLiteral("Card"));
    EXPECT_EQ(reread.customSizeAtIndex(0)->unit(), KXSizeUnitMillimeter);
}

TEST_F(CustomSizeTest, ADamagedCatalogueIsReportedAndReplacedOnlyByANewOne) {
    const QString path = dir.filePath(QStringLiteral("damaged"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Content that is not a list of sizes marks the file as damaged, and the manager then holds no
    // sizes.
    file.write("bplist00 this is not a list of sizes");
    file.close();
    KXPageSizeManager damaged(path);
    EXPECT_TRUE(damaged.customSizesFileDamaged());
    EXPECT_EQ(damaged.customSizeCount(), 0);
    // A missing file is no damage.
    EXPECT_FALSE(KXPageSizeManager(dir.filePath(QStringLiteral("none"))).customSizesFileDamaged());

    KXCustomController damagedSheet(&damaged);
    // The sheet says so when it is shown, once; the file is still there as it was.
    desktop.answerDialog = [&](QObject*) {
        damagedSheet.OKClick();
        return 1;
    };
    damagedSheet.runModal(nullptr);
    // The damage message is raised exactly once, when the sheet is shown.
    EXPECT_EQ(alerts.count(QStringLiteral("Your page sizes could not be read. The file is kept until you confirm new sizes with OK.")), 1);
    // OK wrote a whole new file in its place.
    KXPageSizeManager reread(path);
    EXPECT_FALSE(reread.customSizesFileDamaged());
}

}  // namespace
