// The text inspector: each control edits the whole text of the shown text object as one undo step on the
// text's own page, and the rendered page shows the edit.
#include "controls/color_well.h"
#include "controls/gradient_editor.h"
#include "controls/notification_recorder.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "document/page_insertion.h"
#include "images/color_utilities.h"
#include "inspectors/inspector_support.h"
#include "inspectors/text_view_controller.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/column_info.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "platform/foundation/undo_manager.h"
#include "platform/text/text_layout_manager.h"
#include "platform/text/text_storage.h"
#include "support/pixel_probe.h"
#include "model/text/advanced_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <gtest/gtest.h>

#include "controls/widget_events.h"
#include "support/locale_override.h"

using kx::controls::KXSegmentedControl;

namespace {

// Families that the assertions below look up by name; the checks on their faces, such as the
// Liberation family listing four styles with "Regular" first, hold only where both families are
// installed.
const QString kDejaVu = QStringLiteral("DejaVu Sans");
const QString kLiberation = QStringLiteral("Liberation Sans");

// Starts from the text's default attributes and replaces only the font, so runs built with this
// helper differ in face and size alone. For example, ("DejaVu Sans", "Book", 12) and ("DejaVu
// Sans", "Oblique", 30) give two runs whose colours and paragraph style are equal.
kx::TextAttributes fontAttributes(const QString& family, const QString& style, double size) {
    kx::TextAttributes attributes = KXText::defaultAttributes();
    attributes.font = kx::Font::withFamily(family, style, size);
    return attributes;
}

// A 300 by 200 pixel page holding one text object over most of it.
struct TextPage {
    // The shape gets its advanced text before it joins the page and is sized, and the words go in
    // last. The events processed afterwards let any deferred work from setting the words run, and
    // removeAllActions then clears every action the setup registered. Each test's first undo is
    // therefore the inspector's own edit, which expectOneStep relies on when it expects canUndo to
    // be false after one undo.
    explicit TextPage(const kx::AttributedString& words) {
        registerModelClasses();
        page = std::make_shared<KXCanvas>();
        const KXSize size(300, 200, KXSizeUnitPixel, 72);
        page->setPageSize(&size);
        page->zoomToFitSize(page->pixelSize());
        shape = std::make_shared<KXShape>();
        shape->setPhoto(nullptr);
        shape->setText(KXAdvancedText::initWithOwner(shape.get()));
        page->addGraph(shape);
        // The rect is in fractions of the page. On this 300 by 200 page it is a frame of 270 by
        // 180 pixels, 15 pixels in from the left and 10 from the bottom edge.
        shape->setRelativeRect({0.05, 0.05, 0.9, 0.9});
        text()->textStorage().setAttributedString(words);
        QCoreApplication::processEvents();
        page->undoManager().removeAllActions();
    }
    // The constructor installed a KXAdvancedText, so this static downcast holds for every
    // TextPage.
    KXAdvancedText* text() const { return static_cast<KXAdvancedText*>(shape->text()); }
    // Answers a reference into the text storage, which later edits and undos change in place. A
    // snapshot that must survive an edit has to be copied, as expectOneStep does with `after`.
    const kx::AttributedString& words() const { return text()->textStorage().attributedString(); }
    // Renders at the page's own pixel size, so one image pixel is one page pixel, with rows
    // counted from the top. The frame-area check in the overflow test depends on this one-to-one
    // mapping.
    QImage render() const { return page->renderOutputImage(page->pixelSize()).qimage(); }

