// Printing is reached through the print module, loaded with the first print: a program whose print module is
// missing tells the person that it cannot print, and neither renders nor crashes.
#include "export/print_controller.h"
#include "export/print_view_controller.h"
#include "controls/progress_sheet.h"
#include "model/model_classes.h"
#include "platform/foundation/bundle.h"
#include "support/desktop_double.h"
#include "support/event_wait.h"
#include "support/qt_message_check.h"
#include "support/fresh_process.h"
#include "print_probe.h"


#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A print controller of one page on `info`, whose ends go into `finished`.
std::unique_ptr<KXPrintController> printControllerOfOnePage(KXPrintInfo& info, KXProgressBarController& sheet,
                                                            std::vector<bool>& finished) {
    static std::shared_ptr<KXCanvas> page;
    page = printtest::makePage(300, 200);
    KXPrintProject project;
    project.pageCount = [] { return 1; };
    project.outputCopyOfPage = [](int) { return page->outputCopy(); };
    project.currentCanvas = []() -> const KXCanvas* { return page.get(); };
    KXPrintProgress progress{&sheet, [](const QString&) {}, [] {}};
    auto controller = std::make_unique<KXPrintController>(project, progress);
    controller->setPrintInfo(&info);
    QObject::connect(controller.get(), &KXPrintController::printFinished, controller.get(),
                     [&finished](bool printed) { finished.push_back(printed); });
    return controller;
}

// Run by the test below in a copy of this program outside the build tree, where no print module is found.
TEST(PrintModuleMissing, DISABLED_PrintTellsThePersonItCannotPrint) {
    registerModelClasses();
    kxtest::DesktopDouble desktop;
    std::vector<kx::Alert> alerts;
    desktop.answerAlert = [&](const kx::Alert& alert) {
        alerts.push_back(alert);
        return kx::AlertAnswer{0, false};
    };
    int dialogs = 0;
    desktop.answerDialog = [&](QObject*) {
        ++dialogs;
        return 0;
    };
    // The program says once that its module is missing, and tells the person when they ask to print.
    const kxtest::ExpectedQtWarning missing(QStringLiteral("\"kollage_print\" could not be loaded"));
    KXPrintInfo info;
    EXPECT_FALSE(info.hasPrinter());
    KXProgressBarController sheet;
    std::vector<bool> finished;
    const auto controller = printControllerOfOnePage(info, sheet, finished);
    controller->printAction();
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, kx::localized(QStringLiteral("PrintFailed")));
    EXPECT_EQ(alerts[0].informative, kx::localized(QStringLiteral("PrintUnavailable")));
    EXPECT_FALSE(controller->isRunning());
}

TEST(PrintModuleTest, AProgramWithoutItsPrintModuleSaysSoWhenAskedToPrint) {
    const kxtest::ProgramResult child =
        kxtest::runTestAwayFromTheModules(QStringLiteral("PrintModuleMissing."
                                                         "DISABLED_PrintTellsThePersonItCannotPrint"));
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput.toStdString() << child.standardError.toStdString();
    EXPECT_TRUE(child.standardOutput.contains("[  PASSED  ] 1 test")) << child.standardOutput.toStdString();
}

}  // namespace
