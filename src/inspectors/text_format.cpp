#include "inspectors/text_format.h"

#include "inspectors/arrangement.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"
#include "platform/foundation/undo_manager.h"
#include "platform/text/text_storage.h"

#include <QFontDatabase>

#include <algorithm>

namespace kx::inspectors {

namespace {

// The page's step back to the words before an edit (and forward to those after it).
void registerWordsUndo(const FormattedText& edited, const kx::AttributedString& before,
                       const kx::AttributedString& after) {
    KXCanvas* page = edited.graph ? edited.graph->canvas() : nullptr;
    if (!page || before == after)
        return;
    std::weak_ptr<kx::Object> weak = edited.text;
    page->undoManager().registerUndo(edited.text.get(), [weak, before, after] {
        if (auto text = std::dynamic_pointer_cast<KXText>(weak.lock()))
            text->undoString(before, after);
    });
}

bool faceHasTraits(const QString& family, const QString& style, bool bold, bool italic) {
    const kx::Font member = kx::Font::withFamily(family, style, 12);
    return member.isBold() == bold && member.isItalic() == italic;
}

// The object on whose page a command on several texts is one undo step (a selection stands on one page).
const KXGraph* firstGraphOf(const std::vector<FormattedText>& texts) {
    return texts.empty() ? nullptr : texts.front().graph.get();
}

}  // namespace

std::optional<FormattedText> formattedTextOf(const std::shared_ptr<KXGraph>& graph) {
    // A photo or a shape may hold a text field too, which is not what a person sees and edits as a text.
    auto* shape = graph && graph->graphType() == KXGraphTypeText ? dynamic_cast<KXShape*>(graph.get()) : nullptr;
    auto* text = shape ? dynamic_cast<KXAdvancedText*>(shape->text()) : nullptr;
    if (!text)
        return std::nullopt;
    return FormattedText{graph, std::static_pointer_cast<KXAdvancedText>(text->shared_from_this())};
}

std::vector<FormattedText> editableTextsOf(const KXCanvas::GraphList& graphs) {
    std::vector<FormattedText> texts;
    for (const auto& graph : graphs) {
        if (!graph || graph->isLocked())
            continue;
        if (std::optional<FormattedText> text = formattedTextOf(graph))
            texts.push_back(std::move(*text));
    }
    return texts;
}

// ---- faces ----

QStringList membersOfFamily(const QString& family) {
    // The font database lists a family's styles in no useful order ("Bold Italic" may come first): the
    // regular face leads, as the first face is the one a change of family gives.
    QStringList members = QFontDatabase::styles(family);
    if (members.size() > 1) {
        const QString regular = kx::Font::withFamily(family, members.front(), 12).withTraits(false, false).style();
        if (const qsizetype at = members.indexOf(regular); at > 0)
            members.move(at, 0);
    }
    return members;
}

std::optional<kx::Font> fontWithFamily(const QString& family, bool bold, bool italic, double size) {
    // Of the matching faces the plainest: a family's list may hold its condensed or light cuts too, and
    // "Bold Italic" is meant rather than "Condensed Bold Italic".
    std::optional<kx::Font> found;
    for (const QString& style : membersOfFamily(family)) {
        const kx::Font face = kx::Font::withFamily(family, style, size);
        if (face.isBold() == bold && face.isItalic() == italic && (!found || style.size() < found->style().size()))
            found = face;
    }
    return found;
}

kx::Font faceWithTraits(const kx::Font& current, bool bold, bool italic) {
    const QString family = current.family();
    const QStringList members = membersOfFamily(family);
    if (members.isEmpty())
        return current;
    const QString style = members.value(std::max<qsizetype>(0, members.indexOf(current.style())));
    const kx::Font kept = kx::Font::withFamily(family, style, current.pointSize());
    if (faceHasTraits(family, style, bold, italic))
        return kept;
    return fontWithFamily(family, bold, italic, current.pointSize()).value_or(kept);
}

// ---- what a text shows ----

TextStyles shownStyles(const KXAdvancedText& text) {
    const kx::TextAttributes attributes = text.currentAttributes();
    const kx::Font face = attributes.effectiveFont().drawnFace();
    TextStyles styles{};
    styles[TextBold] = face.isBold();
    styles[TextItalic] = face.isItalic();
    styles[TextUnderline] = attributes.underline.value_or(0) != 0;
    styles[TextStrikethrough] = attributes.strikethrough.value_or(0) != 0;
    styles[TextOutline] = attributes.strokeWidth.value_or(0) != 0;
    return styles;
}

bool canTakeStyle(const KXAdvancedText& text, int style) {
    if (style < 0 || style >= TextStyleCount)
        return false;
    if (style != TextBold && style != TextItalic)
        return true;
    const QString family = text.currentAttributes().effectiveFont().drawnFace().family();
    const QStringList members = membersOfFamily(family);
    return std::any_of(members.begin(), members.end(), [&](const QString& member) {
        const kx::Font face = kx::Font::withFamily(family, member, 12);
        return style == TextBold ? face.isBold() : face.isItalic();
    });
}

kx::TextAlignment shownAlignment(const KXAdvancedText& text) {
    const kx::TextAlignment alignment = text.currentAttributes().effectiveParagraphStyle().alignment;
    switch (alignment) {
    case kx::TextAlignment::Center:
    case kx::TextAlignment::Right:
    case kx::TextAlignment::Justified:
        return alignment;
    default:
        return kx::TextAlignment::Left;
    }
}

double textSize(const KXAdvancedText& text) {
    return text.fontScale() * KXAdvancedText::kSizePerScale;
}

// ---- edits of one text ----

void editTextAttributes(const FormattedText& edited, const std::function<void(kx::TextAttributes&)>& change) {
    if (!edited.text)
        return;
    KXAdvancedText& text = *edited.text;
    const kx::TextRange range = text.selectedRange();
    if (range.location == KXTextNotFound) {
        // Nothing to change in an empty text: what is typed next takes the change, a step of its own that
        // the document counts like any other.
        kx::TextAttributes typing = text.typingAttributes();
        change(typing);
        if (!(typing == text.typingAttributes())) {
            const PageUndoGroup group(edited.graph.get());
            text.undoTypingAttributes(typing);
        }
        return;
    }
    // The edit and the growth of the frame it may bring are one step.
    const PageUndoGroup group(edited.graph.get());
    kx::TextStorage& storage = text.textStorage();
    const kx::AttributedString before = storage.attributedString();
    storage.beginEditing();
    storage.modifyAttributes(range, change);
    registerWordsUndo(edited, before, storage.attributedString());
    storage.endEditing();
    // A wider or taller face may no longer fit a frame sized tightly to the words: the frame grows.
    text.fitOwnerToText();
    text.setNeedsDisplay();
}

void applyTextStyles(const FormattedText& text, const kx::Font& face, bool underline, bool strikethrough,
                     bool outline) {
    editTextAttributes(text, [&](kx::TextAttributes& run) {
        run.font = face.withSize(run.effectiveFont().pointSize());
        run.underline = underline ? kx::kUnderlineSingle : kx::kUnderlineNone;
        run.strikethrough = strikethrough ? 1 : 0;
        run.strokeWidth = outline ? kTextOutlineStrokeWidth : 0;
    });
}

void setTextSize(const FormattedText& edited, double size) {
    if (!edited.text)
        return;
    const PageUndoGroup group(edited.graph.get());
    edited.text->setFontScale(std::clamp(size, kMinimumTextSize, kMaximumTextSize) / KXAdvancedText::kSizePerScale);
    edited.text->fitOwnerToText();
    edited.text->setNeedsDisplay();
}

void alignText(const FormattedText& text, kx::TextAlignment alignment) {
    if (!text.text)
        return;
    kx::ParagraphStyle style = text.text->currentAttributes().effectiveParagraphStyle();
    style.alignment = alignment;
    editTextAttributes(text, [&](kx::TextAttributes& run) { run.paragraphStyle = style; });
}

// ---- over several texts ----

bool allShowStyle(const std::vector<FormattedText>& texts, int style) {
    bool any = false;
    for (const FormattedText& text : texts) {
        if (!canTakeStyle(*text.text, style))
            continue;
        any = true;
        if (!shownStyles(*text.text)[std::size_t(style)])
            return false;
    }
    return any;
}

void switchStyle(const std::vector<FormattedText>& texts, int style) {
    const bool on = !allShowStyle(texts, style);
    const PageUndoGroup step(firstGraphOf(texts));
    for (const FormattedText& text : texts) {
        if (!canTakeStyle(*text.text, style))
            continue;
        TextStyles styles = shownStyles(*text.text);
        styles[std::size_t(style)] = on;
        const kx::Font current = text.text->currentAttributes().effectiveFont().drawnFace();
        applyTextStyles(text, faceWithTraits(current, styles[TextBold], styles[TextItalic]), styles[TextUnderline],
                        styles[TextStrikethrough], styles[TextOutline]);
    }
}

void changeTextSizes(const std::vector<FormattedText>& texts, double step) {
    const PageUndoGroup group(firstGraphOf(texts));
    for (const FormattedText& text : texts)
        setTextSize(text, textSize(*text.text) + step);
}

void alignTexts(const std::vector<FormattedText>& texts, kx::TextAlignment alignment) {
    const PageUndoGroup group(firstGraphOf(texts));
    for (const FormattedText& text : texts)
        alignText(text, alignment);
}

}  // namespace kx::inspectors
