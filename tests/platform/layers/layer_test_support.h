// Helpers shared by the layer tests: a root layer with its anchor at its corner, and a rectangle comparison
// with a tolerance.
#pragma once

#include "platform/foundation/geometry.h"
#include "platform/layers/layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace layertest {

inline std::shared_ptr<kx::Layer> makeRoot(double width = 100, double height = 100) {
    auto root = std::make_shared<kx::Layer>();
    root->setBounds(kx::Rect(0, 0, width, height));
    root->setAnchorPoint(kx::Point(0, 0));
    return root;
}

inline ::testing::AssertionResult rectNear(const kx::Rect& actual, const kx::Rect& expected,
                                           double tolerance = 1e-9) {
    auto near = [tolerance](double a, double b) { return std::fabs(a - b) <= tolerance; };
    if (near(actual.minX(), expected.minX()) && near(actual.minY(), expected.minY()) &&
        near(actual.width(), expected.width()) && near(actual.height(), expected.height()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << kx::stringFromRect(actual).toStdString() << " is not near "
                                         << kx::stringFromRect(expected).toStdString();
}

}  // namespace layertest
