// Generated roads a page must come through as it was (page_roads.h): a few roads in every run, as many as
// KX_ROADS asks (KX_ROADS_STEPS steps each, from seed KX_ROADS_SEED) when it is set. KX_ROADS_TRACE prints
// each step, KX_ROADS_KEEP keeps the run's folder (with the pictures of a failure).
#include "page_roads.h"

#include "support/environment_number.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace {

TEST(PageRoadsTest, EveryRoadKeepsWhatThePageShowsAndEveryEditUndoesAndRedoesExactly) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    folder.setAutoRemove(std::getenv("KX_ROADS_KEEP") == nullptr);
    kxpageroads::Options options;
    options.seed = kxtest::environmentNumber("KX_ROADS_SEED", 94);
    options.roads = int(kxtest::environmentNumber("KX_ROADS", 2));
    options.steps = int(kxtest::environmentNumber("KX_ROADS_STEPS", 8));
    options.folder = folder.path();
    if (std::getenv("KX_ROADS_TRACE"))
        options.trace = [](const QString& step) { std::cout << step.toStdString() << std::endl; };
    const kxpageroads::Result result = kxpageroads::runRoads(options);
    std::cout << "roads seed " << options.seed << ": " << result.roadsRun << " roads, " << result.stepsRun << " steps";
    for (const auto& [name, count] : result.stepsByName)
        std::cout << ", " << name.toStdString() << " " << count;
    std::cout << std::endl;
    EXPECT_TRUE(result.passed) << result.failure.toStdString() << (std::getenv("KX_ROADS_KEEP") ? "\nkept in " + folder.path().toStdString() : "");
}

}  // namespace
