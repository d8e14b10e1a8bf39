// Typing into a text field: a plain text field (`KXText`) on a page, set in two columns that flow around
// three objects in front of it. One keystroke inserts a character in the middle of the text (the next one
// deletes it again), lays the field out again and draws it at zoom 1 into a bitmap context, as the screen
// does after every key. Goal: 8 ms or less per keystroke for 500 words (real time, Release build). 5,000
// words show how the cost grows with the text. "relayout" measures the keystroke without the drawing.
#include "model/canvas.h"
#include "model/column_info.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "platform/gfx/bitmap_context.h"
#include "model/text/text.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

const char* const kWords[] = {"lorem",  "ipsum", "dolor",  "sit",     "amet",   "consectetur", "adipiscing",
                              "elit",   "sed",   "do",     "eiusmod", "tempor", "incididunt",  "ut",
                              "labore", "et",    "dolore", "magna",   "aliqua", "enim"};

struct Field {
    std::shared_ptr<KXCanvas> page;
    std::shared_ptr<KXShape> shape;
    KXText* text = nullptr;
    kx::Rect frame;

    explicit Field(int words) {
        registerModelClasses();
        // Tall enough for the whole text in two columns beside the objects.
        const double width = 700, height = 0.9 * words + 300;
        page = std::make_shared<KXCanvas>();
        const KXSize size(width + 100, height + 100, KXSizeUnitPixel, 72);
        page->setPageSize(&size);
        page->zoomToFitSize(page->pixelSize());
        frame = {50, 50, width, height};
        shape = place(frame);
        shape->setStrokeEnabled(false);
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

}  // namespace

// Goal: 8 ms or less for 500 words.
BENCHMARK(BM_KeystrokeRelayoutAndDraw)->ArgName("words")->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeystrokeRelayoutOnly)->ArgName("words")->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
