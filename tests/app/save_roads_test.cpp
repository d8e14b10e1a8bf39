// Generated roads of a person's work with pictures (save_roads.h): after every save the written archive keeps
// each picture as a file of its own "Data", a reference or a picture the save listed, an opening draws the
// pages the save drew, and an opening reads no file outside the package. The seed is printed; KX_ROADS runs
// that many roads, KX_ROADS_FIRST starts at that road (each road is seeded from the seed and its number, so a
// failing road runs again on its own), KX_ROADS_STEPS that many steps a road, KX_ROADS_SEED another seed,
// KX_ROADS_KEEP keeps the run's folder and KX_ROADS_TRACE prints each step.
#include "save_roads.h"

#include "support/environment_number.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {

TEST(SaveRoadsTest, EveryPictureIsKeptByOneRuleOnEveryRoad) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    folder.setAutoRemove(std::getenv("KX_ROADS_KEEP") == nullptr);
    kxroads::Options options;
    options.seed = kxtest::environmentNumber("KX_ROADS_SEED", 20260093);
    options.roads = int(kxtest::environmentNumber("KX_ROADS", 3));
    options.firstRoad = int(std::max<std::uint32_t>(1, kxtest::environmentNumber("KX_ROADS_FIRST", 1)));
    options.stepsPerRoad = int(kxtest::environmentNumber("KX_ROADS_STEPS", 24));
    options.folder = folder.path();
    options.trace = std::getenv("KX_ROADS_TRACE") != nullptr;
    std::cout << "roads seed " << options.seed << ", " << options.roads << " roads from road " << options.firstRoad
              << " of " << options.stepsPerRoad
              << " steps, in " << folder.path().toStdString() << std::endl;
    const kxroads::Result result = kxroads::runRoads(options);
    std::cout << result.roads << " roads, " << result.steps << " steps, " << result.saves << " saves, " << result.openings
              << " openings" << std::endl;
    for (const auto& [name, count] : result.stepsTaken)
        std::cout << "  " << count << " x " << name.toStdString() << std::endl;
    EXPECT_TRUE(result.passed) << result.failure.toStdString();
}

}  // namespace
