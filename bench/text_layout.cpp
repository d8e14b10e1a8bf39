// Typing into a text field: a plain text field (`KXText`) on a page, set in two columns that flow around
// three objects in front of it. One keystroke inserts a character in the middle of the text (the next one
// deletes it again), lays the field out again and draws it at zoom 1 into a bitmap context, as the screen
// does after every key. Goal: 8 ms or less per keystroke for 500 words (real time, Release build). 5,000
// words show how the cost grows with the text. "relayout" measures the keystroke without the drawing.
//
// "through the view" is the keystroke as a person sees it: the page is shown at 100 % in a 1200 x 900 canvas
// view on the offscreen platform, the text object is chosen in the text inspector, and a key press sent to
// the inspector's words box types a character after the 60th word (Backspace takes it away again). Each
// keystroke is timed from the key event until the view has painted what changed. Goal: 8 ms or less a
// keystroke at 500 and at 5,000 words alike (the median, flagged beside the goal after the table).
#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "inspectors/text_view_controller.h"
#include "bench_goals.h"
#include "view_events.h"
#include "model/canvas.h"
#include "model/column_info.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/text/text_layout_manager.h"
#include "model/text/advanced_text.h"
#include "model/text/text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kWords[] = {"lorem",  "ipsum", "dolor",  "sit",     "amet",   "consectetur", "adipiscing",
                              "elit",   "sed",   "do",     "eiusmod", "tempor", "incididunt",  "ut",
                              "labore", "et",    "dolore", "magna",   "aliqua", "enim"};

struct Field {
    std::shared_ptr<KXCanvas> page;
    std::shared_ptr<KXShape> shape;
    KXText* text = nullptr;
    kx::Rect frame;

    // On a page of its own, or on `on` (a page layer's page).
    explicit Field(int words, std::shared_ptr<KXCanvas> on = nullptr) {
        const bool inspected = on != nullptr;
        registerModelClasses();
        // Tall enough for the whole text in two columns beside the objects.
        const double width = 700, height = 0.9 * words + 300;
        page = on ? std::move(on) : std::make_shared<KXCanvas>();
        const KXSize size(width + 100, height + 100, KXSizeUnitPixel, 72);
        page->setPageSize(&size);
        page->zoomToFitSize(page->pixelSize());
        frame = {50, 50, width, height};
        shape = place(frame);
        shape->setStrokeEnabled(false);
        // A page layer's page takes the text object the inspector edits.
        if (inspected)
            shape->setText(KXAdvancedText::initWithOwner(shape.get()));
        else
            shape->setText(KXText::initWithOwner(shape.get()));
        text = static_cast<KXText*>(shape->text());
        QString string;
        for (int i = 0; i < words; ++i) {
            string += QString::fromLatin1(kWords[(i * 7) % 20]);
            string += i % 50 == 49 ? QStringLiteral("\n") : QStringLiteral(" ");
        }
        kx::TextAttributes attributes = KXText::defaultAttributes();
        attributes.font = kx::Font::withFamily(QStringLiteral("DejaVu Serif"), QStringLiteral("Book"), 11);
        text->textStorage().setAttributedString(kx::AttributedString(string, attributes));
        text->setColumnInfos({KXColumnInfo::columnInfoWithWidth(0.48, 0.04), KXColumnInfo::columnInfoWithWidth(0.48, 0)});
        // Objects in front of the text: one in each column and one across the gutter.
        for (const kx::Rect& r : {kx::Rect(150, 50 + height * 0.1, 120, 80), kx::Rect(380, 50 + height * 0.4, 100, 120),
                                  kx::Rect(600, 50 + height * 0.7, 120, 90)}) {
            auto object = place(r);
            object->setTextWrapEnabled(true);
        }
        text->updateWrapRect();
        text->relayoutText();
    }

    std::shared_ptr<KXShape> place(const kx::Rect& r) {
        auto graph = std::make_shared<KXShape>();
        graph->setPhoto(nullptr);
        page->addGraph(graph);
        const kx::Size pixels = page->pixelSize();
        graph->setRelativeRect({r.origin.x / pixels.width, r.origin.y / pixels.height, r.size.width / pixels.width,
                                r.size.height / pixels.height});
        return graph;
    }
};

