// The main function of benchmarks that need only a graphical application (fonts, images) on the offscreen
// platform and no other set-up; built with KX_BENCH_WIDGETS it starts a widgets application. The figures the
// benchmarks recorded are printed beside their goals at the end.
#ifdef KX_BENCH_WIDGETS
#include <QApplication>
using BenchApplication = QApplication;
#else
#include <QGuiApplication>
using BenchApplication = QGuiApplication;
#endif

#include <benchmark/benchmark.h>

#include "bench_goals.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kxbench::printFigures();
    return 0;
}