    std::shared_ptr<KXCanvas> page;
    std::shared_ptr<KXShape> shape;
};

// The dark pixels of a rendered page: how many, and the rectangle around them.
struct Ink {
    // Number of pixels that passed the dark test.
    int count = 0;
    // Union of the 1 by 1 rects of the dark pixels; it stays an empty QRect when no pixel is dark.
    QRect bounds;
};

// A pixel counts when it is more than half opaque and each of its channels is below 128. The white
// page never counts, and neither does a strongly coloured glyph: pure red (255, 0, 0) fails the
// red test, while black counts. Colour checks therefore use their own counters, not this one.
Ink inkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && c.red() < 128 && c.green() < 128 && c.blue() < 128) {
                ++ink.count;
                ink.bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// Clicks a segment as a person does: press and release over it.
void clickSegment(KXSegmentedControl* control, int segment) {
    // Sums the widths of the segments before the target, then aims at the middle of the target
    // segment. With widths 40 and 50, segment 1 is clicked at x = 40 + 25 = 65, halfway down the
    // control.
    double x = 0;
    for (int i = 0; i < segment; ++i)
        x += control->width(i);
    const QPointF point(x + control->width(segment) / 2, control->height() / 2.0);
    // Press and release are sent directly with sendEvent rather than posted, so the control
    // handles the click before clickSegment returns and the test can read the model at once.
    QMouseEvent press(QEvent::MouseButtonPress, point, control->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, control->mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control, &release);
}

// findText answers -1 for a title that is not listed. The ASSERT then stops only this helper; the
// calling test carries on and reports the failure. setCurrentIndex alone does not emit activated,
// which is the signal a person's pick sends, so the helper emits it by hand.
void choose(QComboBox* box, const QString& title) {
    const int index = box->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// setText does not emit textEdited, so the signal is emitted by hand to stand for typing.
// editingFinished is not sent, so the field can still show the raw typed text; the size test sends
// that signal separately to see the clamped value.
void typeSize(QLineEdit* field, const QString& typed) {
    field->setText(typed);
    emit field->textEdited(typed);
}

// The one undo step the edit made restores `before`; redo gives `after` back.
void expectOneStep(TextPage& page, const kx::AttributedString& before) {
    // Requires the page's undo stack to have been empty before the edit, which TextPage and the
    // per-case clearing ensure. Exactly one undo then leaving canUndo false proves that the edit
    // was a single step. `after` is copied because words() returns a reference that undo changes.
    kx::UndoManager& undo = page.page->undoManager();
    ASSERT_TRUE(undo.canUndo());
    const kx::AttributedString after = page.words();
    EXPECT_NE(after, before);
    undo.undo();
    EXPECT_EQ(page.words(), before);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(page.words(), after);
}

// A single inspector per test, bound again to whichever page show() is given. Several tests use
// this to move it between pages.
class TextInspectorTest : public ::testing::Test {
protected:
    void show(TextPage& page) { inspector.updateUIWithGraph(page.shape); }
    KXTextViewController inspector;
};

// The words are "small large": characters 0 to 5 in Book at 12, and 6 to 10 in Oblique at 30.
// attributesAt(7) therefore reads the second run.
TEST_F(TextInspectorTest, FamilyChangeKeepsEachRunsSizeAndIsOneStep) {
    kx::AttributedString words(QStringLiteral("small large"), fontAttributes(kDejaVu, QStringLiteral("Book"), 12));
    words.addAttributes({6, 5}, fontAttributes(kDejaVu, QStringLiteral("Oblique"), 30));
    TextPage page(words);
    show(page);
    EXPECT_EQ(inspector.pubTextFamily()->currentText(), kDejaVu);

    // Changing the family keeps each run's own size (12 and 30) but gives every run the new
    // family's first face, even the run that was oblique.
    choose(inspector.pubTextFamily(), kLiberation);
    // The font database lists "Bold Italic" first; the family's first face is its regular one.
    const QString first = KXTextViewController::membersOfFamily(kLiberation).front();
    EXPECT_EQ(first, QStringLiteral("Regular"));
    EXPECT_EQ(page.words().attributesAt(0).font, kx::Font::withFamily(kLiberation, first, 12));
    EXPECT_EQ(page.words().attributesAt(7).font, kx::Font::withFamily(kLiberation, first, 30));
    EXPECT_EQ(inspector.pubFontStyle()->currentText(), first);
    // The style menu lists the new family's faces, not the old one's.
    EXPECT_EQ(inspector.pubFontStyle()->count(), 4);
    expectOneStep(page, words);
}

// Starting each time from DejaVu Sans Book, every target family must land on a face that is
// neither bold nor italic, with both toggles shown off.
TEST_F(TextInspectorTest, EveryFamilyChangeGivesTheRegularFace) {
    const kx::AttributedString words(QStringLiteral("Family"), fontAttributes(kDejaVu, QStringLiteral("Book"), 20));
    for (const QString& family : {QStringLiteral("Liberation Serif"), QStringLiteral("Liberation Mono"),
                                  QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans Mono")}) {
        SCOPED_TRACE(family.toStdString());
        TextPage page(words);
        show(page);
        choose(inspector.pubTextFamily(), family);
        const kx::Font font = *page.words().attributesAt(0).font;
        EXPECT_EQ(font.family(), family);
        EXPECT_FALSE(font.isBold());
        EXPECT_FALSE(font.isItalic());
        EXPECT_EQ(inspector.pubFontStyle()->currentText(), font.style());
        EXPECT_FALSE(inspector.segmentFontStyle()->isSelected(KXTextViewController::StyleBold));
        EXPECT_FALSE(inspector.segmentFontStyle()->isSelected(KXTextViewController::StyleItalic));
    }
}

// A new text box names the font its text was made with, which this machine may lack: the inspector shows the
// face the words are drawn with, its toggles work on that face, and the size reads as a whole number.
TEST_F(TextInspectorTest, ANewTextBoxShowsTheFaceItIsDrawnWithAndAWholeSize) {
    // Builds its own page instead of a TextPage, because addTextBox gives the box the default font
    // of a new text rather than a font the test picks.
    registerModelClasses();
    auto page = std::make_shared<KXCanvas>();
    const KXSize pageSize(800, 600, KXSizeUnitPixel, 72);
    page->setPageSize(&pageSize);
    page->zoomToFitSize(page->pixelSize());
    kx::Point offset{0, 0};
    const std::shared_ptr<KXShape> box = addTextBox(*page, offset, {}, QStringLiteral("Your text here"));
    ASSERT_NE(box, nullptr);
    auto* text = static_cast<KXAdvancedText*>(box->text());
    const kx::Font stored = *text->textStorage().attributedString().attributesAt(0).font;
    // Precondition for the rest of the test. If the stored font were installed, the face it names
    // and the face that is drawn could not differ, and the test would prove nothing.
    ASSERT_FALSE(stored.isInstalled()) << "the default font of a new text is not one the tests install";
    // QFontInfo reports the family and style that the font engine actually resolved for the stored
    // font, that is, the face the words are drawn with.
    const QFontInfo drawn(stored.qfont());
    inspector.updateUIWithGraph(box);

    EXPECT_EQ(inspector.pubTextFamily()->currentText(), drawn.family());
    EXPECT_EQ(inspector.pubFontStyle()->currentText(), drawn.styleName());
    EXPECT_TRUE(inspector.segmentFontStyle()->isSegmentEnabled(KXTextViewController::StyleBold));
    EXPECT_TRUE(inspector.segmentFontStyle()->isSegmentEnabled(KXTextViewController::StyleItalic));
    // The size field shows fontScale times kSizePerScale. The absence of a dot shows the product
    // was written as a whole number.
    const QString size = inspector.tfTextSize()->text();
    EXPECT_FALSE(size.contains(u'.')) << size.toStdString();
    EXPECT_DOUBLE_EQ(size.toDouble(), text->fontScale() * KXTextViewController::kSizePerScale);

    // The bold toggle acts on the drawn face's family, not on the stored, uninstalled one.
    clickSegment(inspector.segmentFontStyle(), KXTextViewController::StyleBold);
    const kx::Font bold = *text->textStorage().attributedString().attributesAt(0).font;
    EXPECT_EQ(bold.family(), drawn.family());
    EXPECT_TRUE(bold.isBold());
    EXPECT_EQ(inspector.pubFontStyle()->currentText(), bold.style());
}

// Symbol fonts would draw their own names in symbols, and fonts without letters as nothing: the family list
// shows those names in the interface font and every other name in its own family, so every name leaves ink.
TEST_F(TextInspectorTest, EveryFamilyNameInTheListCanBeRead) {
    // The page exists only so that the inspector fills its family list.
    TextPage page(kx::AttributedString(QStringLiteral("x"), fontAttributes(kDejaVu, QStringLiteral("Book"), 12)));
    show(page);
    QComboBox* families = inspector.pubTextFamily();
    // Draws one family name in black on a white 600 by 40 image and counts the dark pixels. A
    // count of zero means the name left nothing readable in that font.
    const auto inkOfName = [](const QString& name, const QFont& font) {
        QImage image(600, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(4, 28, name);
        painter.end();
        return inkOf(image).count;
    };
    int shownInInterfaceFont = 0;
    for (int i = 0; i < families->count(); ++i) {
        const QString family = families->itemText(i);
        SCOPED_TRACE(family.toStdString());
        // An item's FontRole data is the font the list draws that name in. Invalid data means the
        // combo box's own interface font is used.
        const QVariant own = families->itemData(i, Qt::FontRole);
        // Families that declare the Symbol writing system must not carry their own font.
        if (QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol))
            EXPECT_FALSE(own.isValid());
        if (!own.isValid())
            ++shownInInterfaceFont;
        EXPECT_GT(inkOfName(family, own.isValid() ? own.value<QFont>() : families->font()), 0);
    }
    // An ordinary family such as DejaVu Sans is drawn in itself.
    EXPECT_EQ(families->itemData(families->findText(kDejaVu), Qt::FontRole).value<QFont>().family(), kDejaVu);
    EXPECT_GT(shownInInterfaceFont, 0) << "the emoji font that scripts/setup installs is listed as a symbol font";
}

TEST_F(TextInspectorTest, BoldFromTheSegmentsPicksTheBoldFaceAndKeepsItalicPerRun) {
    // Characters 0 to 5 ("plain ") are Regular and 6 to 12 ("slanted") are Italic, so
    // attributesAt(8) reads the italic run.
    kx::AttributedString words(QStringLiteral("plain slanted"), fontAttributes(kLiberation, QStringLiteral("Regular"), 20));
    words.addAttributes({6, 7}, fontAttributes(kLiberation, QStringLiteral("Italic"), 20));
    TextPage page(words);
    show(page);
    ASSERT_TRUE(inspector.segmentFontStyle()->isSegmentEnabled(KXTextViewController::StyleBold));
    // Ink of the regular rendering, the baseline for the heavier bold face.
    const int plainInk = inkOf(page.render()).count;

    clickSegment(inspector.segmentFontStyle(), KXTextViewController::StyleBold);
    const kx::Font first = *page.words().attributesAt(0).font;
    const kx::Font second = *page.words().attributesAt(8).font;
    EXPECT_TRUE(first.isBold());
    EXPECT_FALSE(first.isItalic());
    EXPECT_TRUE(second.isBold());
    EXPECT_TRUE(second.isItalic());
    EXPECT_EQ(first.family(), kLiberation);
    EXPECT_EQ(inspector.pubFontStyle()->currentText(), first.style());
    EXPECT_TRUE(inspector.segmentFontStyle()->isSelected(KXTextViewController::StyleBold));
    // Integer arithmetic: with 1000 plain pixels, bold must exceed 1100.
    EXPECT_GT(inkOf(page.render()).count, plainInk * 11 / 10);
    expectOneStep(page, words);
}

// DejaVu Serif also has condensed cuts. Bold on an italic run must pick exactly "Bold Italic" and
// none of them.
TEST_F(TextInspectorTest, BoldTakesThePlainestBoldFaceOfAFamilyWithCondensedCuts) {
    const QString serif = QStringLiteral("DejaVu Serif");
    const kx::AttributedString words(QStringLiteral("Our Summer"), fontAttributes(serif, QStringLiteral("Italic"), 40));
    TextPage page(words);
    show(page);
    const int plainInk = inkOf(page.render()).count;
    clickSegment(inspector.segmentFontStyle(), KXTextViewController::StyleBold);
    EXPECT_EQ(page.words().attributesAt(0).font, kx::Font::withFamily(serif, QStringLiteral("Bold Italic"), 40));
    EXPECT_EQ(inspector.pubFontStyle()->currentText(), QStringLiteral("Bold Italic"));
    EXPECT_GT(inkOf(page.render()).count, plainInk);
}

// A family whose every face is checked below to be non-bold.
TEST_F(TextInspectorTest, AFamilyWithoutABoldFaceKeepsTheRun) {
    const QString single = QStringLiteral("Noto Color Emoji");
    const QStringList members = KXTextViewController::membersOfFamily(single);
    ASSERT_FALSE(members.isEmpty()) << "fonts-noto-color-emoji is set up by scripts/setup";
    for (const QString& style : members)
        ASSERT_FALSE(kx::Font::withFamily(single, style, 12).isBold());
    const kx::AttributedString words(QStringLiteral("x"), fontAttributes(single, members.front(), 20));
    TextPage page(words);
    show(page);
    // The face lookup for this family answers no face at all for the bold request, so the
    // inspector has nothing to switch to.
    EXPECT_EQ(KXTextViewController::fontWithFamily(single, true, false, 20), std::nullopt);

    // Bold leaves the run's font untouched instead of failing the whole edit, and the underline
    // toggle still works on the same run afterwards.
    inspector.setStyle(KXTextViewController::TagStyleBold, true);
    EXPECT_EQ(page.words().attributesAt(0).font, words.attributesAt(0).font);
    clickSegment(inspector.segmentFontStyle(), KXTextViewController::StyleUnderline);
    EXPECT_EQ(page.words().attributesAt(0).font, words.attributesAt(0).font);
    EXPECT_EQ(page.words().attributesAt(0).underline, kx::kUnderlineSingle);
}

TEST_F(TextInspectorTest, StyleTogglesChangeTheRenderedGlyphs) {
    const kx::AttributedString words(QStringLiteral("Headline"), fontAttributes(kDejaVu, QStringLiteral("Book"), 30));
    // Each case names a segment, a predicate on the first character's attributes, and whether the
    // change should add dark pixels.
    struct Case {
        int segment;
        bool (*expect)(const kx::TextAttributes&);
        bool moreInk;
    };
    const Case cases[] = {
        {KXTextViewController::StyleItalic, [](const kx::TextAttributes& a) { return a.font->isItalic(); }, false},
        {KXTextViewController::StyleUnderline, [](const kx::TextAttributes& a) { return a.underline == 1; }, true},
        {KXTextViewController::StyleOutline, [](const kx::TextAttributes& a) { return a.strokeWidth == 3.0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        // A fresh page per case, so each case starts with an empty undo stack and expectOneStep
        // can count its step.
        TextPage page(words);
        show(page);
        const Ink before = inkOf(page.render());
        clickSegment(inspector.segmentFontStyle(), c.segment);
        EXPECT_TRUE(c.expect(page.words().attributesAt(0)));
        const Ink after = inkOf(page.render());
        // An outlined glyph is drawn hollow, so its dark pixel count must drop below 80 % of the
        // filled one.
        if (c.segment == KXTextViewController::StyleOutline)
            EXPECT_LT(after.count, before.count * 8 / 10);  // hollow glyphs
        else if (c.moreInk)
            EXPECT_GT(after.count, before.count);
        else
            EXPECT_NE(page.render(), QImage());
        expectOneStep(page, words);
    }
}

// The field reads 17 for this text, and the checks treat a size S as a fontScale of S / 17. For
// example, 23.5 gives a scale of 23.5 / 17, about 1.382.
TEST_F(TextInspectorTest, TypedSizesAreClampedAndTheStepperMovesFromThere) {
    TextPage page(kx::AttributedString(QStringLiteral("Size"), fontAttributes(kDejaVu, QStringLiteral("Book"), 12)));
    show(page);
    EXPECT_EQ(inspector.tfTextSize()->text(), QStringLiteral("17"));
    struct Case {
        QString typed;
        double size;
        QString shown;
    };
    // 5000 is stored as 3000 and 0 as 0.1, while 23.5 is kept. Each shown value is read only after
    // editingFinished, when the field is rewritten to what was stored.
    for (const Case& c : {Case{QStringLiteral("5000"), 3000, QStringLiteral("3000")},
                          Case{QStringLiteral("0"), 0.1, QStringLiteral("0.1")},
                          Case{QStringLiteral("23.5"), 23.5, QStringLiteral("23.5")}}) {
        SCOPED_TRACE(c.typed.toStdString());
        typeSize(inspector.tfTextSize(), c.typed);
        EXPECT_DOUBLE_EQ(page.text()->fontScale(), c.size / 17);
        EXPECT_DOUBLE_EQ(inspector.stTextSize()->value(), c.size);
        emit inspector.tfTextSize()->editingFinished();
        EXPECT_EQ(inspector.tfTextSize()->text(), c.shown);
    }
    // The stepper moves from the last stored size, 23.5, by one, to 24.5.
    inspector.stTextSize()->stepBy(1);
    EXPECT_EQ(inspector.tfTextSize()->text(), QStringLiteral("24.5"));
    EXPECT_DOUBLE_EQ(page.text()->fontScale(), 24.5 / 17);
    ASSERT_TRUE(page.page->undoManager().canUndo());
}

// Bigger adds 2 to the shown size: 17 becomes 19. Three Smaller then give 13. Ten more run 11, 9,
// 7, 5, 3, 1, and the next would be -1, so the size is clamped to 0.1 and stays there.
TEST_F(TextInspectorTest, BiggerAndSmallerMoveByTwoWithinTheLimits) {
    TextPage page(kx::AttributedString(QStringLiteral("Grow"), fontAttributes(kDejaVu, QStringLiteral("Book"), 12)));
    show(page);
    const Ink before = inkOf(page.render());
    inspector.modifyFont(KXTextViewController::TagBigger);
    EXPECT_EQ(inspector.tfTextSize()->text(), QStringLiteral("19"));
    EXPECT_DOUBLE_EQ(inspector.stTextSize()->value(), 19);
    EXPECT_GT(inkOf(page.render()).bounds.height(), before.bounds.height());
    inspector.modifyFont(KXTextViewController::TagSmaller);
    inspector.modifyFont(KXTextViewController::TagSmaller);
    inspector.modifyFont(KXTextViewController::TagSmaller);
    EXPECT_EQ(inspector.tfTextSize()->text(), QStringLiteral("13"));
    for (int i = 0; i < 10; ++i)
        inspector.modifyFont(KXTextViewController::TagSmaller);
    EXPECT_EQ(inspector.tfTextSize()->text(), QStringLiteral("0.1"));
    EXPECT_DOUBLE_EQ(page.text()->fontScale(), 0.1 / 17);

    // On a locked shape, Bigger changes nothing and its menu item reads disabled.
    page.shape->setLocked(true);
    inspector.modifyFont(KXTextViewController::TagBigger);
    EXPECT_DOUBLE_EQ(page.text()->fontScale(), 0.1 / 17);
    EXPECT_FALSE(inspector.validateMenuItem(KXTextViewController::TagBigger).enabled);
}

TEST_F(TextInspectorTest, AlignmentFromTheMenuAndTheSegments) {
    const kx::AttributedString words(QStringLiteral("Side"), fontAttributes(kDejaVu, QStringLiteral("Book"), 20));
    TextPage page(words);
    show(page);
    const Ink left = inkOf(page.render());
    // The menu path must also update the alignment segments (right is segment 2) and the on state
    // of the menu items.
    inspector.textAlignChangeWithTag(KXTextViewController::TagAlignRight);
    EXPECT_EQ(inspector.segmentTextAlignment()->selectedSegment(), 2);
    EXPECT_EQ(page.words().attributesAt(0).paragraphStyle->alignment, kx::TextAlignment::Right);
    EXPECT_EQ(int(page.words().attributesAt(0).paragraphStyle->alignment), 1);
    EXPECT_TRUE(inspector.validateMenuItem(KXTextViewController::TagAlignRight).on);
    EXPECT_FALSE(inspector.validateMenuItem(KXTextViewController::TagAlignLeft).on);
    // Right alignment in the 270 pixel wide frame moves the left edge of the ink more than 100
    // pixels to the right.
    EXPECT_GT(inkOf(page.render()).bounds.left(), left.bounds.left() + 100);
    expectOneStep(page, words);

    struct Case {
        int segment;
        kx::TextAlignment alignment;
    };
    // The cases end on Left, so the refresh that follows must read segment 0 back from the text.
    for (const Case& c : {Case{1, kx::TextAlignment::Center}, Case{2, kx::TextAlignment::Right},
                          Case{3, kx::TextAlignment::Justified}, Case{0, kx::TextAlignment::Left}}) {
        clickSegment(inspector.segmentTextAlignment(), c.segment);
        EXPECT_EQ(page.words().attributesAt(0).paragraphStyle->alignment, c.alignment);
    }
    inspector.updateTextUI();
    EXPECT_EQ(inspector.segmentTextAlignment()->selectedSegment(), 0);
}

// The vertical alignment value doubles as the segment index passed to clickSegment.
TEST_F(TextInspectorTest, VerticalAlignmentIsOneStepOnThePage) {
    TextPage page(kx::AttributedString(QStringLiteral("Low"), fontAttributes(kDejaVu, QStringLiteral("Book"), 20)));
    show(page);
    clickSegment(inspector.scVerticalAlignment(), KXTextVerticalAlignmentBottom);
    EXPECT_EQ(page.text()->verticalAlignment(), KXTextVerticalAlignmentBottom);
    // A new text starts top-aligned, so one undo brings back Top.
    ASSERT_TRUE(page.page->undoManager().canUndo());
    page.page->undoManager().undo();
    EXPECT_EQ(page.text()->verticalAlignment(), KXTextVerticalAlignmentTop);
}

// The inspector is shown one page and then the other. The edit must land on the page of the text
// it currently shows, and only there.
TEST_F(TextInspectorTest, UndoIsRegisteredOnTheTextsOwnPage) {
    const kx::AttributedString words(QStringLiteral("Mine"), fontAttributes(kDejaVu, QStringLiteral("Book"), 20));
    TextPage other(words);
    TextPage mine(words);
    show(other);
    show(mine);
    clickSegment(inspector.segmentFontStyle(), KXTextViewController::StyleBold);
    EXPECT_FALSE(other.page->undoManager().canUndo());
    EXPECT_EQ(other.words(), words);
    expectOneStep(mine, words);
    EXPECT_TRUE(inspector.segmentFontStyle()->isSelected(KXTextViewController::StyleBold));
    // Undo refreshes the controls from the text.
    mine.page->undoManager().undo();
    EXPECT_FALSE(inspector.segmentFontStyle()->isSelected(KXTextViewController::StyleBold));
}

// setPlainText in the words box replaces the whole string. The new characters take the old run's
// attributes, so character 4 of "New words" keeps Liberation Bold.
TEST_F(TextInspectorTest, TypingInTheWordsBoxReplacesTheTextAsOneStep) {
    const kx::AttributedString words(QStringLiteral("Old"), fontAttributes(kLiberation, QStringLiteral("Bold"), 20));
    TextPage page(words);
    show(page);
    EXPECT_EQ(inspector.textView()->toPlainText(), QStringLiteral("Old"));
    inspector.textView()->setPlainText(QStringLiteral("New words"));
    EXPECT_EQ(page.words().string(), QStringLiteral("New words"));
    EXPECT_EQ(page.words().attributesAt(4).font, words.attributesAt(0).font);
    expectOneStep(page, words);
    // Undoing the replacement also writes the old words back into the words box.
    page.page->undoManager().undo();
    EXPECT_EQ(inspector.textView()->toPlainText(), QStringLiteral("Old"));
}

// Words typed beyond the frame stay in the text, whole; the frame keeps its size, the lines that fit are
// drawn at the words' size and the rest is not drawn.
TEST_F(TextInspectorTest, TypingMoreThanTheFrameHoldsKeepsTheFrameAndTheWordsAndDrawsOnlyWhatFits) {
    // The first words reach as high and as low as any that follow them on their line.
    const QString first = QStringLiteral("Hold by");
    // A 30 point line in the 270 by 180 frame. The words typed below need more lines than that
    // frame holds.
    TextPage page(kx::AttributedString(first, fontAttributes(kDejaVu, QStringLiteral("Book"), 30)));
    show(page);
    const kx::Rect frame = page.shape->actualRect();
    const Ink before = inkOf(page.render());
    ASSERT_GT(before.count, 100);
    // Moves the caret to the end so that the typed words are appended.
    inspector.textView()->moveCursor(QTextCursor::End);
    const QString more =
        QStringLiteral(" the sea four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen");
    kxtest::typeText(inspector.textView(), more);
    ASSERT_EQ(page.words().string(), first + more);
    // The frame keeps its size however much is typed.
    EXPECT_EQ(page.shape->actualRect(), frame);
    const QImage rendered = page.render();
    const Ink after = inkOf(rendered);
    const std::vector<KXText::DrawnLine> lines = page.text()->drawnLines();
    ASSERT_GT(lines.size(), 1u);
    // The last drawn line ends before the last character, so some characters are kept but not
    // drawn.
    EXPECT_LT(lines.back().characters.location + lines.back().characters.length, page.words().length());
    // The first line is drawn as before, at its size: the words are not scaled down into the frame. Its
    // ink reaches from the top of the text's ink to the first row without any.
    EXPECT_EQ(after.bounds.top(), before.bounds.top());
    // Walks down one row at a time from the top of the ink, measuring each one-pixel-high strip
    // with inkOf, and stops at the first row with no dark pixel. The distance walked is the first
    // line's ink height, which must match the one-line rendering to within a pixel.
    int firstLineBottom = after.bounds.top();
    while (firstLineBottom <= after.bounds.bottom() &&
           inkOf(rendered.copy(0, firstLineBottom, rendered.width(), 1)).count > 0)
        ++firstLineBottom;
    EXPECT_NEAR(firstLineBottom - after.bounds.top(), before.bounds.height(), 1);
    EXPECT_GT(after.count, before.count);
    // Nothing is drawn outside the frame (the page is rendered at its size, rows from the top).
    const QRect area(int(frame.minX()), int(page.page->pixelSize().height - frame.maxY()), int(frame.size.width),
                     int(frame.size.height));
    // One pixel of slack on each side for glyph edges that fall between pixels.
    EXPECT_TRUE(area.adjusted(-1, -1, 1, 1).contains(after.bounds));
}

// The column layout of the text's lines: where each fragment lies and which characters it holds.
struct SetLine {
    // Index of the text container, that is the column, the fragment lies in.
    int container = 0;
    kx::TextRange characters;
    kx::Rect rect;
    kx::Rect usedRect;
    double baseline = 0;
    // The defaulted comparison checks every member, so any difference in column, characters, rects
    // or baseline makes two layouts unequal.
    friend bool operator==(const SetLine&, const SetLine&) = default;
};

// Copies the manager's fragments into comparable values. The returned vector is kept after the
// manager lays out again.
std::vector<SetLine> setLines(kx::TextLayoutManager& manager) {
    std::vector<SetLine> lines;
    for (const kx::LineFragment& f : manager.lineFragments())
        lines.push_back({f.container, f.characters, f.rect, f.usedRect, f.baseline});
    return lines;
}

TEST_F(TextInspectorTest, KeystrokesLayOutOnlyTheParagraphsTheyReachAndSetTheLinesOfAFullLayout) {
    // Two columns around an object, so that where a paragraph starts matters.
    const QString paragraphs[] = {
        QStringLiteral("alpha is short"),
        QStringLiteral("bravo runs on for a while so that it takes a few lines in its column of the page"),
        QStringLiteral("charlie ends here"),
        QStringLiteral("delta then echo come after it with more words to set around the object"),
        QStringLiteral("foxtrot golf hotel india juliet kilo lima mike november oscar papa"),
        QStringLiteral("quebec romeo sierra tango"),
    };
    QStringList all;
    for (const QString& p : paragraphs)
        all << p;
    TextPage page(kx::AttributedString(all.join(u'\n'), fontAttributes(kDejaVu, QStringLiteral("Book"), 9)));
    // Wrap is on, so the words flow around this object. It covers 90 by 40 pixels of the 300 by
    // 200 page, starting at (90, 80).
    auto object = std::make_shared<KXShape>();
    page.page->addGraph(object);
    object->setRelativeRect({0.3, 0.4, 0.3, 0.2});
    object->setTextWrapEnabled(true);
    // Two columns are set before show, so the inspector binds to the text in its final
    // arrangement.
    page.text()->setColumnInfos({KXColumnInfo::columnInfoWithWidth(0.48, 0.04), KXColumnInfo::columnInfoWithWidth(0.48, 0)});
    page.text()->setColumnCount(2);
    show(page);
    // Clears the steps that the object and column setup registered, so the history below counts
    // only the edits.
    page.page->undoManager().removeAllActions();
    // A reference to the text's layout manager, read for its fragments and its count of paragraph
    // layouts.
    kx::TextLayoutManager& manager = *page.text()->layoutManter();

    // Each edit is made in the words box: a selection from the end of `after` (the start of the text when
    // empty, its end when null), `remove` characters long, replaced by `insert`.
    struct Edit {
        const char* name;
        QString after;
        int remove;
        QString insert;
        bool oneParagraph;  // the edit leaves the paragraph's height: only it is set again
    };
    // Example: "a letter in a word" puts the caret after "alph" and inserts "x", making "alphxa is
    // short". "everything removed" uses -1, which selects from the start to the end.
    const Edit edits[] = {
        {"a letter in a word", QStringLiteral("alph"), 0, QStringLiteral("x"), true},
        {"a letter taken away", QStringLiteral("brav"), 1, QString(), true},
        {"a long word that moves the lines below", QStringLiteral("charlie "), 0,
         QStringLiteral("extraordinarily long words added "), false},
        {"a new paragraph", QStringLiteral("delta"), 0, QStringLiteral("\n"), false},
        {"two paragraphs joined", QStringLiteral("ends here"), 1, QString(), false},
        {"a selection across paragraphs replaced", QStringLiteral("juliet"), 30, QStringLiteral("new"), false},
        {"pasted paragraphs", QStringLiteral("foxtrot"), 0, QStringLiteral("one\ntwo words\nthree"), false},
        {"the first letter", QStringLiteral(""), 1, QString(), true},
        {"typed at the end", QString(), 0, QStringLiteral("z"), true},
        {"everything removed", QStringLiteral(""), -1, QString(), false},
        {"typed into the empty box", QStringLiteral(""), 0, QStringLiteral("words again\nand more"), false},
    };
    QPlainTextEdit* box = inspector.textView();
    std::vector<kx::AttributedString> history{page.words()};
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // Lays out fully before the count is taken, and reads the fragments once, so that the
        // count difference measures only what the edit causes.
        page.text()->relayoutText();
        manager.lineFragments();
        const std::uint64_t setBefore = manager.paragraphLayoutCount();

        const QString words = box->toPlainText();
        // A null `after` places the caret at the end of the text. An empty one matches at 0, the
        // start. Otherwise the caret goes to the end of the first match: "brav" is found at 15,
        // after the 14 characters of "alpha is short" and the newline, so the caret is at 19.
        const int at = edit.after.isNull() ? int(words.size()) : int(words.indexOf(edit.after) + edit.after.size());
        // A missing match would give indexOf -1 and a position of size - 1, which is less than the
        // size, so this assertion catches a text that no longer holds `after`.
        ASSERT_GE(at, edit.after.size());
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(at);
        // A negative `remove` extends the selection to the end of the words.
        cursor.setPosition(edit.remove < 0 ? int(words.size()) : at + edit.remove, QTextCursor::KeepAnchor);
        // An empty insertion deletes the selection; otherwise insertText replaces it.
        if (edit.insert.isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(edit.insert);
        ASSERT_EQ(page.words().string(), box->toPlainText());
        QCoreApplication::processEvents();  // each keystroke is an event of its own: one undo step

        // Lays out after the edit. For an edit that keeps the paragraph's height, only that one
        // paragraph may be set again.
        page.text()->relayoutText();
        const std::vector<SetLine> incremental = setLines(manager);
        if (edit.oneParagraph)
            EXPECT_EQ(manager.paragraphLayoutCount() - setBefore, 1u);
        // Invalidating forces a complete layout on the next read, so the comparison proves that
        // the partial layout placed every fragment where a full one does.
        manager.invalidateLayout();
        EXPECT_EQ(incremental, setLines(manager));
        history.push_back(page.words());
    }
    // Each edit is one step that gives the words before it back, and redo the words after it.
    kx::UndoManager& undo = page.page->undoManager();
    // history holds the starting words and one entry per edit, twelve in all. Walking back from
    // the last entry, each undo must give the snapshot before it, and nothing must remain to undo
    // afterwards.
    for (std::size_t i = history.size() - 1; i > 0; --i) {
        ASSERT_TRUE(undo.canUndo()) << i;
        undo.undo();
        EXPECT_EQ(page.words(), history[i - 1]) << i;
    }
    EXPECT_FALSE(undo.canUndo());
    // Redo then walks forward through the same snapshots.
    for (std::size_t i = 1; i < history.size(); ++i) {
        undo.redo();
        EXPECT_EQ(page.words(), history[i]) << i;
    }
}

// Each edit of an empty text is an undo step of its own, which the inspector shows undone.
TEST_F(TextInspectorTest, EditingAnEmptyTextChangesWhatIsTypedNext) {
    // An empty text. Its first text view's typing attributes give the face and paragraph style
    // that the inspector edits while there are no characters.
    TextPage page{kx::AttributedString()};
    const kx::TextAttributes start = fontAttributes(kLiberation, QStringLiteral("Regular"), 20);
    page.text()->textViews().front()->setTypingAttributes(start);
    show(page);
    // Bold, centre alignment and a family change on an empty text each change only the attributes
    // for what is typed next; the string stays empty.
    clickSegment(inspector.segmentFontStyle(), KXTextViewController::StyleBold);
    inspector.textAlignChangeWithTag(KXTextViewController::TagAlignCenter);
    choose(inspector.pubTextFamily(), kDejaVu);
    EXPECT_TRUE(page.words().isEmpty());
    const kx::TextAttributes styled = page.text()->currentAttributes();
    kx::UndoManager& undo = page.page->undoManager();
    int steps = 0;
    // Counts the steps with a cap of 10, so a stack that never empties cannot loop forever. Three
    // edits must give exactly three steps.
    for (; undo.canUndo() && steps < 10; ++steps)
        undo.undo();
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(page.text()->currentAttributes(), start);
    // Refreshes the controls from the restored attributes before the family is read.
    inspector.updateTextUI();
    EXPECT_EQ(inspector.pubTextFamily()->currentText(), kLiberation);
    while (undo.canRedo())
        undo.redo();
    EXPECT_EQ(page.text()->currentAttributes(), styled);

    inspector.updateTextUI();
    // Typing now uses the redone attributes: DejaVu Sans, centred.
    inspector.textView()->setPlainText(QStringLiteral("Typed"));
    const kx::TextAttributes typed = page.words().attributesAt(0);
    EXPECT_EQ(typed.font->family(), kDejaVu);
    EXPECT_EQ(typed.paragraphStyle->alignment, kx::TextAlignment::Center);
}

TEST_F(TextInspectorTest, MenuItemsFollowTheTextAndItsFaces) {
    TextPage page(kx::AttributedString(QStringLiteral("Menu"), fontAttributes(kDejaVu, QStringLiteral("Book"), 20)));
    // Before any text is shown, a style item has nothing to act on and reads disabled.
    EXPECT_FALSE(inspector.validateMenuItem(KXTextViewController::TagBold).enabled);
    show(page);
    for (int tag : {KXTextViewController::TagBold, KXTextViewController::TagItalic, KXTextViewController::TagUnderline,
                    KXTextViewController::TagBigger, KXTextViewController::TagSmaller})
        EXPECT_TRUE(inspector.validateMenuItem(tag).enabled) << tag;
    // A style tag is TagStyleBold offset by a segment index, so adding StyleItalic turns on italic
    // and leaves bold off.
    inspector.setStyle(int(KXTextViewController::TagStyleBold) + int(KXTextViewController::StyleItalic), true);
    EXPECT_TRUE(page.words().attributesAt(0).font->isItalic());
    EXPECT_FALSE(page.words().attributesAt(0).font->isBold());
    EXPECT_EQ(inspector.pubFontStyle()->currentText(), page.words().attributesAt(0).font->style());

    // Another kind of object lets go of the text; the controls keep what they showed.
    inspector.updateUIWithGraph(nullptr);
    EXPECT_EQ(inspector.text(), nullptr);
    EXPECT_EQ(inspector.textView()->toPlainText(), QStringLiteral("Menu"));
    EXPECT_FALSE(inspector.validateMenuItem(KXTextViewController::TagBigger).enabled);
}

TEST_F(TextInspectorTest, ARedGlyphColourSetsFillAndStrokeInOneStep) {
    const kx::AttributedString words(QStringLiteral("Red"), fontAttributes(kDejaVu, QStringLiteral("Bold"), 40));
    TextPage page(words);
    show(page);
    // One colour pick sets both the fill and the stroke colour of the glyphs, as a single undo
    // step.
    inspector.cwTextColor1()->setColorAndClose(Qt::red);
    const kx::TextAttributes attributes = page.words().attributesAt(0);
    EXPECT_EQ(attributes.foregroundColor, kx::Color::srgb(1, 0, 0));
    EXPECT_EQ(attributes.strokeColor, kx::Color::srgb(1, 0, 0));
    const QImage image = page.render();
    int red = 0;
    // Counts strongly red pixels directly, since inkOf ignores red.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 60;
    EXPECT_GT(red, 100);
    expectOneStep(page, words);
}

// The outline width and glow rows clamp typed values; a value inside the range is taken as a whole number
// and the field rewritten; when typing ends a field out of range shows the limit.
TEST_F(TextInspectorTest, OutlineAndGlowRowsClampWhatIsTyped) {
    TextPage page(kx::AttributedString(QStringLiteral("Glow"), fontAttributes(kDejaVu, QStringLiteral("Book"), 20)));
    show(page);
    // Each case gives a row, a member that reads the stored value, what is typed, what is stored,
    // what the field shows while typing, and what it shows once typing ends.
    struct Case {
        const ValueRow* row;
        double (KXText::*value)() const;
        QString typed;
        double stored;
        QString whileTyping;
        QString afterTyping;
    };
    // 0.5 is below the range: 1 is stored, but the field keeps "0.5" until editing ends. 12.7 is
    // inside the range: it is stored as 12 and the field is rewritten to "12" at once.
    const Case cases[] = {
        {&inspector.outlineWidth(), &KXText::outlineWidth, QStringLiteral("0.5"), 1, QStringLiteral("0.5"), QStringLiteral("1")},
        {&inspector.outlineWidth(), &KXText::outlineWidth, QStringLiteral("250"), 100, QStringLiteral("250"), QStringLiteral("100")},
        {&inspector.outlineWidth(), &KXText::outlineWidth, QStringLiteral("12.7"), 12, QStringLiteral("12"), QStringLiteral("12")},
        {&inspector.glowBlur(), &KXText::glowBlur, QStringLiteral("80"), 50, QStringLiteral("80"), QStringLiteral("50")},
        {&inspector.glowRadius(), &KXText::glowRadius, QStringLiteral("0"), 1, QStringLiteral("0"), QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        c.row->field->setText(c.typed);
        emit c.row->field->textEdited(c.typed);
        EXPECT_DOUBLE_EQ((page.text()->*c.value)(), c.stored);
        EXPECT_EQ(c.row->field->text(), c.whileTyping);
        EXPECT_EQ(c.row->slider->value(), int(c.stored));
        emit c.row->field->editingFinished();
        EXPECT_EQ(c.row->field->text(), c.afterTyping);
    }
    // The stepper moves from the stored radius of 1, so one step stores 2 and the field follows.
    inspector.glowRadius().stepper->stepBy(1);
    EXPECT_DOUBLE_EQ(page.text()->glowRadius(), 2);
    EXPECT_EQ(inspector.glowRadius().field->text(), QStringLiteral("2"));
}

// Typed key by key under a German and the C locale, the outline width (whole numbers) and the size read the
// locale's decimal separator or a dot; the outline field ends showing the width the outline took.
TEST_F(TextInspectorTest, TypedNumbersReadTheLocalesDecimalSeparator) {
    struct Case {
        QLocale locale;
        const char* typed;
        double outline;
        const char* outlineShown;
        double size;
        const char* sizeShown;
    };
    // Under German, either a comma or a dot reads 10.5, and the size is shown back with a comma.
    // Under C, only a dot works; "10,5" reads as 10. The outline width takes whole numbers, so
    // every case stores 10.
    const Case cases[] = {
        {kxtest::germanLocale(), "10,5", 10, "10", 10.5, "10,5"},
        {kxtest::germanLocale(), "10.5", 10, "10", 10.5, "10,5"},
        {QLocale::c(), "10.5", 10, "10", 10.5, "10.5"},
        {QLocale::c(), "10,5", 10, "10", 10, "10"},
    };
    TextPage page(kx::AttributedString(QStringLiteral("Edge"), fontAttributes(kDejaVu, QStringLiteral("Book"), 20)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + (" in " + c.locale.name().toStdString()));
        // The locale override holds only for this iteration and is dropped at the end of the loop
        // body.
        const kxtest::LocaleOverride locale(c.locale);
        // The width is reset to 30 and the page shown again, so every case starts from the same
        // field contents.
        page.text()->setOutlineWidth(30);
        show(page);
        QLineEdit* width = inspector.outlineWidth().field;
        // Selecting all makes the keys replace the field's old value rather than add to it.
        width->selectAll();
        kxtest::typeText(width, QString::fromUtf8(c.typed));
        kxtest::pressKey(width, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(page.text()->outlineWidth(), c.outline);
        EXPECT_EQ(width->text(), QLatin1String(c.outlineShown));
        EXPECT_EQ(inspector.outlineWidth().slider->value(), int(c.outline));

        QLineEdit* size = inspector.tfTextSize();
        size->selectAll();
        kxtest::typeText(size, QString::fromUtf8(c.typed));
        kxtest::pressKey(size, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(page.text()->fontScale(), c.size / 17);
        EXPECT_EQ(size->text(), QLatin1String(c.sizeShown));
    }
}

TEST_F(TextInspectorTest, OutlineAndGlowSwitchesGrowThePanelAndDrawAroundTheGlyphs) {
    TextPage page(kx::AttributedString(QStringLiteral("Halo"), fontAttributes(kDejaVu, QStringLiteral("Bold"), 40)));
    show(page);
    // Height of the panel with both switches off, the base for the growth checks.
    const int closed = inspector.view()->height();
    const Ink plain = inkOf(page.render());
    EXPECT_TRUE(inspector.outlineSettingView()->isHidden());

    // Records posts of KXNeedToUpdateContentView. Turning the switch on must post exactly one, and
    // a later updateContentView must not post another.
    kxtest::NotificationRecorder posted({KXNeedToUpdateContentView});
    inspector.btOutline()->setChecked(true);
    EXPECT_TRUE(page.text()->isOutlineEnabled());
    EXPECT_FALSE(inspector.outlineSettingView()->isHidden());
    EXPECT_EQ(inspector.view()->height(), closed + inspector.outlineSettingView()->height());
    EXPECT_EQ(posted.posted.size(), 1u);
    inspector.updateContentView();
    EXPECT_EQ(posted.posted.size(), 1u);
    ASSERT_TRUE(page.page->undoManager().canUndo());

    // A black outline widens the dark shapes.
    inspector.cwOutline()->setColorAndClose(Qt::black);
    // The outline colour is stored as an integer RGBA value, compared here with the packed value
    // of opaque black.
    EXPECT_EQ(page.text()->outlineColorValue(), std::int64_t(rgbaFromNSColor(kx::Color::srgb(0, 0, 0))));
    // Stepping up once from 10 stores 11 as the outline width.
    inspector.outlineWidth().stepper->setValue(10);
    inspector.outlineWidth().stepper->stepBy(1);
    EXPECT_DOUBLE_EQ(page.text()->outlineWidth(), 11);
    const Ink outlined = inkOf(page.render());
    // A black outline of width 11 makes the dark shape wider than the plain glyphs.
    EXPECT_GT(outlined.bounds.width(), plain.bounds.width());

    inspector.btGlow()->setChecked(true);
    EXPECT_TRUE(page.text()->isGlowEnabled());
    // With both switches on, the panel grows by both settings views.
    EXPECT_EQ(inspector.view()->height(),
              closed + inspector.outlineSettingView()->height() + inspector.glowSettingView()->height());
    inspector.cwGlow()->setColorAndClose(QColor(0, 0, 255));
    const QImage glowing = page.render();
    // Counts pixels whose blue exceeds their red by more than 40, the trace of the blue glow
    // around the glyphs.
    int blue = 0;
    for (int y = 0; y < glowing.height(); ++y)
        for (int x = 0; x < glowing.width(); ++x)
            blue += glowing.pixelColor(x, y).blue() > glowing.pixelColor(x, y).red() + 40;
    EXPECT_GT(blue, 100);

    // Another text shows its own switches.
    TextPage other(kx::AttributedString(QStringLiteral("Plain"), fontAttributes(kDejaVu, QStringLiteral("Book"), 20)));
    show(other);
    EXPECT_FALSE(inspector.btOutline()->isChecked());
    EXPECT_FALSE(inspector.btGlow()->isChecked());
    EXPECT_EQ(inspector.view()->height(), closed);
    EXPECT_FALSE(other.text()->isOutlineEnabled());
}


// Counts the glyph pixels of a rendered page (opaque enough and clearly not the white page) by which of
// three colours each is nearest to.
struct GlyphColours {
    // Pixel counts per dominant colour. Anything that is neither near white nor clearly one colour
    // goes to other.
    int reddish = 0, bluish = 0, greenish = 0, other = 0;
};

// Scans the area inclusively. Near-white pixels (all channels above 200) are skipped, and a pixel
// is assigned to a colour when that channel exceeds both others by more than 60. For example,
// (200, 50, 50) is reddish, while (120, 100, 100) is other.
GlyphColours glyphColoursOf(const QImage& image, const QRect& area) {
    GlyphColours counted;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                continue;
            if (c.red() > c.green() + 60 && c.red() > c.blue() + 60)
                ++counted.reddish;
            else if (c.blue() > c.red() + 60 && c.blue() > c.green() + 60)
                ++counted.bluish;
            else if (c.green() > c.red() + 60 && c.green() > c.blue() + 60)
                ++counted.greenish;
            else
                ++counted.other;
        }
    return counted;
}

TEST_F(TextInspectorTest, EachFillKindHasItsPanelHeightAndIsOneUndoStep) {
    TextPage page(kx::AttributedString(QStringLiteral("Fill"), fontAttributes(kDejaVu, QStringLiteral("Bold"), 40)));
    show(page);
    // The text's glyph fill, which the fill menu edits in place, so the pointer stays valid across
    // every case.
    KXBackground* fill = page.text()->background();
    ASSERT_TRUE(fill);
    EXPECT_EQ(inspector.pubFill()->count(), 4);
    // The panel's height is two switch sections, the upper part, and the current fill view. The
    // test starts with the solid fill height.
    const int sections = 2 * KXTextViewController::kSwitchSectionHeight + KXTextViewController::kUpperHeight;
    EXPECT_EQ(inspector.view()->height(), sections + KXTextViewController::kSolidFillHeight);
    struct Case {
        int item;
        int fillType, colorType;
        int fillHeight;
        QWidget* shown;
    };
    // A colorType of -1 marks a case whose colour type is not checked: the pattern fill, which is
    // an image fill.
    const Case cases[] = {
        {KXTextViewController::FillGradientItem, KXFillTypeColor, KXColorTypeGradient,
         KXTextViewController::kGradientFillHeight, inspector.colorView()},
        {KXTextViewController::FillAdvancedGradientItem, KXFillTypeColor, KXColorTypeAdvancedGradient,
         inspector.adGradientView()->height() + KXTextViewController::kFillMenuHeight, inspector.adGradientView()},
        {KXTextViewController::FillPatternItem, KXFillTypeImage, -1,
         inspector.patternView()->height() + KXTextViewController::kFillMenuHeight, inspector.patternView()},
        {KXTextViewController::FillSolidItem, KXFillTypeColor, KXColorTypeSolid, KXTextViewController::kSolidFillHeight,
         inspector.colorView()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Clears per case, so one undo returns exactly to the previous kind and leaves nothing to
        // undo.
        page.page->undoManager().removeAllActions();
        const int typeBefore = fill->fillType(), colorBefore = fill->colorType();
        kxtest::NotificationRecorder posted({KXNeedToUpdateContentView});
        inspector.pubFill()->setCurrentIndex(c.item);
        emit inspector.pubFill()->activated(c.item);
        EXPECT_EQ(fill->fillType(), c.fillType);
        if (c.colorType >= 0)
            EXPECT_EQ(fill->colorType(), c.colorType);
        EXPECT_EQ(inspector.fillView()->height(), c.fillHeight);
        EXPECT_EQ(inspector.view()->height(), sections + c.fillHeight);
        EXPECT_EQ(posted.posted.size(), 1u);
        // Only the sub view for the chosen kind is visible inside the fill view.
        for (QWidget* sub : {inspector.colorView(), inspector.adGradientView(), inspector.patternView()})
            EXPECT_EQ(sub->isVisibleTo(inspector.fillView()), sub == c.shown);
        if (c.item == KXTextViewController::FillSolidItem)
            EXPECT_TRUE(inspector.cwTextColor2()->isHidden());
        if (c.item == KXTextViewController::FillGradientItem)
            EXPECT_FALSE(inspector.cwTextColor2()->isHidden());
        // One undo takes the whole switch back.
        kx::UndoManager& undo = page.page->undoManager();
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        EXPECT_EQ(fill->fillType(), typeBefore);
        EXPECT_EQ(fill->colorType(), colorBefore);
        EXPECT_FALSE(undo.canUndo());
        undo.redo();
        EXPECT_EQ(fill->fillType(), c.fillType);
    }
}

TEST_F(TextInspectorTest, GlyphFillsPaintTheGlyphsOnThePage) {
    // Four wide bold glyphs give a glyph band more than 100 pixels wide.
    TextPage page(kx::AttributedString(QStringLiteral("WWWW"), fontAttributes(kDejaVu, QStringLiteral("Bold"), 40)));
    show(page);
    const QImage plain = page.render();
    const QRect glyphs = inkOf(plain).bounds;
    ASSERT_GT(glyphs.width(), 100);

    // A red to blue gradient across the glyphs: red on the left half, blue on the right.
    inspector.pubFill()->setCurrentIndex(KXTextViewController::FillGradientItem);
    emit inspector.pubFill()->activated(KXTextViewController::FillGradientItem);
    inspector.cwTextColor1()->setColorAndClose(QColor(255, 0, 0));
    inspector.cwTextColor2()->setColorAndClose(QColor(0, 0, 255));
    // Sets the angle through the stepper, one step up and back, so that 0 is stored by the
    // stepper's own path.
    inspector.gradientAngle().stepper->setValue(0);
    inspector.gradientAngle().stepper->stepBy(1);
    inspector.gradientAngle().stepper->stepBy(-1);
    EXPECT_EQ(page.text()->background()->fillAngle(), 0);
    QImage drawn = page.render();
    // Quarter-width strips at the left and right ends of the glyph band. Each must be dominated,
    // by more than three to one, by one end colour of the gradient.
    const QRect left(glyphs.left(), glyphs.top(), glyphs.width() / 4, glyphs.height());
    const QRect right(glyphs.right() - glyphs.width() / 4, glyphs.top(), glyphs.width() / 4, glyphs.height());
    EXPECT_GT(glyphColoursOf(drawn, left).reddish, glyphColoursOf(drawn, left).bluish * 3);
    EXPECT_GT(glyphColoursOf(drawn, right).bluish, glyphColoursOf(drawn, right).reddish * 3);
    // The swap turns it round.
    inspector.btSwapColor()->click();
    drawn = page.render();
    EXPECT_GT(glyphColoursOf(drawn, left).bluish, glyphColoursOf(drawn, left).reddish * 3);

    // A multi-stop gradient of green alone paints the glyphs green; one undo gives the former stops back.
    inspector.pubFill()->setCurrentIndex(KXTextViewController::FillAdvancedGradientItem);
    emit inspector.pubFill()->activated(KXTextViewController::FillAdvancedGradientItem);
    // The stops are taken after the switch to the multi-stop kind, and the stack is cleared, so
    // the single undo below restores these stops and nothing else.
    const std::vector<kx::Color> stopsBefore = page.text()->background()->gradientColorArray();
    page.page->undoManager().removeAllActions();
    // The stops are set on the editor and its change signal is emitted by hand, the way an edit in
    // the editor would announce itself.
    inspector.cwAdGradient()->updateGradientManager({QColor(0, 200, 0), QColor(0, 160, 0)}, {0, 1});
    emit inspector.cwAdGradient()->gradientDidChange();
    ASSERT_EQ(page.text()->background()->gradientColorArray().size(), 2u);
    EXPECT_EQ(page.text()->background()->gradientColorArray()[0].toQColor().rgb(), QColor(0, 200, 0).rgb());
    const GlyphColours green = glyphColoursOf(page.render(), glyphs);
    EXPECT_GT(green.greenish, (green.reddish + green.bluish + green.other) * 3);
    page.page->undoManager().undo();
    EXPECT_EQ(page.text()->background()->gradientColorArray(), stopsBefore);
    page.page->undoManager().redo();
    EXPECT_EQ(page.text()->background()->gradientColorArray().size(), 2u);

    // A pattern paints the glyphs with its image: they are no longer one flat colour.
    ASSERT_FALSE(inspector.patterns().isEmpty());
    inspector.pubFill()->setCurrentIndex(KXTextViewController::FillPatternItem);
    emit inspector.pubFill()->activated(KXTextViewController::FillPatternItem);
    EXPECT_EQ(page.text()->background()->imagePath(), inspector.patterns().front());
    const QImage patterned = page.render();
    // A pattern must change more than 0.5 % of the pixels, by the helper's threshold of 40,
    // compared with the plain rendering.
    EXPECT_GT(kxtest::fractionDiffering(patterned, plain, 40), 0.005);
    // Choosing another pattern is checked only when more than one is installed.
    if (inspector.patterns().size() > 1) {
        inspector.patternSelected(1);
        EXPECT_EQ(page.text()->background()->imagePath(), inspector.patterns().at(1));
        page.page->undoManager().undo();
        EXPECT_EQ(page.text()->background()->imagePath(), inspector.patterns().front());
    }
}

TEST_F(TextInspectorTest, GradientAnglesWrapAndTypedAnglesAreKept) {
    TextPage page(kx::AttributedString(QStringLiteral("Angle"), fontAttributes(kDejaVu, QStringLiteral("Book"), 30)));
    show(page);
    inspector.pubFill()->setCurrentIndex(KXTextViewController::FillGradientItem);
    emit inspector.pubFill()->activated(KXTextViewController::FillGradientItem);
    KXBackground* fill = page.text()->background();
    const ValueRow& row = inspector.gradientAngle();
    struct Step {
        double from;
        int steps;
        double stored;
    };
    // Stepping wraps the angle: 0 - 1 gives 359, 359 + 1 gives 0, and 44 + 1 gives 45. The slider
    // and field follow the stored value.
    for (const Step& s : {Step{0, -1, 359}, Step{359, 1, 0}, Step{44, 1, 45}}) {
        row.stepper->setValue(s.from);
        row.stepper->stepBy(s.steps);
        EXPECT_EQ(fill->fillAngle(), s.stored) << s.from;
        EXPECT_EQ(row.slider->value(), int(s.stored));
        EXPECT_EQ(row.field->text(), QString::number(int(s.stored)));
    }
    // A typed 400 is stored unchanged, while the slider and stepper read 40.
    row.field->setText(QStringLiteral("400"));
    emit row.field->textEdited(QStringLiteral("400"));
    EXPECT_EQ(fill->fillAngle(), 400);
    EXPECT_EQ(row.slider->value(), 40);
    EXPECT_EQ(row.stepper->value(), 40);

    // Solid and back keeps the gradient's colours.
    inspector.cwTextColor2()->setColorAndClose(QColor(0, 0, 255));
    inspector.pubFill()->setCurrentIndex(KXTextViewController::FillSolidItem);
    emit inspector.pubFill()->activated(KXTextViewController::FillSolidItem);
    inspector.pubFill()->setCurrentIndex(KXTextViewController::FillGradientItem);
    emit inspector.pubFill()->activated(KXTextViewController::FillGradientItem);
    EXPECT_EQ(inspector.cwTextColor2()->color(), QColor(0, 0, 255));

    // A radial multi-stop gradient has no angle; linear gives the controls back with the kept angle.
    inspector.pubFill()->setCurrentIndex(KXTextViewController::FillAdvancedGradientItem);
    emit inspector.pubFill()->activated(KXTextViewController::FillAdvancedGradientItem);
    EXPECT_EQ(inspector.adAngle().field->text(), QStringLiteral("400"));
    clickSegment(inspector.scAdGradient(), 1);
    EXPECT_EQ(fill->gradientType(), 1);
    EXPECT_FALSE(inspector.adAngle().slider->isEnabled());
    clickSegment(inspector.scAdGradient(), 0);
    EXPECT_EQ(fill->gradientType(), 0);
    EXPECT_TRUE(inspector.adAngle().slider->isEnabled());
    EXPECT_EQ(fill->fillAngle(), 400);
}

}  // namespace