void typeKeystrokes(benchmark::State& state, bool draw) {
    Field field(int(state.range(0)));
    kx::TextStorage& storage = field.text->textStorage();
    const qsizetype at = storage.length() / 2;
    kx::BitmapContext context(int(field.frame.size.width), int(field.frame.size.height));
    const kx::Rect bounds(0, 0, field.frame.size.width, field.frame.size.height);
    bool inserted = false;
    for (auto _ : state) {
        if (inserted)
            storage.replaceCharacters({at, 1}, QString());
        else
            storage.replaceCharacters({at, 0}, QStringLiteral("x"));
        inserted = !inserted;
        field.text->relayoutText();
        if (draw) {
            std::memset(context.data(), 0, std::size_t(context.bytesPerRow()) * std::size_t(context.height()));
            field.text->drawInContext(context, bounds);
        }
        benchmark::DoNotOptimize(context.constData());
    }
    const auto lines = field.text->drawnLines();
    if (lines.empty() || lines.back().characters.end() != storage.length())
        state.SkipWithError("the text does not fit the columns");
}

void BM_KeystrokeRelayoutAndDraw(benchmark::State& state) {
    typeKeystrokes(state, true);
}

void BM_KeystrokeRelayoutOnly(benchmark::State& state) {
    typeKeystrokes(state, false);
}

// The words of the field up to and with the `count`th word.
qsizetype lengthOfWords(int count) {
    qsizetype length = 0;
    for (int i = 0; i < count; ++i)
        length += qsizetype(std::strlen(kWords[(i * 7) % 20])) + 1;
    return length - 1;
}

void BM_KeystrokeThroughTheView(benchmark::State& state) {
    const int words = int(state.range(0));
    auto layer = KXCanvasLayer::create();
    std::shared_ptr<KXCanvas> canvas(layer, layer->canvas());
    Field field(words, canvas);
    kxtest::ViewRig rig({1200, 900});
    KXPreview* view = rig.view;
    view->switchToCanvasLayer(layer);
    view->actualSizeAction();
    QApplication::processEvents();
    KXTextViewController inspector;
    inspector.view()->show();
    inspector.updateUIWithGraph(field.shape);
    QPlainTextEdit* box = inspector.textView();
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(int(lengthOfWords(60)));
    box->setTextCursor(cursor);
    QApplication::processEvents();
    const auto keystroke = [&](bool type) {
        QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                        type ? QStringLiteral("x") : QString());
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, type ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                          type ? QStringLiteral("x") : QString());
        QApplication::sendEvent(box, &release);
        QApplication::processEvents();
    };
    // The first keystrokes settle the page (fonts, the layers' first drawing at this zoom).
    keystroke(true);
    keystroke(false);
    const qsizetype length = field.text->textStorage().length();
    view->resetPaintedPixelCount();
    const std::uint64_t layoutsBefore = kx::TextLayoutManager::paragraphLayoutsEverywhere();
    std::vector<double> times;
    bool type = true;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        keystroke(type);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        type = !type;
    }
    if (!type)
        keystroke(false);
    if (field.text->textStorage().length() != length || view->paintedPixelCount() == 0)
        state.SkipWithError("the keystrokes did not reach the page, or the view painted nothing");
    const double iterations = double(std::max<std::int64_t>(1, state.iterations()));
    const double layouts = double(kx::TextLayoutManager::paragraphLayoutsEverywhere() - layoutsBefore) / iterations;
    const double painted = double(view->paintedPixelCount()) / iterations;
    state.counters["painted_px"] = painted;
    const std::string name = "BM_KeystrokeThroughTheView/" + std::to_string(words);
    kxbench::recordFigure(name, "keystroke to painted view (median)", kxbench::median(times), "ms", kxbench::Goal::AtMost,
                          8);
    kxbench::recordFigure(name, "view pixels painted a keystroke", painted / 1000, "kpx");
    kxbench::recordFigure(name, "paragraphs laid out a keystroke", layouts, "");
}

}  // namespace

// Goal: 8 ms or less a keystroke through the view, at 500 and at 5,000 words.
BENCHMARK(BM_KeystrokeThroughTheView)->ArgName("words")->Arg(500)->Arg(5000)->Iterations(60)->Unit(benchmark::kMillisecond)->UseManualTime();
// The model's part of it, without the view.
BENCHMARK(BM_KeystrokeRelayoutAndDraw)->ArgName("words")->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeystrokeRelayoutOnly)->ArgName("words")->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kxbench::printFigures();
    return 0;
}
