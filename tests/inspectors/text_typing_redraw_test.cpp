// Typing into a text shape through the text inspector's words box, as a person does, with the page shown
// at 100 % in a canvas view: each keystroke repaints only the lines it changed, and what the view then
// shows is what a whole redrawing shows.
#include "canvas/view_events.h"
#include "inspectors/text_view_controller.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"
#include "page_layers/canvas_layer.h"
#include "page_layers/shape_layer.h"
#include "platform/text/text_layout_manager.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Collects the regions the view paints.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

const char* const kWords[] = {"lorem", "ipsum", "dolor",   "sit",    "amet",       "consectetur", "adipiscing",
                              "elit",  "sed",   "eiusmod", "tempor", "incididunt", "labore",      "magna"};

QString words(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::fromLatin1(kWords[(i * 5) % 14]);
    return list.join(QLatin1Char(' '));
}

// A text shape on a page shown at 100 % in a 1000 x 900 view, chosen in the text inspector. Its words: a
// long paragraph whose last line has room left, then short paragraphs.
struct TypingPage {
    TypingPage() {
        registerModelClasses();
        layer = KXCanvasLayer::create();
        KXCanvas* page = layer->canvas();
        const KXSize size(700, 800, KXSizeUnitPixel, 72);
        page->setPageSize(&size);
        page->zoomToFitSize(page->pixelSize());
        shape = std::make_shared<KXShape>();
        shape->setPhoto(nullptr);
        page->addGraph(shape);
        shape->setRelativeRect({50.0 / 700, 50.0 / 800, 600.0 / 700, 700.0 / 800});
        shape->setStrokeEnabled(false);
        shape->setText(KXAdvancedText::initWithOwner(shape.get()));
        text = static_cast<KXAdvancedText*>(shape->text());
        rig.view->switchToCanvasLayer(layer);
        rig.view->actualSizeAction();
        QApplication::processEvents();
        inspector.view()->show();
        inspector.updateUIWithGraph(shape);
        // The long paragraph takes as many words as leave its last line less than half full.
        for (int count = 24; count < 60; ++count) {
            QString string = words(count);
            paragraph = string.size();
            for (int i = 0; i < 30; ++i)
                string += QStringLiteral("\nshort %1").arg(i);
            setWords(string);
            const std::vector<KXText::DrawnLine> lines = text->drawnLines();
            if (lines.size() < 3)
                continue;
            paragraphLines = 0;
            while (paragraphLines < lines.size() && lines[paragraphLines].characters.location < paragraph)
                ++paragraphLines;
            const kx::TextRange first = lines.front().characters, last = lines[paragraphLines - 1].characters;
            if (paragraphLines >= 2 && last.length < first.length / 2)
                break;
        }
        watch = std::make_unique<PaintWatch>(rig.view);
    }

