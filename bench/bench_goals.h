// The figures of a benchmark run beside their goals. Each benchmark records what it measured; main prints
// them after Google Benchmark's own table, one a line, with the goal and whether the run met it, so that no
// figure has to be read against a goal written elsewhere.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace kxbench {

enum class Goal { AtMost, AtLeast, None };

struct Figure {
    std::string benchmark;
    std::string what;
    double value;
    std::string unit;
    Goal goal;
    double bound;
};

// The median of the values; 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline std::vector<Figure>& recordedFigures() {
    static std::vector<Figure> figures;
    return figures;
}

// Records a figure; `goal` None for a figure given for information (a reference, or a part left out).
inline void recordFigure(std::string benchmark, std::string what, double value, std::string unit, Goal goal = Goal::None,
                         double bound = 0) {
    recordedFigures().push_back({std::move(benchmark), std::move(what), value, std::move(unit), goal, bound});
}

// Records a figure in place of one recorded before under the same benchmark and what: for a benchmark that
// Google Benchmark runs several times over while it settles its iteration count, whose last run counts.
inline void recordFinalFigure(std::string benchmark, std::string what, double value, std::string unit,
                              Goal goal = Goal::None, double bound = 0) {
    std::vector<Figure>& figures = recordedFigures();
    figures.erase(std::remove_if(figures.begin(), figures.end(),
                                 [&](const Figure& f) { return f.benchmark == benchmark && f.what == what; }),
                  figures.end());
    recordFigure(std::move(benchmark), std::move(what), value, std::move(unit), goal, bound);
}

// Prints every recorded figure beside its goal.
inline void printFigures() {
    if (recordedFigures().empty())
        return;
    std::printf("\nFigures beside their goals:\n");
    for (const Figure& f : recordedFigures()) {
        std::printf("  %-32s %-44s %10.2f %-3s", f.benchmark.c_str(), f.what.c_str(), f.value, f.unit.c_str());
        if (f.goal == Goal::None) {
            std::printf("  (no goal)\n");
            continue;
        }
        const bool met = f.goal == Goal::AtMost ? f.value <= f.bound : f.value >= f.bound;
        std::printf("  goal %s %.2f %-3s %s\n", f.goal == Goal::AtMost ? "<=" : ">=", f.bound, f.unit.c_str(),
                    met ? "met" : "MISSED");
    }
    std::fflush(stdout);
}

}  // namespace kxbench
