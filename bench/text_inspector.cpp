// A keystroke in the text inspector's words box, through the inspector to the page laid out again: a text
// object set in two columns that flow around three objects on the page. The first argument is the number of
// words, the second the words in each paragraph (0: one paragraph). One iteration types one character after
// the 60th word (the next one takes it away again, so the text keeps its length): the inspector hands the
// words to the text as one undoable edit, and the page lays the text's columns out again. A second
// benchmark also draws the text object on the page at zoom 1. With paragraphs, a keystroke in a text of
// 5,000 words should cost what it costs in one of 500. Goal: at most 1.5 times, printed at the end.
#include "inspectors/text_view_controller.h"
#include "model/canvas.h"
#include "model/column_info.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/text/text_layout_manager.h"
#include "model/text/advanced_text.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include <algorithm>
#include <cstdint>

namespace {

QString words(int count, int perParagraph) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("word%1").arg(i % 97);
        text += perParagraph > 0 && i % perParagraph == perParagraph - 1 ? u'\n' : u' ';
    }
    return text;
}

// Where the keystrokes go: after the 60th word, in the first column.
constexpr int kTypedAfterWord = 60;

struct FlowingText {
    std::shared_ptr<KXCanvas> page = std::make_shared<KXCanvas>();
    std::shared_ptr<KXShape> shape = std::make_shared<KXShape>();
    KXTextViewController inspector;
    kx::BitmapContext context{800, 1000};

    qsizetype typedAt = 0;

    FlowingText(int wordCount, int perParagraph) {
        registerModelClasses();
        const KXSize size(800, 1000, KXSizeUnitPixel, 72);
        page->setPageSize(&size);
        page->zoomToFitSize(page->pixelSize());
        shape->setPhoto(nullptr);
        shape->setText(KXAdvancedText::initWithOwner(shape.get()));
        page->addGraph(shape);
        shape->setRelativeRect({0.05, 0.05, 0.9, 0.9});
        // Three objects over the text that it flows around.
        for (const kx::Rect& r : {kx::Rect{0.15, 0.6, 0.2, 0.15}, kx::Rect{0.6, 0.4, 0.25, 0.2},
                                  kx::Rect{0.3, 0.15, 0.3, 0.12}}) {
            auto object = std::make_shared<KXShape>();
            page->addGraph(object);
            object->setRelativeRect(r);
            object->setTextWrapEnabled(true);
        }
        text().setColumnInfos({KXColumnInfo::columnInfoWithWidth(0.48, 0.04), KXColumnInfo::columnInfoWithWidth(0.48, 0)});
        text().setColumnCount(2);
        kx::TextAttributes attributes = KXText::defaultAttributes();
        attributes.font = kx::Font::withFamily(QStringLiteral("DejaVu Sans"), QStringLiteral("Book"), 11);
        const QString all = words(wordCount, perParagraph);
        typedAt = words(kTypedAfterWord, perParagraph).size() - 1;
        text().textStorage().setAttributedString(kx::AttributedString(all, attributes));
        text().setFontScale(1);
        inspector.updateUIWithGraph(shape);
        text().relayoutText();
        // The first edit grows the object to hold all the words; the iterations then edit a settled page.
        keystroke(true);
        keystroke(false);
        text().relayoutText();
    }
    KXAdvancedText& text() { return *static_cast<KXAdvancedText*>(shape->text()); }

    // Types a character after the chosen word, or takes it away again.
    void keystroke(bool type) {
        QPlainTextEdit* box = inspector.textView();
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(int(typedAt) + (type ? 0 : 1));
        if (type)
            cursor.insertText(QStringLiteral("x"));
        else
            cursor.deletePreviousChar();
    }
    std::size_t relaid() {
        text().relayoutText();
        return text().layoutManter()->lineFragments().size();
    }
};

void BM_WordsBoxKeystrokeToRelaidPage(benchmark::State& state) {
    FlowingText flowing(int(state.range(0)), int(state.range(1)));
    const std::size_t lines = flowing.relaid();
    bool type = true;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        flowing.keystroke(type);
        type = !type;
        benchmark::DoNotOptimize(flowing.relaid());
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / double(std::max<std::int64_t>(1, state.iterations()));
    if (lines < 20 || flowing.text().textStorage().length() < state.range(0) * 6)
        state.SkipWithError("the text is not laid out in its columns");
    state.counters["lines"] = double(lines);
    // In paragraphs, the 5,000-word keystroke against the 500-word one (which runs first).
    static double fiveHundredInParagraphsMs = 0;
    if (state.range(1) > 0 && state.range(0) == 500)
        fiveHundredInParagraphsMs = ms;
    if (state.range(1) > 0 && state.range(0) == 5000 && fiveHundredInParagraphsMs > 0)
        kxbench::recordFinalFigure("BM_WordsBoxKeystrokeToRelaidPage", "5,000 words over 500, in paragraphs",
                                   ms / fiveHundredInParagraphsMs, "x", kxbench::Goal::AtMost, 1.5);
}
// Texts of 500 and 5,000 words, in one paragraph and in paragraphs of 50 words.
void textSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"words", "perParagraph"});
    for (const int perParagraph : {0, 50})
        for (const int wordCount : {500, 5000})
            b->Args({wordCount, perParagraph});
}
BENCHMARK(BM_WordsBoxKeystrokeToRelaidPage)->Apply(textSizes)->Unit(benchmark::kMillisecond);

void BM_WordsBoxKeystrokeToDrawnText(benchmark::State& state) {
    FlowingText flowing(int(state.range(0)), int(state.range(1)));
    bool type = true;
    const kx::Rect frame = flowing.shape->frameRect();
    for (auto _ : state) {
        flowing.keystroke(type);
        type = !type;
        flowing.relaid();
        flowing.shape->drawInContext(flowing.context, {0, 0, frame.size.width, frame.size.height});
    }
}
BENCHMARK(BM_WordsBoxKeystrokeToDrawnText)->Apply(textSizes)->Unit(benchmark::kMillisecond);

}  // namespace
