// Start-up timing: a program started with KX_REPORT_FIRST_WINDOW set in its environment prints one line on
// standard output as soon as its first top-level window has been exposed on the screen and painted, then
// quits. The start-up benchmark starts the application and a bare Qt window this way and times that line.
// Just before the line the program prints what it measured of itself at that moment, one figure a line as
// "<name> <value>": "resident_kib", its resident memory (the system's VmRSS) in KiB, "peak_resident_kib",
// the most it held until then (VmHWM), and the figures the program adds.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QApplication;

// The environment variable that asks for the report: "1" (or any value that names no widget class) for the
// first top-level window, or the class name of a window (such as "KXMainWindow") to wait for the first
// window of that class, past any progress window shown before it.
inline constexpr char kFirstWindowReportVariable[] = "KX_REPORT_FIRST_WINDOW";
// The line printed (followed by a newline) once the first window is on the screen.
inline constexpr char kFirstWindowReportLine[] = "first window shown";
// The figure of the resident memory.
inline constexpr char kFirstWindowResidentFigure[] = "resident_kib";
// The figure of the peak resident memory.
inline constexpr char kFirstWindowPeakResidentFigure[] = "peak_resident_kib";

using KXFirstWindowFigures = std::function<std::vector<std::pair<std::string, double>>()>;

// Installs the report on the application when the environment asks for it; returns whether it did.
// `moreFigures` gives the program's own figures at the moment of the report.
// Process-wide on purpose: the start-up report the environment asks for is installed once, on the application.
bool installFirstWindowReportIfRequested(QApplication& application, KXFirstWindowFigures moreFigures = {});
