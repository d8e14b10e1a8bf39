// What telling a screen reader each change costs a step of the person's: a panel of controls the library reads
// (steppers with their fields, pop-ups, buttons, labels) on the screen, where one iteration presses a key on a
// stepper and lets the events under way be handled. With no reader listening (the offscreen platform, or a
// desktop without one) the watcher of told changes does nothing; with one (run inside the screen-reader tests'
// desktop, tests/atspi/desktop_session.sh, with KX_BENCH_READER naming the tests' reader, atspi_reader.py,
// which is started as a listener of this process) it reads again every object a reader has read and tells
// what changed, over the bus. The argument is the number of steppers in the panel, each with a field, a
// label, a pop-up and a button: five objects a reader reads.
// The platform is the environment's (offscreen when none is set); the figure says whether a reader listened.
#include "controls/control_accessibility.h"
#include "controls/stepper.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using kx::controls::KXStepper;

namespace {

struct Panel {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::vector<KXStepper*> steppers;

    explicit Panel(int count) {
        auto* grid = new QGridLayout(window.get());
        for (int i = 0; i < count; ++i) {
            auto* label = new QLabel(QStringLiteral("Setting %1:").arg(i));
            auto* field = new QLineEdit;
            auto* stepper = new KXStepper;
            stepper->setRange(0, 1000);
            stepper->setValueField(field);
            label->setBuddy(field);
            auto* choice = new QComboBox;
            choice->addItems({QStringLiteral("One"), QStringLiteral("Two")});
            grid->addWidget(label, i, 0);
            grid->addWidget(field, i, 1);
            grid->addWidget(stepper, i, 2);
            grid->addWidget(choice, i, 3);
            grid->addWidget(new QPushButton(QStringLiteral("Apply %1").arg(i)), i, 4);
            steppers.push_back(stepper);
        }
        window->show();
        QApplication::processEvents();
    }
};

// Every object of the panel, as a reader walking it reads them.
void readAll(QAccessibleInterface* object, int depth = 0) {
    if (!object || depth > 6)
        return;
    (void)object->text(QAccessible::Name);
    (void)object->state();
    for (int i = 0; i < object->childCount(); ++i)
        readAll(object->child(i), depth + 1);
}

void BM_Step(benchmark::State& state) {
    kx::controls::installControlAccessibility();
    const bool listening = QAccessible::isActive();
    state.SetLabel(listening ? "reader listening" : "no reader");
    Panel panel(int(state.range(0)));
    if (listening)
        readAll(QAccessible::queryAccessibleInterface(panel.window.get()));
    QApplication::processEvents();
    KXStepper* stepper = panel.steppers.front();
    bool up = true;
    for (auto _ : state) {
        // The key as the window system hands it on: through the application's event filters.
        QKeyEvent press(QEvent::KeyPress, up ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, up ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(stepper, &press);
        QApplication::sendEvent(stepper, &release);
        QApplication::processEvents();
        up = !up;
    }
    if (stepper->value() > 1)
        state.SkipWithError("the keys did not step the stepper");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Step)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The desktop's bridge switches on once a reader has started on the accessibility bus.
    QProcess reader;
    if (const QString script = qEnvironmentVariable("KX_BENCH_READER"); !script.isEmpty()) {
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {script, QString::number(QCoreApplication::applicationPid()), QStringLiteral("--listen")});
        QAccessible::isActive();
        QElapsedTimer waited;
        waited.start();
        while (!QAccessible::isActive() && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!QAccessible::isActive()) {
            reader.waitForFinished(2000);
            qWarning("no reader listens: %s", reader.readAllStandardError().constData());
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reader.kill();
    reader.waitForFinished();
    return 0;
}