    void setWords(const QString& string) {
        box()->setPlainText(string);
        QApplication::processEvents();
    }
    QPlainTextEdit* box() { return inspector.textView(); }
    void placeCaret(int at) {
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(at);
        box()->setTextCursor(cursor);
        QApplication::processEvents();
    }
    // One key press and release in the words box; answers the area the view painted for it.
    QRect key(Qt::Key key, const QString& typed = {}) {
        QApplication::processEvents();
        watch->painted = QRegion();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(box(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QApplication::sendEvent(box(), &release);
        QApplication::processEvents();
        return watch->painted.boundingRect();
    }
    // Where a short paragraph ends: typing there never moves a word.
    int endOfShortParagraph(int index) const {
        return int(text->textStorage().attributedString().string().indexOf(QStringLiteral("short %1\n").arg(index))) +
               int(QStringLiteral("short %1").arg(index).size());
    }

    kxtest::ViewRig rig{{1000, 900}};
    std::shared_ptr<KXCanvasLayer> layer;
    std::shared_ptr<KXShape> shape;
    KXAdvancedText* text = nullptr;
    KXTextViewController inspector;
    std::unique_ptr<PaintWatch> watch;
    qsizetype paragraph = 0;
    std::size_t paragraphLines = 0;
};

// A character typed in a long text repaints a band a line or two high, not the text; a word typed at the
// start of a paragraph that pushes words onto its next lines repaints those lines down to the paragraph's
// end, where the line breaks stop moving, and nothing below.
TEST(TextTypingRedraw, AKeystrokeRepaintsTheLinesItChanged) {
    TypingPage page;
    ASSERT_GE(page.paragraphLines, 2u);
    page.placeCaret(page.endOfShortParagraph(3));
    const QRect oneLine = page.key(Qt::Key_X, QStringLiteral("x"));
    ASSERT_FALSE(oneLine.isEmpty()) << "the keystroke painted nothing";
    // The field is some 600 points high; a line of this text some 20.
    EXPECT_LE(oneLine.height(), 60) << "a keystroke that changed one line repainted " << oneLine.height() << " px";
    const double line = oneLine.height() / 2.0;  // one line, grown by half a line above and below

    page.placeCaret(0);
    const QRect pushed = page.key(Qt::Key_W, QStringLiteral("wordwordword "));
    const double lines = double(page.paragraphLines);
    EXPECT_GE(pushed.height(), (lines + 0.5) * line) << "the lines the pushed words moved to were not repainted";
    EXPECT_LE(pushed.height(), (lines + 1.5) * line)
        << "repainted below the paragraph, where no line changed: " << pushed.height() << " px for " << lines
        << " lines of " << line << " px";
}

// After typing, deleting, a word that pushes others to the next line and a Return, the view shows exactly
// what it shows when the whole text is drawn again.
TEST(TextTypingRedraw, TypedTextLooksAsWhenDrawnWhole) {
    TypingPage page;
    ASSERT_GE(page.paragraphLines, 2u);
    page.placeCaret(page.endOfShortParagraph(2));
    page.key(Qt::Key_X, QStringLiteral("x"));
    page.key(Qt::Key_Y, QStringLiteral("y"));
    page.key(Qt::Key_Backspace);
    page.placeCaret(0);
    page.key(Qt::Key_W, QStringLiteral("wordwordword "));
    page.placeCaret(page.endOfShortParagraph(5) - 2);
    page.key(Qt::Key_Return, QStringLiteral("\r"));
    page.placeCaret(13);
    page.key(Qt::Key_Backspace);
    ASSERT_TRUE(page.text->textStorage().attributedString().string().startsWith(QStringLiteral("wordwordwordlorem")));
    const QImage typed = page.rig.view->grab().toImage();

    auto* shapeLayer = dynamic_cast<KXShapeLayer*>(page.shape->render());
    ASSERT_NE(shapeLayer, nullptr);
    shapeLayer->contentLayer()->setNeedsDisplay();
    QApplication::processEvents();
    const QImage whole = page.rig.view->grab().toImage();
    ASSERT_EQ(typed.size(), whole.size());
    int differing = 0;
    QRect where;
    for (int y = 0; y < typed.height(); ++y)
        for (int x = 0; x < typed.width(); ++x)
            if (typed.pixel(x, y) != whole.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
    EXPECT_EQ(differing, 0) << "pixels differ from a whole drawing of the same text, within " << where.x() << ","
                            << where.y() << " " << where.width() << "x" << where.height();
}

// A keystroke that moves no line break sets only the paragraph it edits, once, whichever managers lay the
// words out for the inspector, the redrawn lines and the view's drawing: the paragraphs before and after
// it, here the long first paragraph and thirty short ones, are kept as they were laid out.
TEST(TextTypingLayout, AKeystrokeSetsOnlyTheParagraphItEdits) {
    TypingPage page;
    ASSERT_GE(page.paragraphLines, 2u);
    struct Case {
        const char* what;
        int at;
        Qt::Key key;
        const char* typed;
    };
    const Case cases[] = {
        {"a character at the end of the fourth short paragraph", page.endOfShortParagraph(3), Qt::Key_X, "x"},
        {"Backspace in the fourth short paragraph", page.endOfShortParagraph(3) + 1, Qt::Key_Backspace, ""},
        {"a character at the end of the long first paragraph", int(page.paragraph), Qt::Key_Y, "y"},
        {"a character in the last short paragraph", page.endOfShortParagraph(29), Qt::Key_Z, "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page.placeCaret(c.at);
        const QString before = page.text->textStorage().attributedString().string();
        const std::uint64_t layouts = kx::TextLayoutManager::paragraphLayoutsEverywhere();
        const QRect painted = page.key(c.key, QString::fromLatin1(c.typed));
        ASSERT_NE(page.text->textStorage().attributedString().string(), before) << "the keystroke changed nothing";
        EXPECT_FALSE(painted.isEmpty()) << "the view painted nothing";
        EXPECT_EQ(kx::TextLayoutManager::paragraphLayoutsEverywhere() - layouts, 1u)
            << "paragraphs laid out for one keystroke";
    }
}

}  // namespace
